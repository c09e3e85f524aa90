// The album browser of the device screen: album state and paging against the simulated frame,
// the grid of pictures in both layouts, adding pictures, and the actions on albums and pictures
// with their dialogs and the full-size viewer.

#include "imaging/image_utils.h"
#include "imaging/serial_image_loader.h"
#include "kit/confirm_dialog.h"
#include "models/picture_address.h"
#include "pictures/picture_grid.h"
#include "pictures/serial_network_image.h"
#include "pictures/thumbnail_service.h"
#include "screens/albums/album_dialogs.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/albums/gallery_section.h"
#include "screens/albums/image_viewer_dialog.h"
#include "screens/device/device_card.h"
#include "screens/upload/image_upload_dialog.h"
#include "services/http_service.h"
#include "session/albums_session.h"
#include "session/image_upload_session.h"
#include "utils/async.h"

#include "device_screen.h"
#include "task_helpers.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace std::chrono_literals;

namespace {

// The address each ScreenScene gives its simulated frame. A scene holds a single frame, so one
// constant is enough and no test needs a second value.
constexpr quint64 frameMac = 0xA4C1385E2F01;

// Encodes a plain one-colour picture in memory, without touching the disk. The result is tiny and
// quick to serve, which suits tests that care about names, order and counts; the few tests that
// need a certain shape or a long download pass a size or use noisyJpeg().
QByteArray jpeg(QColor colour, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array is declared first and outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

/// A JPEG that does not compress much: a few hundred kilobytes at this size.
QByteArray noisyJpeg(int width, int height, int seed)
{
    // The format stores a pixel in 32 bits, which is what lets the loop below treat a scan line as
    // an array of QRgb.
    QImage image(width, height, QImage::Format_RGB32);
    // A small linear congruential generator, relying on unsigned arithmetic wrapping at 32 bits.
    // The same seed gives the same pixels on each run, so the size of the file, and with it the
    // length of the download, does not vary. Seed 1 starts the state at 2654435762.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The three colour channels come from the upper three bytes of the state. The lowest
            // byte is left out because the low bits of such a generator repeat after short periods
            // and would draw patterns that compress well.
            line[x] = qRgb(int(state >> 24), int((state >> 16) & 0xff), int((state >> 8) & 0xff));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

/// Adds `count` pictures "p01.jpg"… to `album`.
void addPictures(sim::FrameSimulator &rest, const QString &album, int count)
{
    // Numbers start at 1 and are padded to two digits, so 3 becomes "p03.jpg" and name order
    // equals number order up to 99. With a count of 0 the loop does not run and the frame is not
    // touched, which is why playAlbum() adds its album separately.
    for (int i = 1; i <= count; ++i)
        rest.addPicture(album, u"p%1.jpg"_s.arg(i, 2, 10, QChar(u'0')), jpeg(Qt::darkCyan));
}

/// The listings of pictures the frame received: (album, offset, limit).
QList<std::tuple<QString, QString, QString>> listings(const sim::FrameSimulator &rest)
{
    // Entries keep the order of the frame's request log, so tests can compare whole sequences of
    // pages. A parameter that was not sent stays an empty string and makes such a comparison fail.
    QList<std::tuple<QString, QString, QString>> found;
    for (const auto &request : rest.requests()) {
        // The path must match exactly: "/gallery/list", which lists albums, is left out, and so is
        // a PUT to "/gallery", which creates one.
        if (request.method != "GET" || request.path != u"/gallery"_s)
            continue;
        QString album, offset, limit;
        for (const auto &[key, value] : request.query) {
            if (key == u"gallery_name")
                album = value;
            else if (key == u"offset")
                offset = value;
            else if (key == u"limit")
                limit = value;
        }
        found.append({album, offset, limit});
    }
    return found;
}

// Counts the logged requests whose method and path both match exactly; the query is not looked at.
// Each comparison adds 0 or 1. Tests call clearRequests() first, or take a count before and after,
// when earlier traffic must not be included.
int countRequests(const sim::FrameSimulator &rest, const QByteArray &method, const QString &path)
{
    int count = 0;
    for (const auto &request : rest.requests())
        count += request.method == method && request.path == path;
    return count;
}

// Keeps the order in which the session holds the pictures, so a comparison with a list checks
// order as well as content.
QStringList imageNames(const AlbumsSession &albums)
{
    QStringList names;
    for (const AlbumPicture &image : albums.albumImages())
        names.append(image.name());
    return names;
}

/// An album state on a frame of its own, without any screen.
struct CoreScene
{
    // The frame must be listening before its address goes into the device model, and the device
    // must be connected before the session is built on it. A constructor cannot report failure to
    // Qt Test in a way that stops the calling test, so a frame that cannot listen ends the whole
    // run.
    CoreScene()
    {
        if (!frame.start())
            qFatal("the simulated frame cannot listen");
        devices.setConnectedDevice(DeviceModel(u"Hall"_s, u"x"_s, {.wifiIP = frame.address()}));
        albums = std::make_unique<AlbumsSession>(devices);
    }
    // Waits up to five seconds until neither albums, nor a first page, nor a further page is
    // loading. If nothing is loading it returns at once, so a call that starts no request costs no
    // time. A QVERIFY that fails here records the failure but leaves just this helper; the calling
    // test carries on with its next line.
    void waitIdle()
    {
        QVERIFY(QTest::qWaitFor(
            [this] {
                return !albums->isLoadingAlbums() && !albums->isLoadingImages() &&
                       !albums->isLoadingMore();
            },
            5000));
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // session goes before the provider it was given, and the provider before the simulated frame.
    sim::FrameSimulator frame;
    DeviceProvider devices;
    std::unique_ptr<AlbumsSession> albums;
};

/// The device screen of a frame on WiFi, its album section once the albums are loaded.
struct ScreenScene
{
    // Builds the frame, puts it on WiFi, lets `fill` add albums, pictures and faults, and then
    // opens the screen. `fill` has to run before the screen opens, because the first listing and
    // the first thumbnails would otherwise miss what it sets up.
    explicit ScreenScene(QSize window = {1300, 860},
                         const std::function<void(sim::FrameSimulator &)> &fill = {})
        : rig(window)
    {
        sim::FrameIdentity id;
        id.name = u"Hall"_s;
        frame = rig.addWholeFrame(frameMac, id);
        frame->joinWifi(u"Home"_s);
        if (fill)
            fill(frame->rest());
        // The page can be null when the screen did not open, and `section` then stays null too.
        // Tests therefore check `page` before they call settled() or any other helper, which use
        // both pointers without a check.
        page = test::openConnectedDevice(rig);
        if (page)
            section = page->albumsSlot();
    }
    // Waits until albums and pictures are listed and says whether that happened, so the calling
    // test can stop itself with QVERIFY. Thumbnails may still be downloading when it returns true;
    // tests about them wait separately.
    bool settled()
    {
        const bool ok = QTest::qWaitFor(
            [this] {
                // The tabs are part of the condition because both loading flags are also false
                // before loading has begun; without them the wait could end too early.
                return !page->albumsSession().isLoadingAlbums() &&
                       !page->albumsSession().isLoadingImages() && !section->tabs().isEmpty();
            },
            15000);
        // On a timeout the state is printed, so a failed run shows which part did not finish.
        if (!ok)
            qWarning("albums loading %d, pictures loading %d, tabs %d, wifi %d",
                     page->albumsSession().isLoadingAlbums(),
                     page->albumsSession().isLoadingImages(), int(section->tabs().size()),
                     section->state().wifiConnected);
        return ok;
    }
    // Finds a tab by its exact text. An unknown name gives null, which albumMenu() uses to see
    // that a deleted album has lost its tab and createAlbum() to wait for a new one.
    QLabel *tab(const QString &name) const
    {
        for (QLabel *tab : section->tabs())
            if (tab->text() == name)
                return tab;
        return nullptr;
    }
    // Asks the section each time instead of keeping a pointer, since gridShowsTheAlbum() fetches
    // the grid anew after the layout changes.
    PictureGrid *grid() const { return section->grid(); }
    // Rows are those of the model, where row 0 is "Add Images", so row 1 is the first picture. The
    // click goes to the viewport, because cellRect() is used in the viewport's coordinates.
    void clickCell(int row)
    {
        PictureGrid *g = grid();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row).center());
    }
    // Reads the newest entry of the message history, or an empty string when there is none. The
    // same text shown twice in a row cannot be told apart here, so a test waiting for a message
    // needs a different one before it.
    QString lastMessage()
    {
        const QStringList &history = rig.messageBar().history();
        return history.isEmpty() ? QString() : history.last();
    }
    template <typename D> D *dialog() { return test::topDialog<D>(page); }
    // Searches the children of the whole window by object name and gives null when no such menu
    // exists. A menu that is still going away can be found as well, so pictureMenu() waits for the
    // first to vanish before it opens a second.
    QMenu *menu(const QString &name) const { return page->window()->findChild<QMenu *>(name); }

    // The rig is the first member and so the last to be destroyed. The three pointers below refer
    // to objects the scene does not delete.
    test::AppRig rig;
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *page = nullptr;
    GallerySection *section = nullptr;
};

/// Chooses the menu entry named `entry` of the open menu `name`.
bool chooseFromMenu(QMenu *menu, const QString &entry)
{
    // A null menu or an unknown entry gives false, so a caller's QVERIFY reports the missing menu
    // or action instead of crashing.
    if (!menu)
        return false;
    for (QAction *action : menu->actions())
        if (action->objectName() == entry) {
            // The entry is made active and confirmed with Return, the way a keyboard user would
            // choose it. The lookup goes by object name, so the wording of the entries can change
            // without breaking the tests.
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls init() before each of them,
// and again before each data row. A slot ending in "_data" fills the table for the slot of the
// same name without the suffix. The first group of tests works on the album state, mostly through
// CoreScene, and the second drives the section inside the device screen through ScreenScene.
class TestAlbumBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // The album state
    void listWithoutDefaultIsCompleted();
    void pagesOfTen_data();
    void pagesOfTen();
    void albumChosenLastIsShown();
    void pageOfAnAlbumNoLongerShownIsDropped();
    void columns_data();
    void columns();
    void pickedFilesAreCapped_data();
    void pickedFilesAreCapped();
    void landscapeRule_data();
    void landscapeRule();
    void playAlbum_data();
    void playAlbum();
    // The section
    void gridShowsTheAlbum();
    void exactlyTenAndLoadMore();
    void wideGridLoadsMoreNearItsEnd();
    void switchingDropsQueuedThumbnails();
    void reloadAsksAgainForWhatFailed_data();
    void reloadAsksAgainForWhatFailed();
    void failedTileOffersRetry();
    void loadingRingFollowsTheDownload();
    void thumbnailsComeInReadingOrder();
    void namesWithSpaceHashAmpersandLoad();
    void fileDialogHandsOnAtMost99();
    void dropHandsOnPictures();
    void playAlbumDialog();
    void playAndStopShowAtOnce();
    void picturesNamedForPeople();
    void createAlbum_data();
    void createAlbum();
    void albumMenu();
    void pictureMenu();
    void viewerDelete_data();
    void viewerDelete();
    void compactCard();
};

void TestAlbumBrowser::initTestCase()
{
    test::initDeviceScreenTests(u"tst_album_browser"_s);
}

// Runs before each test and each data row. The image loader is one object for the whole process,
// so downloads queued by an earlier scene would otherwise still be in its queue and spoil the
// exact queue lengths tested below.
void TestAlbumBrowser::init()
{
    test::resetSettings();
    SerialImageLoader::instance().cancelAll();
}

// Deletes the frame's "default" album and checks that loading the albums puts it back: the list is
// read, the missing album is created with one PUT, and the list is read again.
void TestAlbumBrowser::listWithoutDefaultIsCompleted()
{
    CoreScene scene;
    HttpService http(scene.frame.baseUrl());
    test::await(http.deleteGallery(u"default"_s));
    addPictures(scene.frame, u"Travel"_s, 3);
    // Clearing the log here keeps the deletion and the setup out of the counts below.
    scene.frame.clearRequests();
    startDetached(scene.albums->loadAlbums(), u"albums"_s);
    scene.waitIdle();
    QCOMPARE(countRequests(scene.frame, "PUT", u"/gallery"_s), 1);
    QCOMPARE(countRequests(scene.frame, "GET", u"/gallery/list"_s), 2);
    QCOMPARE(scene.albums->selectedAlbum(), u"default"_s);
    QCOMPARE(scene.albums->albums().size(), 2);
    // The selected album's first page follows.
    QCOMPARE(listings(scene.frame),
             (QList<std::tuple<QString, QString, QString>>{{u"default"_s, u"0"_s, u"10"_s}}));
    // The restored album is empty, and a listing shorter than ten pictures means there is no
    // further page. The page still counts as loaded.
    QCOMPARE(scene.albums->imagePage(), 1);
    QVERIFY(!scene.albums->hasMoreImages());
}

// A full page of ten means that more may follow, and a shorter one ends the album. 25 pictures
// come as 10, 10 and 5. Exactly 10 cannot be told from "more to come", so offset 10 is asked as
// well and answers with nothing. 7 end at once.
void TestAlbumBrowser::pagesOfTen_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("offsets");
    QTest::addColumn<int>("pages");
    QTest::newRow("25: three pages") << 25 << QStringList{u"0"_s, u"10"_s, u"20"_s} << 3;
    QTest::newRow("exactly 10: one more that is empty") << 10 << QStringList{u"0"_s, u"10"_s} << 2;
    QTest::newRow("7: one page") << 7 << QStringList{u"0"_s} << 1;
}

void TestAlbumBrowser::pagesOfTen()
{
    QFETCH(int, count);
    QFETCH(QStringList, offsets);
    QFETCH(int, pages);
    CoreScene scene;
    addPictures(scene.frame, u"Travel"_s, count);
    startDetached(scene.albums->loadAlbumImages(u"Travel"_s), u"pictures"_s);
    scene.waitIdle();
    // Asks for more pages more often than any row needs. Calls made after the last page must not
    // reach the frame, which the comparison of the offsets below proves: for 7 pictures all five
    // calls leave just offset 0 in the log.
    for (int i = 0; i < 5; ++i) {
        startDetached(scene.albums->loadMoreAlbumImages(), u"more"_s);
        scene.waitIdle();
    }
    QStringList asked;
    for (const auto &[album, offset, limit] : listings(scene.frame)) {
        QCOMPARE(album, u"Travel"_s);
        QCOMPARE(limit, u"10"_s);
        asked.append(offset);
    }
    QCOMPARE(asked, offsets);
    QCOMPARE(scene.albums->albumImages().size(), count);
    // The empty page counts too, so 10 pictures end on page 2 although both pages together hold
    // 10.
    QCOMPARE(scene.albums->imagePage(), pages);
    QVERIFY(!scene.albums->hasMoreImages());
    QCOMPARE(imageNames(*scene.albums).first(), u"p01.jpg"_s);
}

// Chooses three albums in quick succession while the first is still being answered. The choice
// shows at once, but requests run one after the other, and a waiting choice is replaced by a newer
// one.
void TestAlbumBrowser::albumChosenLastIsShown()
{
    CoreScene scene;
    addPictures(scene.frame, u"A"_s, 3);
    addPictures(scene.frame, u"B"_s, 5);
    addPictures(scene.frame, u"C"_s, 2);
    // Just the first listing is held back, by 300 ms. That keeps A's request under way while C and
    // B are chosen, and leaves B's answer undelayed.
    sim::Fault slow;
    slow.method = "GET";
    slow.delay = 300ms;
    slow.count = 1;
    scene.frame.setFault(u"/gallery"_s, slow);
    startDetached(scene.albums->loadAlbumImages(u"A"_s), u"A"_s);
    // This holds directly after the call, without the event loop running: loading has to be marked
    // before the coroutine first waits. waitIdle() relies on the same thing, or it could return
    // before the work had begun.
    QVERIFY(scene.albums->isLoadingImages());
    startDetached(scene.albums->loadAlbumImages(u"C"_s), u"C"_s);
    startDetached(scene.albums->loadAlbumImages(u"B"_s), u"B"_s);
    // The album chosen last is the one selected at once…
    QCOMPARE(scene.albums->selectedAlbum(), u"B"_s);
    QVERIFY(scene.albums->albumImages().isEmpty());
    scene.waitIdle();
    // …and the one shown: A's answer is not, C is never asked for.
    QCOMPARE(scene.albums->selectedAlbum(), u"B"_s);
    QCOMPARE(scene.albums->albumImages().size(), 5);
    QStringList asked;
    for (const auto &listing : listings(scene.frame))
        asked.append(std::get<0>(listing));
    QCOMPARE(asked, (QStringList{u"A"_s, u"B"_s}));
}

// A further page of one album is still on its way when another album is chosen. The late answer
// must not be added to the new album's pictures.
void TestAlbumBrowser::pageOfAnAlbumNoLongerShownIsDropped()
{
    CoreScene scene;
    // 15 pictures give a full first page, so a second one is there to be asked for.
    addPictures(scene.frame, u"A"_s, 15);
    addPictures(scene.frame, u"B"_s, 2);
    startDetached(scene.albums->loadAlbumImages(u"A"_s), u"A"_s);
    scene.waitIdle();
    sim::Fault slow;
    slow.method = "GET";
    slow.delay = 300ms;
    slow.count = 1;
    scene.frame.setFault(u"/gallery"_s, slow);
    startDetached(scene.albums->loadMoreAlbumImages(), u"more"_s);
    QVERIFY(scene.albums->isLoadingMore());
    startDetached(scene.albums->loadAlbumImages(u"B"_s), u"B"_s);
    scene.waitIdle();
    QCOMPARE(scene.albums->selectedAlbum(), u"B"_s);
    // If A's late page were appended, the list would hold 2 + 5 = 7 names and the page number
    // would have moved on. The exact list and page 1 rule out both.
    QCOMPARE(imageNames(*scene.albums), (QStringList{u"p01.jpg"_s, u"p02.jpg"_s}));
    QCOMPARE(scene.albums->imagePage(), 1);
}

// Each pair of rows stands on both sides of a limit. The upper end belongs to the smaller number
// of columns: 600 still gives two, 601 gives three.
void TestAlbumBrowser::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("600") << 600 << 2;
    QTest::newRow("601") << 601 << 3;
    QTest::newRow("900") << 900 << 3;
    QTest::newRow("901") << 901 << 4;
    QTest::newRow("1200") << 1200 << 4;
    QTest::newRow("1201") << 1201 << 5;
    QTest::newRow("1600") << 1600 << 5;
    QTest::newRow("1601") << 1601 << 6;
}

void TestAlbumBrowser::columns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(AlbumsSession::galleryCrossAxisCount(width), columns);
}

// 99 is the largest choice kept whole and without a notice. 100 is the first that is cut, and its
// notice names the number chosen, not the number left out.
void TestAlbumBrowser::pickedFilesAreCapped_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("notice");
    QTest::newRow("150") << 150 << 99 << u"Max 99 images. Selected first 99 of 150."_s;
    QTest::newRow("100") << 100 << 99 << u"Max 99 images. Selected first 99 of 100."_s;
    QTest::newRow("exactly 99") << 99 << 99 << QString();
    QTest::newRow("one") << 1 << 1 << QString();
}

// Works on made-up paths and writes no files. Comparing with `files.first(kept)` checks that the
// beginning of the choice is kept in its order, not just that the number is right.
void TestAlbumBrowser::pickedFilesAreCapped()
{
    QFETCH(int, chosen);
    QFETCH(int, kept);
    QFETCH(QString, notice);
    QStringList files;
    for (int i = 0; i < chosen; ++i)
        files.append(u"/pictures/%1.jpg"_s.arg(i));
    const AlbumsSession::Picked picked = AlbumsSession::capPicked(files);
    QCOMPARE(picked.files, files.first(kept));
    QCOMPARE(picked.notice, notice);
}

// The mark is "_L" directly before a dot. Case matters, so "_l" does not count, and the underscore
// is needed, so "L.jpg" does not count either. The last row carries the mark twice, before the
// inner dot and before the extension.
void TestAlbumBrowser::landscapeRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("photo_L.jpg") << u"photo_L.jpg"_s << true;
    QTest::newRow("photo_l.jpg") << u"photo_l.jpg"_s << false;
    QTest::newRow("L.jpg") << u"L.jpg"_s << false;
    QTest::newRow("a_L.b_L.png") << u"a_L.b_L.png"_s << true;
}

// Checks the rule directly and then through the grid's model, so that the tile and the function
// cannot disagree about a name.
void TestAlbumBrowser::landscapeRule()
{
    QFETCH(QString, name);
    QFETCH(bool, landscape);
    QCOMPARE(isLandscapeImage(name), landscape);
    PictureGridModel model;
    model.setPictures({{name, u"http://h/gallerys/a/"_s + name}}, false);
    // Picture indexes and rows differ, because "Add Images" takes row 0; rowOfPicture() does the
    // conversion.
    const QModelIndex cell = model.index(model.rowOfPicture(0));
    QCOMPARE(cell.data(PictureGridModel::LandscapeRole).toBool(), landscape);
    QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), name);
    QCOMPARE(model.index(0).data(Qt::DisplayRole).toString(), u"Add Images"_s);
}

// The failing row has no pictures. The other three cover the duration the dialog starts with, 60,
// and the ends 10 and 300, which must reach the frame unchanged.
void TestAlbumBrowser::playAlbum_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("failure");
    QTest::newRow("empty album") << 0 << 60 << u"Album is empty"_s;
    QTest::newRow("default duration") << 3 << 60 << QString();
    QTest::newRow("shortest") << 3 << 10 << QString();
    QTest::newRow("longest") << 3 << 300 << QString();
}

void TestAlbumBrowser::playAlbum()
{
    QFETCH(int, pictures);
    QFETCH(int, duration);
    QFETCH(QString, failure);
    CoreScene scene;
    // The album is added by itself, because with a count of 0 addPictures() does nothing and the
    // empty album would not exist.
    scene.frame.addAlbum(u"Trip"_s);
    addPictures(scene.frame, u"Trip"_s, pictures);
    scene.frame.clearRequests();
    QString failed;
    // await() passes on an exception thrown by the awaited task. Its text is kept and compared,
    // and an empty string stands for success.
    try {
        test::await(scene.albums->playAlbum(u"Trip"_s, duration));
    } catch (const std::exception &error) {
        failed = errorText(error);
    }
    QCOMPARE(failed, failure);
    // Before playing, the album is listed with a limit of 1: one picture is enough to know that it
    // is not empty. The empty album stops there, so no "/show" request follows.
    QCOMPARE(listings(scene.frame),
             (QList<std::tuple<QString, QString, QString>>{{u"Trip"_s, u"0"_s, u"1"_s}}));
    QCOMPARE(countRequests(scene.frame, "POST", u"/show"_s), failure.isEmpty() ? 1 : 0);
    if (failure.isEmpty()) {
        QCOMPARE(scene.frame.playType(), AlbumsSession::albumPlayType);
        QCOMPARE(scene.frame.playingGallery(), u"Trip"_s);
        QCOMPARE(scene.frame.playDuration(), duration);
    }
}

// Walks through the section once: the grid and its thumbnails, the empty state, choosing a tab by
// mouse and by keyboard, the viewer, and the narrow layout.
void TestAlbumBrowser::gridShowsTheAlbum()
{
    ScreenScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        rest.addPicture(u"default"_s, u"a.jpg"_s, jpeg(Qt::red, {400, 300}));
        rest.addPicture(u"default"_s, u"b_L.jpg"_s, jpeg(Qt::blue, {96, 48}));
        rest.addAlbum(u"Empty"_s);
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    QTRY_COMPARE(grid->gridModel()->rowCount(), 3); // Add Images, a, b_L; no Load More
    // Five columns agree with columns(), where widths from 1201 to 1600 give five; the window is
    // 1300 wide.
    QCOMPARE(grid->columns(), 5);
    QCOMPARE(grid->gridModel()->kindAt(0), PictureGridModel::Kind::AddImages);
    const QString url =
        picture_address::of(scene.frame->rest().address(), u"default"_s, u"a.jpg"_s);
    QCOMPARE(grid->gridModel()->pictures().first().url, url);
    // The thumbnails are decoded at the tile's size and come in.
    const qreal dpr = grid->devicePixelRatioF();
    // Thumbnails are looked up by address and size in device pixels, so the size has to be worked
    // out as the grid does it. A tile of 200 on a screen with a ratio of 1.5 would need 300 by
    // 300.
    const QSize pixels = (QSizeF(grid->tileSize(), grid->tileSize()) * dpr).toSize();
    QTRY_COMPARE(scene.section->thumbnails().status(url, pixels), ThumbnailService::Status::Ready);
    // The first picture is 400 by 300, yet its thumbnail is as square as the tile.
    QCOMPARE(scene.section->thumbnails().thumbnail(url, pixels).size(), pixels);

    // The empty album shows its empty state; "default" is chosen again by keyboard.
    QTRY_VERIFY(scene.tab(u"Empty"_s));
    QLabel *empty = scene.tab(u"Empty"_s);
    QTest::mouseClick(empty, Qt::LeftButton);
    QTRY_VERIFY(scene.section->isEmptyStateShown());
    QCOMPARE(scene.page->albumsSession().selectedAlbum(), u"Empty"_s);
    QLabel *back = scene.tab(u"default"_s);
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Return);
    QTRY_COMPARE(scene.grid()->gridModel()->rowCount(), 3);
    QTRY_VERIFY(!scene.section->isEmptyStateShown());

    // Enter on a picture opens the viewer; Escape closes it.
    grid = scene.grid();
    grid->setFocus();
    // Row 2 is the second picture, "b_L.jpg", after "Add Images" and "a.jpg".
    grid->setCurrentIndex(grid->gridModel()->index(2));
    QTest::keyClick(grid, Qt::Key_Return);
    ImageViewerDialog *viewer = nullptr;
    // QTRY_VERIFY evaluates its expression again on each attempt, so the assignment picks up the
    // dialog as soon as it exists. The inner parentheses show that an assignment is meant, not a
    // comparison.
    QTRY_VERIFY((viewer = scene.dialog<ImageViewerDialog>()));
    QCOMPARE(viewer->pictureName(), u"b_L.jpg"_s);
    // The name carries the landscape mark, so the viewer turns the picture by a quarter turn:
    // minus half pi, rounded to four decimals.
    QCOMPARE(viewer->image()->turnAngle(), -1.5708);
    QTRY_COMPARE(viewer->image()->status(), ImageLoadStatus::Completed);
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(!scene.dialog<ImageViewerDialog>());

    // The narrow layout: the compact card's grid, three tiles a row at 720.
    scene.rig.app->window().resize(720, 900);
    QTRY_VERIFY(!scene.page->isWideLayout());
    QTRY_COMPARE(scene.grid()->columns(), 3);
    grid = scene.grid();
    // The third tile starts at the same height as the first, so the three columns are really laid
    // out in one row.
    QTRY_COMPARE(grid->cellRect(2).top(), grid->cellRect(0).top());
}

// Follows the border case of pagesOfTen() on the screen: after exactly ten pictures "Load More" is
// offered, and pressing it finds nothing and takes the cell away.
void TestAlbumBrowser::exactlyTenAndLoadMore()
{
    ScreenScene scene({1300, 860},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"default"_s, 10); });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGridModel *model = scene.grid()->gridModel();
    // Twelve rows are "Add Images", ten pictures and "Load More", so the last one has index 11.
    QTRY_COMPARE(model->rowCount(), 12);
    QCOMPARE(model->kindAt(11), PictureGridModel::Kind::LoadMore);
    QCOMPARE(model->index(11).data().toString(), u"Load More"_s);
    scene.frame->rest().clearRequests();
    scene.clickCell(11);
    // The page that comes back is empty, so the model cannot show its arrival by growing. The two
    // state flags are waited for instead, and the row count is read after them.
    QTRY_VERIFY(!scene.page->albumsSession().hasMoreImages());
    QTRY_VERIFY(!scene.page->albumsSession().isLoadingMore());
    QCOMPARE(listings(scene.frame->rest()),
             (QList<std::tuple<QString, QString, QString>>{{u"default"_s, u"10"_s, u"10"_s}}));
    QCOMPARE(model->rowCount(), 11);
    QVERIFY(!model->hasLoadMoreCell());
}

// In the wide layout scrolling to the end is enough to load a page, without a click on "Load
// More".
void TestAlbumBrowser::wideGridLoadsMoreNearItsEnd()
{
    ScreenScene scene({1000, 700},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"default"_s, 30); });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    QTRY_COMPARE(grid->gridModel()->rowCount(), 12);
    QScrollBar *bar = grid->verticalScrollBar();
    // The scroll range exists only once the tiles are laid out. Setting the maximum earlier would
    // move nothing and load nothing.
    QTRY_VERIFY(bar->maximum() > 0);
    scene.frame->rest().clearRequests();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(scene.page->albumsSession().imagePage(), 2);
    QTRY_COMPARE(grid->gridModel()->pictures().size(), 20);
    // The log was cleared before scrolling, so the first listing in it is the one the scroll
    // caused; it continues at offset 10.
    QCOMPARE(std::get<1>(listings(scene.frame->rest()).first()), u"10"_s);
}

// Downloads run one at a time. Leaving an album must empty the queue at once, but the download
// already running may finish.
void TestAlbumBrowser::switchingDropsQueuedThumbnails()
{
    ScreenScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 6);
        rest.addAlbum(u"Other"_s);
        // No count is set for this delay. 1.5 seconds keep the first picture loading long enough
        // for the other five to be seen waiting.
        sim::Fault slow;
        slow.delay = 1500ms;
        rest.setFault(u"/gallerys/default/p01.jpg"_s, slow);
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    SerialImageLoader &loader = SerialImageLoader::instance();
    const QString first =
        picture_address::of(scene.frame->rest().address(), u"default"_s, u"p01.jpg"_s);
    QTRY_COMPARE(loader.getLoadStatus(first), ImageLoadStatus::Loading);
    QTRY_COMPARE(loader.queueLength(), 5); // the other five wait behind it
    QTest::mouseClick(scene.tab(u"Other"_s), Qt::LeftButton);
    // Compared without waiting: the click is handled before mouseClick() returns, so the queue has
    // to be emptied inside that handling.
    QCOMPARE(loader.queueLength(), 0);
    // The download that ran finishes into the cache; the others never reach the frame.
    QTRY_VERIFY(QFile::exists(SerialImageLoader::cacheFilePath(first)));
    // Proving that something does not happen needs some time in which it could. p02.jpg would be
    // next in the queue, so if anything were still asked for it would be this one.
    QTest::qWait(200);
    QCOMPARE(countRequests(scene.frame->rest(), "GET", u"/gallerys/default/p02.jpg"_s), 0);
    QTRY_VERIFY(scene.section->isEmptyStateShown());
}

// The first column says why thumbnails are missing, the second what reloads the album. "queued"
// and "slow" leave requests waiting behind a slow one, while "404" and "503" make one picture
// fail.
void TestAlbumBrowser::reloadAsksAgainForWhatFailed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reload");
    QTest::newRow("queued thumbnails, Refresh") << u"queued"_s << u"refresh"_s;
    QTest::newRow("queued thumbnails, a picture deleted") << u"queued"_s << u"delete"_s;
    QTest::newRow("queued thumbnails, pictures uploaded") << u"queued"_s << u"upload"_s;
    QTest::newRow("queued thumbnails, Refresh twice in a row") << u"queued"_s << u"twice"_s;
    QTest::newRow("a 404, Refresh") << u"404"_s << u"refresh"_s;
    QTest::newRow("three 503 answers, Refresh") << u"503"_s << u"refresh"_s;
    QTest::newRow("queued thumbnails over the slow link, Refresh") << u"slow"_s << u"refresh"_s;
}

void TestAlbumBrowser::reloadAsksAgainForWhatFailed()
{
    // Any reload of the album on show asks again for its thumbnails that failed, and for those
    // whose requests the listing cancelled (they never failed), though the same album stays
    // selected.
    QFETCH(QString, fault);
    QFETCH(QString, reload);
    const bool queued = fault == u"queued" || fault == u"slow";
    ScreenScene scene({1300, 860}, [&fault, queued](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 5);
        sim::Fault once;
        // The delay applies once, to the first request for p01.jpg. Requests made after the reload
        // are answered without it.
        if (queued) {
            once.count = 1;
            once.delay = 1500ms; // the others wait behind it
        } else {
            // The fault is used up exactly when the tile fails. A 404 is final after one answer; a
            // 503 is followed by two more attempts, so three bad answers are needed. The request
            // after the reload is then answered normally.
            once.status = fault == u"404" ? 404 : 503; // not retried, or retried twice
            once.count = fault == u"404" ? 1 : 3;
        }
        rest.setFault(queued ? u"/gallerys/default/p01.jpg"_s : u"/gallerys/default/p02.jpg"_s,
                      once);
        if (fault == u"slow")
            rest.setLinkProfile(sim::LinkProfile::slow());
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    const QSize pixels =
        (QSizeF(grid->tileSize(), grid->tileSize()) * grid->devicePixelRatioF()).toSize();
    // Takes the number in the file name, counted from 1, and asks for the thumbnail at the size
    // the grid uses. Another size would be another thumbnail and would not tell about the tile.
    const auto status = [&scene, pixels](int picture) {
        const QString url = picture_address::of(scene.frame->rest().address(), u"default"_s,
                                                u"p%1.jpg"_s.arg(picture, 2, 10, QChar(u'0')));
        return scene.section->thumbnails().status(url, pixels);
    };
    // The reload must come at the right moment: with one of five pictures loading and four
    // waiting, or after the failure has been noted. The failure gets a longer limit because the
    // retried answers take time.
    if (queued)
        QTRY_COMPARE(SerialImageLoader::instance().queueLength(), 4);
    else
        QTRY_COMPARE_WITH_TIMEOUT(status(2), ThumbnailService::Status::Failed, 10000);

    int pictures = 5;
    if (reload == u"refresh" || reload == u"twice") {
        QTest::mouseClick(scene.section->refreshButton(), Qt::LeftButton);
        // The second click comes straight after the first, while the reload that the first one
        // started can still be running.
        if (reload == u"twice")
            QTest::mouseClick(scene.section->refreshButton(), Qt::LeftButton);
    } else if (reload == u"delete") {
        // The last picture, deleted from its tile with the Delete key.
        grid->setFocus();
        // Picture index 4 is the fifth picture, p05.jpg. Deleting the last one leaves p01 to p04
        // for the check at the end.
        grid->setCurrentIndex(grid->gridModel()->index(grid->gridModel()->rowOfPicture(4)));
        QTest::keyClick(grid, Qt::Key_Delete);
        DeleteConfirmDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = scene.dialog<DeleteConfirmDialog>()));
        QVERIFY(test::clickDialogButton(confirm, u"delete"_s));
        QTRY_COMPARE(scene.lastMessage(), u"\"p05.jpg\" deleted"_s);
        pictures = 4;
    } else {
        // A picture uploaded into the album on show.
        QTemporaryDir folder;
        QFile file(folder.filePath(u"new.jpg"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg(Qt::darkRed));
        // Closing writes out what is still buffered, so the upload finds a complete JPEG on disk.
        file.close();
        // Hands the file over directly, without the file dialog, which fileDialogHandsOnAtMost99()
        // covers.
        scene.section->takeFiles({file.fileName()});
        ImageUploadDialog *upload = nullptr;
        QTRY_VERIFY((upload = scene.dialog<ImageUploadDialog>()));
        QTRY_VERIFY(upload->uploadButton()->isEnabled());
        QTest::mouseClick(upload->uploadButton(), Qt::LeftButton);
        QTRY_COMPARE(scene.lastMessage(), u"Successfully uploaded 1 images"_s);
        pictures = 6;
    }
    QTRY_COMPARE_WITH_TIMEOUT(grid->gridModel()->pictures().size(), pictures, 10000);
    // After a deletion four names are checked, otherwise p01 to p05. The uploaded picture raises
    // the number to 6, but there is no p06.jpg to ask about, so the loop stops at 5.
    for (int picture = 1; picture <= std::min(pictures, 5); ++picture)
        QTRY_COMPARE_WITH_TIMEOUT(status(picture), ThumbnailService::Status::Ready, 15000);
    QCOMPARE(scene.page->albumsSession().selectedAlbum(), u"default"_s);
    // Nothing turns once nothing loads.
    QTRY_VERIFY(!grid->isSpinning());
}

void TestAlbumBrowser::failedTileOffersRetry()
{
    // A tile whose picture could not be loaded says so and offers a retry: activating it asks
    // the frame again (it does not open an empty viewer).
    ScreenScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 3);
        // A single 404: the first request makes the tile fail, and the next one gets the picture.
        sim::Fault gone;
        gone.status = 404;
        gone.count = 1;
        rest.setFault(u"/gallerys/default/p02.jpg"_s, gone);
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    // Index 1 is p02.jpg, the picture with the fault, which stands in row 2.
    const int row = grid->gridModel()->rowOfPicture(1);
    QTRY_COMPARE(grid->tileLook(row).kind, PictureGrid::TileLook::Kind::Failed);
    const QModelIndex cell = grid->gridModel()->index(row);
    QVERIFY(cell.data(Qt::AccessibleDescriptionRole).toString().contains(u"try again"_s));
    // Taken before the retry, so that the check below can demand exactly one more request, neither
    // none nor several.
    const int asked = countRequests(scene.frame->rest(), "GET", u"/gallerys/default/p02.jpg"_s);
    // By keyboard: the cursor on the tile, Enter.
    grid->setFocus();
    // The cursor and this index stay in use through the retry, since a retry changes what the cell
    // shows but not the rows.
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_COMPARE(grid->tileLook(row).kind, PictureGrid::TileLook::Kind::Picture);
    QCOMPARE(countRequests(scene.frame->rest(), "GET", u"/gallerys/default/p02.jpg"_s), asked + 1);
    QVERIFY(!scene.dialog<ImageViewerDialog>());
    QVERIFY(cell.data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    // Loaded now, the tile opens the viewer again.
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_VERIFY(scene.dialog<ImageViewerDialog>());
}

void TestAlbumBrowser::loadingRingFollowsTheDownload()
{
    // Over the slow link a tile's ring shows the share of its picture received, or turns while
    // none is known yet; no timer runs once nothing loads.
    ScreenScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        // A picture of a few hundred kilobytes: seconds at 150 KB/s; then one whose answer comes
        // in chunks without a Content-Length.
        rest.addPicture(u"default"_s, u"big1.jpg"_s, noisyJpeg(700, 500, 1));
        rest.addPicture(u"default"_s, u"big2.jpg"_s, jpeg(Qt::darkCyan, {320, 240}));
        sim::Fault chunked;
        chunked.chunkInterval = 30ms;
        chunked.chunkSize = 256;
        rest.setFault(u"/gallerys/default/big2.jpg"_s, chunked);
        rest.setLinkProfile(sim::LinkProfile::slow());
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    QTRY_COMPARE(grid->gridModel()->pictures().size(), 2);
    const int row = grid->gridModel()->rowOfPicture(0);
    const int chunkedRow = grid->gridModel()->rowOfPicture(1);
    bool chunkedTurned = false;
    bool chunkedShare = false;
    QList<double> shares;
    // The looks are recorded at each change signal instead of being polled, so short stages are
    // not missed. For the first picture the known shares are collected; for the second it is noted
    // whether the grid turned and whether a share was ever shown. The grid is the context object,
    // so the connection ends with it.
    QObject::connect(&scene.section->thumbnails(), &ThumbnailService::changed, grid, [&] {
        const PictureGrid::TileLook look = grid->tileLook(row);
        if (look.kind == PictureGrid::TileLook::Kind::Loading && look.progress)
            shares.append(*look.progress);
        const PictureGrid::TileLook chunked = grid->tileLook(chunkedRow);
        if (chunked.kind == PictureGrid::TileLook::Kind::Loading) {
            chunkedTurned = chunkedTurned || grid->isSpinning();
            chunkedShare = chunkedShare || chunked.progress.has_value();
        }
    });
    // A recorded share counts as well, because the loading stage could already be over when this
    // condition is first evaluated.
    QTRY_VERIFY_WITH_TIMEOUT(grid->tileLook(row).kind == PictureGrid::TileLook::Kind::Loading ||
                                 !shares.isEmpty(),
                             15000);
    // The pictures are asked for in order, so once the second is shown the first must be there
    // too. That is why the next line compares without waiting. The minute allows for the slow
    // link.
    QTRY_COMPARE_WITH_TIMEOUT(grid->tileLook(grid->gridModel()->rowOfPicture(1)).kind,
                              PictureGrid::TileLook::Kind::Picture, 60000);
    QCOMPARE(grid->tileLook(row).kind, PictureGrid::TileLook::Kind::Picture);
    // The share grew as the picture came; the ring of the picture of unknown size turned.
    QVERIFY2(shares.size() >= 2, qPrintable(QString::number(shares.size())));
    QVERIFY(std::is_sorted(shares.cbegin(), shares.cend()));
    QVERIFY(shares.first() < 1.0);
    QVERIFY(chunkedTurned);
    QVERIFY(!chunkedShare);
    // Nothing loads: no timer keeps the processor busy.
    QTRY_VERIFY(!grid->isSpinning());
    // Checks once more after 200 ms, so that a timer which merely paused or starts again is
    // noticed.
    QTest::qWait(200);
    QVERIFY(!grid->isSpinning());
}

void TestAlbumBrowser::thumbnailsComeInReadingOrder()
{
    // The view paints its cells in an order of its own, and cache lookups end in any order:
    // neither may decide the order in which the frame is asked for the pictures.
    ScreenScene scene({1300, 860},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"default"_s, 9); });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    QStringList expected;
    for (int i = 1; i <= 9; ++i)
        expected.append(u"/gallerys/default/p%1.jpg"_s.arg(i, 2, 10, QChar(u'0')));
    // Collects the paths of pictures in the order the frame received them. The prefix "/gallerys/"
    // with its slash leaves out the listings, whose path is "/gallery".
    const auto asked = [&scene] {
        QStringList paths;
        for (const auto &request : scene.frame->rest().requests())
            if (request.method == "GET" && request.path.startsWith(u"/gallerys/"_s))
                paths.append(request.path);
        return paths;
    };
    // All nine requests have to be in before the order is compared, or a list that is merely
    // incomplete would count as wrong.
    QTRY_COMPARE(asked().size(), 9);
    QCOMPARE(asked(), expected);
}

// A "#" would begin the fragment of an address and an "&" would separate query parameters, so both
// names have to be encoded in the listing and in the picture's address alike.
void TestAlbumBrowser::namesWithSpaceHashAmpersandLoad()
{
    const QString album = u"Summer #1 & more"_s;
    const QString file = u"beach & sun #2.jpg"_s;
    ScreenScene scene({1300, 860}, [&](sim::FrameSimulator &rest) {
        rest.addPicture(album, file, jpeg(Qt::yellow));
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    QTest::mouseClick(scene.tab(album), Qt::LeftButton);
    QTRY_COMPARE(scene.grid()->gridModel()->pictures().size(), 1);
    const QString url = scene.grid()->gridModel()->pictures().first().url;
    QCOMPARE(url, picture_address::of(scene.frame->rest().address(), album, file));
    PictureGrid *grid = scene.grid();
    const QSize pixels =
        (QSizeF(grid->tileSize(), grid->tileSize()) * grid->devicePixelRatioF()).toSize();
    QTRY_COMPARE(scene.section->thumbnails().status(url, pixels), ThumbnailService::Status::Ready);
    // The frame sees the path with the plain names again, which shows that the encoding was undone
    // correctly on arrival.
    QCOMPARE(scene.frame->rest().lastRequest(u"/gallerys/"_s + album + u'/' + file).method,
             QByteArray("GET"));
    scene.clickCell(1);
    ImageViewerDialog *viewer = nullptr;
    QTRY_VERIFY((viewer = scene.dialog<ImageViewerDialog>()));
    QTRY_COMPARE(viewer->image()->status(), ImageLoadStatus::Completed);
    QTRY_VERIFY(!viewer->image()->shownImage().isNull());
}

void TestAlbumBrowser::fileDialogHandsOnAtMost99()
{
    ScreenScene scene;
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    QTemporaryDir folder;
    QStringList quoted;
    // Writes pic000.jpg to pic149.jpg. Three digits keep the names in numeric order, so the first
    // 99 are pic000 to pic098. Each file is closed when it goes out of scope at the end of its
    // round.
    for (int i = 0; i < 150; ++i) {
        const QString name = u"pic%1.jpg"_s.arg(i, 3, 10, QChar(u'0'));
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg(Qt::gray));
        // Qt's file dialog accepts several names in its field when each is in quotes and spaces
        // separate them.
        quoted.append(u'"' + name + u'"');
    }
    QTRY_VERIFY(scene.section->isEmptyStateShown());
    QTest::mouseClick(scene.section->emptyAddButton(), Qt::LeftButton);
    QFileDialog *picker = nullptr;
    QTRY_VERIFY(
        (picker = scene.page->window()->findChild<QFileDialog *>(u"albumImagesFileDialog"_s)));
    QCOMPARE(picker->fileMode(), QFileDialog::ExistingFiles);
    QVERIFY(picker->nameFilters().first().contains(u"*.webp"_s));
    // The folder is set before the names are typed, because the names carry no path and are looked
    // up in the current folder.
    picker->setDirectory(folder.path());
    // "fileNameEdit" is the object name of the text field inside Qt's own dialog, so this works
    // with that dialog and not with one of the platform.
    auto *name = picker->findChild<QLineEdit *>(u"fileNameEdit"_s);
    name->setText(quoted.join(u' '));
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(scene.lastMessage(), u"Max 99 images. Selected first 99 of 150."_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    QTRY_COMPARE(scene.section->lastUploadFiles().size(), 99);
    QCOMPARE(QFileInfo(scene.section->lastUploadFiles().first()).fileName(), u"pic000.jpg"_s);
    QCOMPARE(QFileInfo(scene.section->lastUploadFiles().last()).fileName(), u"pic098.jpg"_s);
    // The upload dialog takes them over; the section waits until it is closed.
    ImageUploadDialog *upload = nullptr;
    QTRY_VERIFY((upload = scene.dialog<ImageUploadDialog>()));
    QTRY_COMPARE(upload->session().count(), 99);
    QVERIFY(scene.section->isUploading());
    // Closing with 99 pictures waiting asks a question first; the section counts as uploading
    // until it is answered with "discard".
    QTest::mouseClick(upload->closeButton(), Qt::LeftButton);
    QVERIFY(test::answerDiscardQuestion(scene.page, u"discard"_s));
    QTRY_VERIFY(!scene.section->isUploading());
}

void TestAlbumBrowser::dropHandsOnPictures()
{
    ScreenScene scene;
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    // Drag events do not take ownership of their data. One object serves both events and is
    // deleted at the end of the test.
    auto *data = new QMimeData;
    // The upper-case ending must be accepted and the text file left out, with the other two
    // keeping their order.
    data->setUrls({QUrl::fromLocalFile(u"/tmp/one.JPG"_s), QUrl::fromLocalFile(u"/tmp/notes.txt"_s),
                   QUrl::fromLocalFile(u"/tmp/two.webp"_s)});
    const QPoint at = scene.section->rect().center();
    // The events are sent directly to the section, so their effects can be checked straight after
    // each call without waiting.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scene.section, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(scene.section->isDragging());
    QWidget *layer = scene.section->findChild<QWidget *>(u"dropLayer"_s);
    QVERIFY(layer && layer->isVisible());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scene.section, &drop);
    QVERIFY(!scene.section->isDragging());
    QVERIFY(!layer->isVisible());
    // The files are handed on later than the drop itself, so this check waits while the ones
    // before it do not.
    QTRY_COMPARE(scene.section->lastUploadFiles(),
                 (QStringList{u"/tmp/one.JPG"_s, u"/tmp/two.webp"_s}));
    delete data;
}

// Plays an empty album, then one with a picture, and stops it again. The same button serves both
// commands and its accessible name tells which one it will give.
void TestAlbumBrowser::playAlbumDialog()
{
    ScreenScene scene;
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    QToolButton *play = scene.section->playButton();
    QCOMPARE(play->accessibleName(), u"Play"_s);
    QCOMPARE(play->toolTip(), u"Play"_s);
    scene.frame->rest().clearRequests();
    QTest::mouseClick(play, Qt::LeftButton);
    PlayAlbumDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = scene.dialog<PlayAlbumDialog>()));
    QCOMPARE(dialog->title(), u"Play Album"_s);
    QCOMPARE(dialog->slider()->value(), 60);
    QCOMPARE(dialog->findChild<QLabel *>(u"durationValue"_s)->text(), u"60s"_s);
    QVERIFY(test::clickDialogButton(dialog, u"play"_s));
    // "default" is empty: one listing of one picture, no play request.
    QTRY_COMPARE(scene.lastMessage(), u"Album is empty"_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    QCOMPARE(listings(scene.frame->rest()),
             (QList<std::tuple<QString, QString, QString>>{{u"default"_s, u"0"_s, u"1"_s}}));
    QCOMPARE(countRequests(scene.frame->rest(), "POST", u"/show"_s), 0);

    // With a picture: the slideshow starts, and the button becomes "Stop".
    scene.frame->rest().addPicture(u"default"_s, u"x.jpg"_s, jpeg(Qt::green));
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_VERIFY((dialog = scene.dialog<PlayAlbumDialog>()));
    // The end of the slider is 300 seconds, and this value must reach the label and then the
    // frame.
    dialog->slider()->setValue(dialog->slider()->maximum());
    QCOMPARE(dialog->findChild<QLabel *>(u"durationValue"_s)->text(), u"300s"_s);
    QVERIFY(test::clickDialogButton(dialog, u"play"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Slideshow started"_s);
    QCOMPARE(scene.frame->rest().playDuration(), 300);
    QTRY_COMPARE(play->accessibleName(), u"Stop"_s);
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_COMPARE(scene.lastMessage(), u"Slideshow stopped"_s);
    QCOMPARE(countRequests(scene.frame->rest(), "POST", u"/stop"_s), 1);
}

// Checks that the button follows a command at once and turns back if the frame refuses it.
void TestAlbumBrowser::playAndStopShowAtOnce()
{
    ScreenScene scene;
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    scene.frame->rest().addPicture(u"default"_s, u"x.jpg"_s, jpeg(Qt::green));
    // The keep-alive cannot read the frame: only the commands themselves can tell the screen.
    scene.frame->rest().setFault(u"/deviceInfo"_s, {.status = 500});
    QToolButton *play = scene.section->playButton();
    QTest::mouseClick(play, Qt::LeftButton);
    PlayAlbumDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = scene.dialog<PlayAlbumDialog>()));
    QVERIFY(test::clickDialogButton(dialog, u"play"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Slideshow started"_s);
    QCOMPARE(play->accessibleName(), u"Stop"_s);
    QVERIFY(scene.page->deviceCard()->pictureSource().endsWith(u"/gallerys/default/x.jpg"_s));

    // "Stop" reads "Play" at once, before the frame has answered.
    sim::Fault slow;
    slow.delay = 1500ms;
    scene.frame->rest().setFault(u"/stop"_s, slow);
    QTest::mouseClick(play, Qt::LeftButton);
    // The answer to the stop takes 1.5 seconds, so a change within 700 ms can only come from the
    // click itself. The next line confirms that the message of success has not arrived yet.
    QTRY_COMPARE_WITH_TIMEOUT(play->accessibleName(), u"Play"_s, 700);
    QVERIFY(scene.lastMessage() != u"Slideshow stopped"_s);
    QTRY_COMPARE(scene.lastMessage(), u"Slideshow stopped"_s);
    QCOMPARE(play->accessibleName(), u"Play"_s);
    QCOMPARE(play->toolTip(), u"Play"_s);
    // The picture on show stays on the card.
    QVERIFY(scene.page->deviceCard()->pictureSource().endsWith(u"/gallerys/default/x.jpg"_s));

    // A refused stop puts "Stop" back, with the frame's message.
    scene.frame->rest().clearFaults();
    scene.frame->rest().showPicture(u"default"_s, u"x.jpg"_s);
    test::await(scene.rig.devices().playGallery(u"default"_s, 60, u"x.jpg"_s));
    QTRY_COMPARE(play->accessibleName(), u"Stop"_s);
    scene.frame->rest().setFault(u"/deviceInfo"_s, {.status = 500});
    // The refusal comes after 800 ms and the button is given 500 ms to change. It must read "Play"
    // first and go back to "Stop" when the error arrives.
    scene.frame->rest().setFault(u"/stop"_s, {.status = 500, .delay = 800ms});
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(play->accessibleName(), u"Play"_s, 500);
    QTRY_COMPARE(scene.lastMessage(),
                 u"Exception: Device is currently not playing. Please try again later."_s);
    QCOMPARE(play->accessibleName(), u"Stop"_s);
}

// Tells the two kinds of names apart: one that can be described in words is shown by its
// description with the file name as an addition, any other is shown as it is.
void TestAlbumBrowser::picturesNamedForPeople()
{
    const QString sent = u"1797524400000_CONTAIN000000_L.jpg"_s;
    ScreenScene scene({1300, 860}, [&](sim::FrameSimulator &rest) {
        rest.addPicture(u"default"_s, sent, jpeg(Qt::darkBlue, {48, 64}));
        rest.addPicture(u"default"_s, u"holiday.jpg"_s, jpeg(Qt::darkRed));
    });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    QTRY_COMPARE(grid->gridModel()->rowCount(), 3); // "Add Images" and the two pictures
    // The described form is the local time in the system's format (its table has tests of its
    // own); the screens only show it.
    const QString described = pictureDescription(sent).value_or(QString());
    QVERIFY2(described.startsWith(u"Picture sent "_s) && described.endsWith(u", landscape"_s),
             qPrintable(described));
    const QModelIndex stamped = grid->gridModel()->index(1);
    QCOMPARE(stamped.data(PictureGridModel::NameRole).toString(), sent);
    QCOMPARE(stamped.data(Qt::AccessibleTextRole).toString(), described);
    QCOMPARE(stamped.data(Qt::AccessibleDescriptionRole).toString(), sent);
    // The tooltip has both forms on two lines. For the other picture they would be the same, so
    // its tooltip is the bare name.
    QCOMPARE(stamped.data(Qt::ToolTipRole).toString(), described + u'\n' + sent);
    // A name of the user's own is the name.
    const QModelIndex own = grid->gridModel()->index(2);
    QCOMPARE(own.data(Qt::AccessibleTextRole).toString(), u"holiday.jpg"_s);
    QCOMPARE(own.data(Qt::ToolTipRole).toString(), u"holiday.jpg"_s);

    // The viewer's caption names it the same way, the file name beneath.
    scene.clickCell(1);
    ImageViewerDialog *viewer = nullptr;
    QTRY_VERIFY((viewer = scene.dialog<ImageViewerDialog>()));
    QCOMPARE(viewer->pictureName(), sent);
    QCOMPARE(viewer->caption()->text(), described);
    QVERIFY(viewer->caption()->isVisible());
    QVERIFY(viewer->fileNameLabel() && viewer->fileNameLabel()->isVisible());
    QCOMPARE(viewer->fileNameLabel()->text(), sent);
    QCOMPARE(viewer->accessibleName(), described);
    QCOMPARE(viewer->accessibleDescription(), sent);
    QTest::keyClick(viewer, Qt::Key_Escape);
    // The first viewer has to be gone before the next click, or the lookup could return it again.
    QTRY_VERIFY(!scene.dialog<ImageViewerDialog>());

    scene.clickCell(2);
    QTRY_VERIFY((viewer = scene.dialog<ImageViewerDialog>()));
    QCOMPARE(viewer->caption()->text(), u"holiday.jpg"_s);
    // The caption already is the file name, so no second label repeats it.
    QVERIFY(!viewer->fileNameLabel());
    QCOMPARE(viewer->accessibleName(), u"holiday.jpg"_s);
}

// Two spaces are a valid name and are neither trimmed nor treated as empty. The refused row checks
// the message of the failed request.
void TestAlbumBrowser::createAlbum_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("created") << u"Holidays"_s << false << u"\"Holidays\" created"_s;
    QTest::newRow("spaces, as typed") << u"  "_s << false << u"\"  \" created"_s;
    QTest::newRow("refused") << u"Holidays"_s << true
                             << u"Exception: Unable to create album. Please try again later."_s;
}

void TestAlbumBrowser::createAlbum()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    ScreenScene scene;
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    if (refused) {
        sim::Fault fault;
        // The fault is limited to PUT, because pictures are listed with GET under the same path
        // and have to keep working.
        fault.method = "PUT";
        fault.status = 500;
        scene.frame->rest().setFault(u"/gallery"_s, fault);
    }
    QTest::mouseClick(scene.section->createButton(), Qt::LeftButton);
    CreateAlbumDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = scene.dialog<CreateAlbumDialog>()));
    QCOMPARE(dialog->title(), u"Create Album"_s);
    QCOMPARE(dialog->nameField()->placeholderText(), u"Enter name"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"albumNameLabel"_s)->text(), u"Album Name"_s);
    QTRY_VERIFY(dialog->nameField()->hasFocus());
    // Nothing happens without a name.
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    QTest::qWait(50);
    // The same dialog is still on top after Return in the empty field, so it was neither closed
    // nor replaced.
    QCOMPARE(scene.dialog<CreateAlbumDialog>(), dialog);
    QTest::keyClicks(dialog->nameField(), typed);
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    QTRY_COMPARE(scene.lastMessage(), message);
    QCOMPARE(scene.rig.messageBar().currentTone(),
             refused ? MessageBar::Tone::Red : MessageBar::Tone::Default);
    if (!refused) {
        QTRY_VERIFY(scene.tab(typed) != nullptr);
        // The new album is the one shown.
        QTRY_COMPARE(scene.page->albumsSession().selectedAlbum(), typed);
        QTRY_VERIFY(scene.section->isEmptyStateShown());
    }
}

// Covers both ways to open an album's menu, the keyboard on "default", which must show none, and
// the secondary mouse button on another album.
void TestAlbumBrowser::albumMenu()
{
    ScreenScene scene({1300, 860},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"Trip"_s, 2); });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    // "default" has no menu.
    QLabel *fallback = scene.tab(u"default"_s);
    fallback->setFocus();
    QTest::keyClick(fallback, Qt::Key_F10, Qt::ShiftModifier);
    // A short wait, so that a menu opened late would still be noticed by the next line.
    QTest::qWait(50);
    QVERIFY(!scene.menu(u"albumMenu"_s));

    QLabel *trip = scene.tab(u"Trip"_s);
    QContextMenuEvent secondary(QContextMenuEvent::Mouse, QPoint(4, 4),
                                trip->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(trip, &secondary);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = scene.menu(u"albumMenu"_s)));
    QVERIFY(chooseFromMenu(menu, u"albumMenuDelete"_s));
    DeleteConfirmDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = scene.dialog<DeleteConfirmDialog>()));
    QCOMPARE(dialog->title(), u"Delete Album"_s);
    QVERIFY(test::clickDialogButton(dialog, u"delete"_s));
    QTRY_COMPARE(scene.lastMessage(), u"\"Trip\" deleted"_s);
    // The frame itself is asked, since the message and the tabs could change without the album
    // being gone there.
    QVERIFY(!scene.frame->rest().albumNames().contains(u"Trip"_s));
    QTRY_VERIFY(scene.tab(u"Trip"_s) == nullptr);
    QCOMPARE(scene.page->albumsSession().selectedAlbum(), u"default"_s);
}

void TestAlbumBrowser::pictureMenu()
{
    ScreenScene scene({1300, 860},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"default"_s, 3); });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    QTRY_COMPARE(grid->gridModel()->rowCount(), 4);
    grid->setFocus();
    // Row 2 is p02.jpg, as the picture being played confirms below. The second half of the test
    // opens the menu with the mouse on row 3, p03.jpg.
    grid->setCurrentIndex(grid->gridModel()->index(2));
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = scene.menu(u"pictureMenu"_s)));
    QVERIFY(chooseFromMenu(menu, u"pictureMenuPlay"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Playing image"_s);
    QCOMPARE(scene.frame->rest().currentImage(), u"/gallerys/default/p02.jpg"_s);

    // Both menus have the same object name, so the lookup for the second could find the first if
    // that still existed.
    QTRY_VERIFY(!scene.menu(u"pictureMenu"_s));
    QContextMenuEvent secondary(QContextMenuEvent::Mouse, grid->cellRect(3).center(),
                                grid->viewport()->mapToGlobal(grid->cellRect(3).center()));
    QCoreApplication::sendEvent(grid->viewport(), &secondary);
    QTRY_VERIFY((menu = scene.menu(u"pictureMenu"_s)));
    QVERIFY(chooseFromMenu(menu, u"pictureMenuDelete"_s));
    DeleteConfirmDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = scene.dialog<DeleteConfirmDialog>()));
    QCOMPARE(dialog->title(), u"Delete Image"_s);
    QVERIFY(test::clickDialogButton(dialog, u"delete"_s));
    QTRY_COMPARE(scene.lastMessage(), u"\"p03.jpg\" deleted"_s);
    QVERIFY(!scene.frame->rest().hasPicture(u"default"_s, u"p03.jpg"_s));
    QTRY_COMPARE(scene.grid()->gridModel()->pictures().size(), 2);
}

void TestAlbumBrowser::viewerDelete_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("deleted") << false;
    QTest::newRow("refused") << true;
}

// Deletes from within the viewer. On success the viewer closes and the album is listed again; on a
// refusal the viewer stays open with its picture still on the frame.
void TestAlbumBrowser::viewerDelete()
{
    QFETCH(bool, fails);
    ScreenScene scene({1300, 860},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"default"_s, 2); });
    QVERIFY(scene.page);
    QVERIFY(scene.settled());
    QTRY_COMPARE(scene.grid()->gridModel()->rowCount(), 3);
    if (fails) {
        sim::Fault fault;
        fault.status = 500;
        scene.frame->rest().setFault(u"/image/delete"_s, fault);
    }
    scene.clickCell(1);
    ImageViewerDialog *viewer = nullptr;
    QTRY_VERIFY((viewer = scene.dialog<ImageViewerDialog>()));
    // The viewer may be deleted once it closes. This pointer then becomes null by itself, where
    // the plain one would dangle.
    const QPointer<ImageViewerDialog> guarded(viewer);
    const int listingsBefore = countRequests(scene.frame->rest(), "GET", u"/gallery"_s);
    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    DeleteConfirmDialog *confirm = nullptr;
    QTRY_VERIFY((confirm = scene.dialog<DeleteConfirmDialog>()));
    QCOMPARE(confirm->findChild<QLabel *>()->text().isEmpty(), false);
    QVERIFY(test::clickDialogButton(confirm, u"delete"_s));
    if (fails) {
        QTRY_VERIFY(scene.lastMessage().startsWith(u"Exception: "_s));
        QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Red);
        QVERIFY(guarded);
        QCOMPARE(scene.dialog<ImageViewerDialog>(), viewer);
        QVERIFY(scene.frame->rest().hasPicture(u"default"_s, u"p01.jpg"_s));
        return;
    }
    QTRY_COMPARE(scene.lastMessage(), u"\"p01.jpg\" deleted"_s);
    // Closed can mean already deleted or just hidden at this moment; either is accepted.
    QVERIFY(!guarded || !guarded->isVisible());
    // The album is listed again; the listing may reach the frame after the message shows.
    QTRY_VERIFY(countRequests(scene.frame->rest(), "GET", u"/gallery"_s) > listingsBefore);
    QTRY_COMPARE(scene.grid()->gridModel()->pictures().size(), 1);
}

// Below the limit for the wide layout the grid sits in a card inside a scrolling column. The grid
// does not scroll itself, so loading further pages depends on the column.
void TestAlbumBrowser::compactCard()
{
    ScreenScene scene({700, 900},
                      [](sim::FrameSimulator &rest) { addPictures(rest, u"default"_s, 25); });
    QVERIFY(scene.page);
    QVERIFY(!scene.page->isWideLayout());
    QVERIFY(scene.settled());
    PictureGrid *grid = scene.grid();
    // Fifteen more pictures exist, yet there is no "Load More" cell, unlike the twelve rows the
    // wide layout shows at this stage.
    QTRY_COMPARE(grid->gridModel()->rowCount(), 11); // Add Images and ten; no Load More
    QCOMPARE(grid->columns(), 3);
    // Three tiles a row, then the next row.
    QCOMPARE(grid->cellRect(2).top(), grid->cellRect(0).top());
    QVERIFY(grid->cellRect(3).top() > grid->cellRect(0).top());
    QCOMPARE(grid->verticalScrollBar()->maximum(), 0); // as tall as its rows
    QCOMPARE(scene.section->playButton()->toolTip(), QString());
    // The column's end loads the next page.
    auto *column = scene.page->findChild<QScrollArea *>(u"narrowColumn"_s);
    QVERIFY(column);
    QTRY_VERIFY(column->verticalScrollBar()->maximum() > 0);
    column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
    QTRY_COMPARE(scene.page->albumsSession().imagePage(), 2);
    // "Add Images" and two pages of ten make 21 rows.
    QTRY_COMPARE(grid->gridModel()->rowCount(), 21);
    // The same actions as the wide layout: a picture opens the viewer with Play and Delete,
    // "Add Images" picks files, and the card takes dropped pictures.
    scene.clickCell(1);
    ImageViewerDialog *viewer = nullptr;
    QTRY_VERIFY((viewer = scene.dialog<ImageViewerDialog>()));
    QVERIFY(viewer->playButton());
    QVERIFY(viewer->deleteButton());
    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!scene.dialog<ImageViewerDialog>());
    scene.clickCell(0);
    QFileDialog *files = nullptr;
    QTRY_VERIFY(
        (files = scene.page->window()->findChild<QFileDialog *>(u"albumImagesFileDialog"_s)) &&
        files->isVisible());
    files->reject();
    QVERIFY(!scene.dialog<CreateAlbumDialog>());
    QVERIFY(scene.section->acceptDrops());
}

// Provides main() with an application object and runs the class. The include after it brings in
// the code moc generates for this file, which is needed because a class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_MAIN(TestAlbumBrowser)
#include "tst_album_browser.moc"
