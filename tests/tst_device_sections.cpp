// The device screen's playlist and album sections: what they show of the frame's lists, in both
// layouts, and how the lists load, fail and are chosen from.

#include "models/playlist.h"
#include "screens/albums/gallery_section.h"
#include "screens/playlists/playlist_section.h"
#include "services/http_service.h"
#include "session/albums_session.h"
#include "session/playlists_session.h"
#include "theme/app_theme.h"
#include "utils/async.h"

#include "device_screen.h"
#include "task_helpers.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace std::chrono_literals;

namespace {

// One address serves every test here that adds a frame through the rig, because no rig in these
// tests holds more than one.
constexpr quint64 frameMac = 0xA4C1385E2F01;

// Sets the name and leaves the other identity fields at their defaults.
sim::FrameIdentity identity()
{
    sim::FrameIdentity id;
    id.name = u"Hall"_s;
    return id;
}

/// A frame on WiFi, in range, with the rig.
sim::SimulatedFrame *addFrame(test::AppRig &rig)
{
    // WiFi is joined before the frame is handed back, so a page opened later finds the frame's
    // REST side reachable. The off-WiFi test skips this helper for that reason.
    sim::SimulatedFrame *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    return frame;
}

/// Gives the frame exactly `albums`, in this order (it starts with "default").
void setAlbums(sim::FrameSimulator &rest, const QStringList &albums)
{
    // The album goes through the frame's own HTTP interface. Awaiting the deletion keeps the order
    // strict: "default" is gone before the first new album is added, so a list that contains
    // "default" puts it where the caller asked.
    HttpService http(rest.baseUrl());
    test::await(http.deleteGallery(u"default"_s));
    for (const QString &album : albums)
        rest.addAlbum(album);
    // Empties the request log, so that what a test later finds there was sent by the app and not
    // by this setup.
    rest.clearRequests();
}

// Reads the names from the labels on screen, not from the session, so it checks what is really
// drawn. Each row must hold a label with the object name "playlistName".
QStringList rowNames(const PlaylistSection *section)
{
    QStringList names;
    for (QWidget *row : section->rows())
        names.append(row->findChild<QLabel *>(u"playlistName"_s)->text());
    return names;
}

/// The rows that show the green dot.
QStringList playingRows(const PlaylistSection *section)
{
    QStringList names;
    for (QWidget *row : section->rows()) {
        // isVisibleTo(row) asks whether the dot would show if the row did. Plain isVisible() would
        // also depend on the window and on every parent being shown.
        if (row->findChild<QWidget *>(u"playingDot"_s)->isVisibleTo(row))
            names.append(row->findChild<QLabel *>(u"playlistName"_s)->text());
    }
    return names;
}

// The tabs are labels themselves, so their text is read without a child lookup. The order is that
// of the tab row.
QStringList tabNames(const GallerySection *section)
{
    QStringList names;
    for (QLabel *tab : section->tabs())
        names.append(tab->text());
    return names;
}

/// The tabs drawn as selected: accent colour, medium weight. Every other tab must be drawn in
/// the hint colour at normal weight, or the tab is reported as "?name".
QStringList selectedTabs(const GallerySection *section)
{
    const ThemeColors &colors = AppTheme::current().colors();
    QStringList names;
    for (QLabel *tab : section->tabs()) {
        // A label that has not been shown yet may still carry its unstyled palette and font.
        // Polishing applies the style first, so the colour and weight read below are the final
        // ones.
        tab->ensurePolished();
        const QColor color = tab->palette().color(QPalette::WindowText);
        const int weight = tab->font().weight();
        // Both marks must agree. A tab "Travel" in the accent colour but at normal weight fails
        // this test, then meets the next one through its colour and is reported as "?Travel". A
        // properly unselected tab adds nothing.
        if (color == colors.primary && weight == QFont::Medium)
            names.append(tab->text());
        else if (color != colors.textTertiary || weight != QFont::Normal)
            names.append(u'?' + tab->text());
    }
    return names;
}

// Counts exact matches of method and path. The query is a separate field of the request, so it
// plays no part. Each comparison adds 0 or 1.
int requestCount(const sim::FrameSimulator &rest, const QByteArray &method, const QString &path)
{
    int count = 0;
    for (const auto &request : rest.requests())
        count += request.method == method && request.path == path;
    return count;
}

/// Nothing in `widget` takes the keyboard focus.
bool takesNoFocus(QWidget *widget)
{
    // findChildren() leaves out the widget it is called on, so that one is appended.
    const QList<QWidget *> all = widget->findChildren<QWidget *>() << widget;
    // Tests the TabFocus bit, which StrongFocus and WheelFocus include. A widget that takes focus
    // by click alone counts as taking none.
    return std::none_of(all.cbegin(), all.cend(),
                        [](QWidget *w) { return w->focusPolicy() & Qt::TabFocus; });
}

} // namespace

// Lets a Fault be stored in a test data column and fetched again. The macro has to stand outside
// every namespace, hence the full name.
Q_DECLARE_METATYPE(quillora::sim::Fault)

class TestDeviceSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once and init before each test and each data row. A slot ending
    // in _data supplies the rows for the slot of the same name.
    void initTestCase();
    void init();
    void wideLayoutShowsTheFramesLists();
    void compactFormListsEveryPlaylist();
    void offWifiSectionsSaySo();
    void frameWithoutPlaylists();
    void albumChoice_data();
    void albumChoice();
    void failedReloadKeepsTheLists_data();
    void failedReloadKeepsTheLists();
    void loadsSurviveTheirState();
};

void TestDeviceSections::initTestCase()
{
    test::initDeviceScreenTests(u"tst_device_sections"_s);
}

// Settings outlive a rig, so they are reset before each run to keep one test's stored choices out
// of the next.
void TestDeviceSections::init()
{
    test::resetSettings();
}

// Fills the frame with well-formed and odd entries before the page opens, checks the lists at
// rest, then starts a playlist and checks how its row changes.
void TestDeviceSections::wideLayoutShowsTheFramesLists()
{
    test::AppRig rig(QSize(1000, 760));
    sim::SimulatedFrame *frame = addFrame(rig);
    // Creates the album "Travel" along with its pictures, which is why the name appears among the
    // expected tabs. The playlist "Evening" below refers to the first picture.
    frame->rest().addSamplePictures(u"Travel"_s, 2);
    frame->rest().addAlbum(u"Family <2024>"_s);
    QJsonObject evening = playlist::create(u"Evening"_s);
    evening.insert(u"list"_s, QJsonArray{playlist::item(u"/gallerys/Travel/sample_01.jpg"_s, 60)});
    frame->rest().addPlaylist(playlist::create(u"Morning"_s));
    frame->rest().addPlaylist(evening);
    // Both malformed records are expected to keep their place in the list and show as "Unknown",
    // so two rows carry the same name.
    frame->rest().addPlaylist(QJsonObject{{u"type"_s, u"duration"_s}}); // no name
    frame->rest().addPlaylist(QJsonObject{{u"name"_s, 7}});             // not a text
    // The markup characters must reach the row as typed. A label that interpreted them would be a
    // different widget state from the plain text asked for on the tabs.
    frame->rest().addPlaylist(playlist::create(u"<b>Night</b>"_s));

    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    QVERIFY(page->isWideLayout());
    PlaylistSection *playlists = page->playlistsSlot();
    GallerySection *albums = page->albumsSlot();
    // The lists arrive asynchronously, so the first check of each section polls. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    QTRY_COMPARE(rowNames(playlists), (QStringList{u"Morning"_s, u"Evening"_s, u"Unknown"_s,
                                                   u"Unknown"_s, u"<b>Night</b>"_s}));
    QCOMPARE(playingRows(playlists), QStringList());
    QTRY_COMPARE(tabNames(albums), (QStringList{u"default"_s, u"Travel"_s, u"Family <2024>"_s}));
    QCOMPARE(selectedTabs(albums), QStringList{u"default"_s});
    for (QLabel *tab : albums->tabs())
        QCOMPARE(tab->textFormat(), Qt::PlainText);
    // The pictures come later: the body is an empty area, neither a spinner nor a text.
    QCOMPARE(albums->message(), QString());
    // "default" exists already, so the page has no reason to create it, and a single listing is
    // enough.
    QCOMPARE(requestCount(frame->rest(), "PUT", u"/gallery"_s), 0);
    QCOMPARE(requestCount(frame->rest(), "GET", u"/gallery/list"_s), 1);
    // Both sections are operated: the playlist rows and header buttons, the album tabs, header
    // buttons and grid take the focus.
    QVERIFY(!playlists->rows().isEmpty());
    for (QWidget *row : playlists->rows())
        QVERIFY(row->focusPolicy() & Qt::TabFocus);
    // Proves that at least one widget of the section can be reached by Tab; the next line names
    // the first tab as one of them.
    QVERIFY(!takesNoFocus(albums));
    QVERIFY(albums->tabs().first()->focusPolicy() & Qt::TabFocus);

    // The frame starts the playlist; the keep-alive brings its play state in.
    test::await(rig.devices().playPlaylist(u"Evening"_s, u"/gallerys/Travel/sample_01.jpg"_s));
    QTRY_COMPARE(playingRows(playlists), QStringList{u"Evening"_s});
    QVERIFY(playlists->isPlaylistPlaying(u"Evening"_s));
    // Row 1 is "Evening", the second playlist added. A playing row is told by its name's colour
    // and weight as well as by the dot.
    auto *name = playlists->rows().at(1)->findChild<QLabel *>(u"playlistName"_s);
    name->ensurePolished();
    QCOMPARE(name->palette().color(QPalette::WindowText), AppTheme::current().colors().primary);
    QCOMPARE(name->font().weight(), QFont::Medium);
}

// Seven playlists, "List 1" to "List 7", must all be listed in both layouts, and switching back
// and forth must lose none.
void TestDeviceSections::compactFormListsEveryPlaylist()
{
    test::AppRig rig(QSize(1000, 760));
    sim::SimulatedFrame *frame = addFrame(rig);
    QStringList names;
    for (int i = 1; i <= 7; ++i) {
        names.append(u"List %1"_s.arg(i));
        frame->rest().addPlaylist(playlist::create(names.last()));
    }
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    QTRY_COMPARE(rowNames(page->playlistsSlot()), names);

    // The width at which the layout changes lies between 700 and 1000. The switch may follow the
    // resize with a delay, so it is waited for.
    rig.app->window().resize(700, 900);
    QTRY_VERIFY(!page->isWideLayout());
    // Checked without waiting: the names must be present as soon as the layout has changed. The
    // section is asked from the page each time, so the test does not rely on both layouts using
    // the same widget.
    QCOMPARE(rowNames(page->playlistsSlot()), names); // as the wide form does
    QCOMPARE(tabNames(page->albumsSlot()), QStringList{u"default"_s});
    QVERIFY(page->playlistsSlot()->isVisibleTo(page));

    rig.app->window().resize(1000, 760);
    QTRY_VERIFY(page->isWideLayout());
    QCOMPARE(rowNames(page->playlistsSlot()), names);
}

void TestDeviceSections::offWifiSectionsSaySo()
{
    test::AppRig rig;
    sim::SimulatedFrame *frame = rig.addWholeFrame(frameMac, identity()); // never joins
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    const QString offWifi = u"Available once the frame is on WiFi"_s;
    // Only the first section is waited for; the albums must show the same text by then.
    QTRY_COMPARE(page->playlistsSlot()->message(), offWifi);
    QCOMPARE(page->albumsSlot()->message(), offWifi);
    QCOMPARE(tabNames(page->albumsSlot()), QStringList());
    // The keep-alive running must not change the text, so the message is checked again once it has
    // started. The request log then proves that nothing was sent to the frame over HTTP.
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeepAliveRunning(), 5000);
    QCOMPARE(page->playlistsSlot()->message(), offWifi);
    QCOMPARE(frame->rest().requests().size(), 0);
}

void TestDeviceSections::frameWithoutPlaylists()
{
    test::AppRig rig;
    sim::SimulatedFrame *frame = addFrame(rig);
    sim::Fault slow;
    // Holds the answer back long enough for the test to see the request arrive while the reply is
    // pending. Without the delay the spinner could be gone before it is checked.
    slow.delay = 300ms;
    frame->rest().setFault(u"/playlist/list"_s, slow);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    PlaylistSection *playlists = page->playlistsSlot();
    QTRY_COMPARE(requestCount(frame->rest(), "GET", u"/playlist/list"_s), 1);
    QVERIFY(playlists->isLoadingShown()); // a spinner while the frame answers
    QTRY_COMPARE(playlists->message(), u"No playlists"_s);
    QVERIFY(playlists->rows().isEmpty());
}

// Each row gives the albums on the frame, whether creating one is refused, and the expected tabs
// and selection. A newly made "default" comes last, as in "Travel", "default".
void TestDeviceSections::albumChoice_data()
{
    QTest::addColumn<QStringList>("albums");
    QTest::addColumn<bool>("createFails");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("selected");

    QTest::newRow("no albums: \"default\" is made")
        << QStringList() << false << QStringList{u"default"_s} << u"default"_s;
    QTest::newRow("\"default\" missing: made and selected")
        << QStringList{u"Travel"_s} << false << QStringList{u"Travel"_s, u"default"_s}
        << u"default"_s;
    QTest::newRow("\"default\" present, not first")
        << QStringList{u"Travel"_s, u"default"_s} << false << QStringList{u"Travel"_s, u"default"_s}
        << u"default"_s;
    QTest::newRow("creation fails: the first album")
        << QStringList{u"Travel"_s, u"Family"_s} << true << QStringList{u"Travel"_s, u"Family"_s}
        << u"Travel"_s;
    // The selection and the tabs part ways here: "default" stays selected although no tab exists
    // for it.
    QTest::newRow("creation fails, no albums: still \"default\"")
        << QStringList() << true << QStringList() << u"default"_s;
}

void TestDeviceSections::albumChoice()
{
    QFETCH(QStringList, albums);
    QFETCH(bool, createFails);
    QFETCH(QStringList, tabs);
    QFETCH(QString, selected);
    test::AppRig rig;
    sim::SimulatedFrame *frame = addFrame(rig);
    // The albums must be in place before the page opens, because its first listing decides whether
    // "default" has to be made.
    setAlbums(frame->rest(), albums);
    if (createFails) {
        sim::Fault refused;
        // Limits the refusal to the creation. Other methods on the same path, such as listing an
        // album's pictures, are not affected.
        refused.method = "PUT";
        refused.status = 500;
        frame->rest().setFault(u"/gallery"_s, refused);
    }
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    // The flag alone does not prove that a load has taken place, so the tabs are waited for as
    // well.
    QTRY_VERIFY(!page->albumsSession().isLoadingAlbums());
    QTRY_COMPARE(tabNames(page->albumsSlot()), tabs);
    QCOMPARE(page->albumsSession().selectedAlbum(), selected);
    QCOMPARE(selectedTabs(page->albumsSlot()),
             tabs.contains(selected) ? QStringList{selected} : QStringList());

    const bool hadDefault = albums.contains(u"default"_s);
    QCOMPARE(requestCount(frame->rest(), "PUT", u"/gallery"_s), hadDefault ? 0 : 1);
    // With "default" present one listing is enough. Otherwise the sequence is list, PUT, list
    // again, which makes two, and the second listing is expected even when the creation was
    // refused.
    QCOMPARE(requestCount(frame->rest(), "GET", u"/gallery/list"_s), hadDefault ? 1 : 2);
    if (!hadDefault) {
        // The album's pictures are listed on the same path afterwards: the creation is the PUT.
        QList<std::pair<QString, QString>> query;
        for (const auto &request : frame->rest().requests())
            if (request.method == "PUT" && request.path == u"/gallery"_s)
                query = request.query;
        QCOMPARE(query.size(), 1);
        QCOMPARE(query.first().first, u"name"_s);
        QCOMPARE(query.first().second, u"default"_s);
    }
    // Asks the frame itself. With "default" missing and the creation refused, both sides are
    // false.
    QCOMPARE(frame->rest().albumNames().contains(u"default"_s), hadDefault || !createFails);
    // Failures are the background's own: nothing is said.
    QCOMPARE(rig.messageBar().history(), QStringList());
    QCOMPARE(page->albumsSlot()->message(), QString());
}

void TestDeviceSections::failedReloadKeepsTheLists_data()
{
    QTest::addColumn<sim::Fault>("fault");
    sim::Fault fault;
    // The delay stays in every row, so that the test can observe the loading state before the
    // failure arrives.
    fault.delay = 200ms;
    fault.status = 500;
    QTest::newRow("error status") << fault;
    // Each row stores its own copy of the fault, and the same variable is then changed for the
    // next one. A field set for one row has to be undone before the next, or two failures would
    // mix.
    fault.status.reset();
    fault.malformedJson = true;
    QTest::newRow("malformed answer") << fault;
    fault.malformedJson = false;
    fault.drop = sim::Fault::Drop::BeforeAnswer;
    QTest::newRow("dropped connection") << fault;
    fault.drop = sim::Fault::Drop::None;
    fault.status = 200;
    // Valid JSON with a good status, so only the check of the content can reject it. The next row
    // goes one level up, with an object where the array should be.
    fault.body = "[1, \"two\", null]";
    QTest::newRow("entries that are not records") << fault;
    fault.body = "{\"name\": \"default\"}";
    QTest::newRow("an object for a list") << fault;
}

void TestDeviceSections::failedReloadKeepsTheLists()
{
    QFETCH(sim::Fault, fault);
    test::AppRig rig;
    sim::SimulatedFrame *frame = addFrame(rig);
    frame->rest().addAlbum(u"Travel"_s);
    frame->rest().addPlaylist(playlist::create(u"Morning"_s));
    frame->rest().addPlaylist(playlist::create(u"Evening"_s));
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    PlaylistSection *playlists = page->playlistsSlot();
    GallerySection *albums = page->albumsSlot();
    const QStringList rows{u"Morning"_s, u"Evening"_s};
    const QStringList tabs{u"default"_s, u"Travel"_s};
    QTRY_COMPARE(rowNames(playlists), rows);
    QTRY_COMPARE(tabNames(albums), tabs);
    // Kept for comparison at the end, so that messages from opening the page do not matter, only
    // new ones.
    const QStringList messages = rig.messageBar().history();

    // The faults are set after the first load has succeeded, so there are lists to keep when the
    // reload fails.
    frame->rest().setFault(u"/playlist/list"_s, fault);
    frame->rest().setFault(u"/gallery/list"_s, fault);
    startDetached(page->playlistsSession().loadPlaylists(), u"reload playlists"_s);
    startDetached(page->albumsSession().loadAlbums(), u"reload albums"_s);
    // Checked without waiting, which relies on each load entering its loading state before
    // startDetached() returns.
    QVERIFY(playlists->isLoadingShown());
    QVERIFY(albums->tabs().isEmpty()); // the tab row is empty while the list loads
    QTRY_VERIFY(!page->playlistsSession().isLoadingPlaylists());
    QTRY_VERIFY(!page->albumsSession().isLoadingAlbums());

    QCOMPARE(rowNames(playlists), rows);
    QCOMPARE(tabNames(albums), tabs);
    QCOMPARE(selectedTabs(albums), QStringList{u"default"_s});
    QCOMPARE(playlists->message(), QString());
    QCOMPARE(rig.messageBar().history(), messages);
    // A failed listing must not be taken for a frame without albums, which would lead to "default"
    // being created.
    QCOMPARE(requestCount(frame->rest(), "PUT", u"/gallery"_s), 0);
}

void TestDeviceSections::loadsSurviveTheirState()
{
    // No window or page here: the two sessions work directly on a device provider and a frame
    // simulator of their own.
    sim::FrameSimulator frame;
    QVERIFY(frame.start());
    DeviceProvider devices;
    // The sessions reach the simulator through the WiFi address of the connected device.
    devices.setConnectedDevice(DeviceModel(u"Hall"_s, u"x"_s, {.wifiIP = frame.address()}));
    sim::Fault slow;
    slow.delay = 200ms;
    frame.setFault(u"/playlist/list"_s, slow);
    frame.setFault(u"/gallery/list"_s, slow);
    // Held by pointer so that they can be destroyed in the middle of a load.
    auto playlists = std::make_unique<PlaylistsSession>(devices);
    auto albums = std::make_unique<AlbumsSession>(devices);
    int changes = 0;
    connect(playlists.get(), &PlaylistsSession::changed, this, [&changes] { ++changes; });
    connect(albums.get(), &AlbumsSession::changed, this, [&changes] { ++changes; });

    // A load asked for while one runs is dropped.
    for (int i = 0; i < 2; ++i) {
        startDetached(playlists->loadPlaylists(), u"playlists"_s);
        startDetached(albums->loadAlbums(), u"albums"_s);
    }
    QVERIFY(playlists->isLoadingPlaylists());
    QVERIFY(albums->isLoadingAlbums());
    // Each session was asked twice but reports one change, the start of its load. That makes 2
    // rather than 4, and the delayed answers have not added theirs yet.
    QCOMPARE(changes, 2);
    QTRY_COMPARE(test::requestCount(frame, u"/playlist/list"_s), 1);
    QTRY_COMPARE(test::requestCount(frame, u"/gallery/list"_s), 1);

    // The holders go while the frame is still answering: the answers find nobody.
    playlists.reset();
    albums.reset();
    // Runs the event loop for 400 ms, twice the delay of the answers, so they arrive after the
    // sessions are gone. A load that still used its session would fail here, and the counts show
    // that none sends a further request.
    QTest::qWait(400);
    QCOMPARE(test::requestCount(frame, u"/playlist/list"_s), 1);
    QCOMPARE(test::requestCount(frame, u"/gallery/list"_s), 1);
}

// The tests use widgets, so the main function has to create a full QApplication. The class is
// defined in a source file, so its generated code is included below.
QTEST_MAIN(TestDeviceSections)
#include "tst_device_sections.moc"
