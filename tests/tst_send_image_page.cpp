// The send-image screen driven as a user drives it, against a simulated frame on loopback: the
// file dialog, drops, the image editor, the album menu and its "Create New Album" dialog, the
// send with its failures and retries, and both layouts.

#include "app/routes.h"
#include "imaging/image_processor.h"
#include "kit/common_app_bar.h"
#include "kit/transfer_progress.h"
#include "kit/upload_box.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/editor/image_edit_page.h"
#include "screens/send/album_selector.h"
#include "screens/send/picture_preview.h"
#include "screens/send/send_image_page.h"
#include "session/albums_session.h"
#include "session/edit_session.h"
#include "session/send_image_session.h"
#include "utils/async.h"

#include "device_screen.h"
#include "screen_rig.h"
#include "task_helpers.h"
#include "test_files.h"
#include "test_pictures.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

// Goes to addWholeFrame when a scene starts from the device screen; the direct way never uses it.
constexpr quint64 frameMac = 0xA4C1385E2F21;

// Defaults to an 800 × 480 panel; layouts() passes 1200 × 1600 and unknownPanelSize() passes 0 ×
// 0. Several tests compare page titles and the device name with "Hallway", so a new name here must
// be changed there too.
sim::FrameIdentity identity(int width = 800, int height = 480)
{
    sim::FrameIdentity id;
    id.name = u"Hallway"_s;
    id.width = width;
    id.height = height;
    return id;
}

/// The JPEG files the optimizer has left behind.
QStringList leftTemporaryFiles()
{
    // Only regular files matching *.jpg are listed, so a leftover of another kind goes unseen. A
    // folder that does not exist gives an empty list as well, which the tests read as nothing left
    // behind.
    return QDir(ImageProcessor::temporaryFolder()).entryList({u"*.jpg"_s}, QDir::Files);
}

/// How a scene reaches the send-image screen: opened on a frame already connected, or from the
/// device screen after the Bluetooth bring-up (for what the device screen does with a send).
enum class Way { Direct, ThroughDeviceScreen };

/// The send-image screen of a frame on WiFi, with pictures at hand in a folder of the test's own.
struct SendScene
{
    // Members are initialised in the order they are declared, so screen must stay declared ahead
    // of rig, which is a reference into it. The last argument given to screen is true for the
    // direct way only.
    explicit SendScene(QSize window = {1100, 780}, const sim::FrameIdentity &id = identity(),
                       Way way = Way::Direct)
        : screen(window, id, true, way == Way::Direct)
        , rig(screen.rig)
    {
        // A non-null frame is what marks the device-screen way from here on: rest() and start()
        // test this pointer, not the Way. In the direct way it stays null and the simulator of
        // screen is used.
        if (way == Way::ThroughDeviceScreen) {
            frame = rig.addWholeFrame(frameMac, id);
            frame->joinWifi(u"Home"_s);
        }
    }

    // Lets a test add albums, set faults and read requests without knowing which way the scene was
    // opened.
    sim::FrameSimulator &rest() { return frame ? frame->rest() : *screen.rest; }

    /// The device screen, up and with its lists loaded.
    bool openDevice()
    {
        // The && keeps the waiting lambda from running on a null device. It waits for a non-empty
        // list as well as for loading to be over, since "not loading" could also hold before the
        // loading has begun.
        device = test::openConnectedDevice(rig);
        return device && QTest::qWaitFor([&] {
                   return !device->albumsSession().isLoadingAlbums() &&
                          !device->albumsSession().albums().isEmpty();
               });
    }

    /// The send screen once its album list has loaded: "Send Image" on the device screen, or
    /// the screen opened for a record as the device screen leaves it (the frame's panel read).
    bool openSendPage()
    {
        // The branch depends on device, not on frame, so a scene through the device screen must
        // run openDevice() first. albumList() calls the two separately in order to set a fault
        // between them.
        if (device) {
            // A click on a disabled button does nothing, so the test waits for the button to be
            // enabled before it clicks.
            QPushButton *sendImage = device->actionsPanel()->sendImageButton();
            if (!QTest::qWaitFor([&] { return sendImage->isEnabled(); }))
                return false;
            test::clickInView(sendImage);
            if (!QTest::qWaitFor([&] { return rig.page<SendImagePage>() != nullptr; }))
                return false;
            page = rig.page<SendImagePage>();
        } else {
            if (!test::await(rig.devices().getDeviceInfo(screen.rest->address())))
                return false;
            // The base screen has to be up before the route opens above it. If it does not come
            // up, or the page does not open, page is null and the scene fails to start.
            page = screen.showBase() ? screen.open<SendImagePage>(routes::sendImage) : nullptr;
            if (!page)
                return false;
        }
        // True says that loading has ended, not that it succeeded: the albumList() row with status
        // 500 passes here too and then looks for the error message.
        return QTest::qWaitFor([&] { return !page->session().isLoadingAlbums(); });
    }

    // The album list is read inside this call, so albums that it should hold must be added to
    // rest() beforehand, as pickEditChooseAndSend() does with "Travel". The first failing step
    // ends the start.
    bool start() { return (frame ? openDevice() : true) && openSendPage(); }

    /// A picture file of `size` in the test's folder.
    QString picture(const QString &name, QSize size = {400, 300})
    {
        // The bytes are PNG whatever extension the name has. The result of writeFile is what tests
        // type into the dialog and later compare with the session's file.
        return test::writeFile(
            files, name, test::encode(test::gradientPicture(size.width(), size.height()), "PNG"));
    }

    /// Clicks `trigger`, waits for the file dialog, checks its filter and types `path` into it.
    bool pickWithDialog(QAbstractButton *trigger, const QString &path)
    {
        // True means the dialog took the path and closed; it does not mean that the editor opened.
        // unknownPanelSize() gets true here and still stays on the send page.
        test::clickInView(trigger);
        QFileDialog *dialog = nullptr;
        // The dialog may not exist yet when the click returns, so it is looked up again at every
        // poll.
        if (!QTest::qWaitFor([&] {
                dialog = rig.app->window().findChild<QFileDialog *>(u"sendImageFileDialog"_s);
                return dialog && dialog->isVisible();
            }))
            return false;
        if (dialog->nameFilters() != QStringList{u"Images (*.jpg *.jpeg *.png *.gif *.webp)"_s})
            return false;
        // "fileNameEdit" is the name of the line edit in Qt's own file dialog. A native platform
        // dialog has no such child, and the pick would fail here.
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!name)
            return false;
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        // keyClick delivers the key before it returns, so the dialog must already be hidden at
        // this point and no wait is needed.
        return !dialog->isVisible();
    }

    /// The editor once it is the screen on show.
    ImageEditPage *editor()
    {
        if (!QTest::qWaitFor([&] { return rig.page<ImageEditPage>() != nullptr; }))
            return nullptr;
        return rig.page<ImageEditPage>();
    }

    /// "Done" in the editor, after `edit` changed what it likes; true once the preview shows
    /// the result.
    bool finishEditor(const std::function<void(EditSession &)> &edit = {})
    {
        // The changes of edit are made before done(), so they are part of the result the send page
        // receives. An empty function tests as false, and the editor is then finished with its
        // starting values.
        ImageEditPage *open = editor();
        if (!open)
            return false;
        if (edit)
            edit(open->session());
        open->done();
        // All three must hold together: the same page object is on top again, it has a file to
        // show, and the preview has appeared. Later steps can then use the preview's buttons at
        // once.
        return QTest::qWaitFor([&] {
            return rig.page<SendImagePage>() == page && page->session().shownFile().has_value() &&
                   page->preview()->isVisible();
        });
    }

    /// Picks `path` with the upload box and takes the editor's result.
    bool pickAndEdit(const QString &path, const std::function<void(EditSession &)> &edit = {})
    {
        // Works only while the upload box is showing. Once a picture is on show the box is hidden,
        // and another file has to be picked through the preview's replace button, as in
        // replaceThenCancel().
        return pickWithDialog(page->uploadBox(), path) && finishEditor(edit);
    }

    /// Opens the album menu with the keyboard or the mouse; the menu once it shows.
    QMenu *openAlbumMenu(bool keyboard = false)
    {
        // The keyboard way gives the field focus as Tab would and presses Return; the mouse way
        // clicks it.
        QAbstractButton *field = page->albumSelector()->field();
        if (keyboard) {
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            test::clickInView(field);
        }
        QMenu *menu = nullptr;
        // menu() is asked again at every poll because it can be null before the menu opens;
        // chooseFromMenu() relies on it being null again after a choice.
        if (!QTest::qWaitFor([&] {
                menu = page->albumSelector()->menu();
                return menu && menu->isVisible();
            }))
            return nullptr;
        return menu;
    }

    static QStringList entries(QMenu *menu)
    {
        // Separators become "--", so one list comparison covers the texts, their order and the
        // grouping.
        QStringList texts;
        for (QAction *action : menu->actions())
            texts.append(action->isSeparator() ? u"--"_s : action->text());
        return texts;
    }

    /// Chooses the menu entry that reads `text`.
    bool chooseFromMenu(const QString &text)
    {
        QMenu *menu = openAlbumMenu();
        if (!menu)
            return false;
        for (QAction *action : menu->actions()) {
            // The action's rectangle is in the menu's own coordinates, which is what mouseClick
            // expects. Waiting for menu() to turn null keeps the next openAlbumMenu() from finding
            // this menu again.
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return QTest::qWaitFor([&] { return page->albumSelector()->menu() == nullptr; });
            }
        }
        return false;
    }

    bool clickSend()
    {
        // True only says that the button was enabled and clicked. How the send ended has to be
        // read from lastMessage() or the session; in replaceThenCancel() the click succeeds and
        // nothing is uploaded.
        QPushButton *send = page->sendButton();
        if (!send->isEnabled())
            return false;
        test::clickInView(send);
        return true;
    }

    QString lastMessage()
    {
        // The history keeps old messages, so waiting for a text that is already the last one
        // passes at once. The retry tests are sound because the failure or cancel message before
        // the retry differs from the success message.
        const QStringList &shown = rig.messageBar().history();
        return shown.isEmpty() ? QString() : shown.last();
    }

    /// How many albums were asked to be created.
    int albumCreations()
    {
        // Each comparison is a bool added as 0 or 1. Only a PUT on exactly "/gallery" counts, so
        // requests that read the album list leave the number alone.
        int count = 0;
        for (const sim::ReceivedRequest &request : rest().requests())
            count += request.path == u"/gallery" && request.method == "PUT";
        return count;
    }

    // Must come before rig, which refers to a member of it.
    test::ScreenRig screen;
    test::AppRig &rig;
    // The folder and every picture in it are deleted when the scene goes out of scope.
    QTemporaryDir files;
    // This pointer and the two below are borrowed, never deleted here. device is null until
    // openDevice() and page until openSendPage(), so a test reads page only after the scene has
    // started.
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *device = nullptr;
    SendImagePage *page = nullptr;
};

/// Drags `paths` over the upload box, and drops them unless told otherwise.
void dragOnto(UploadBox *box, const QStringList &paths, bool drop = true)
{
    // The mime data lives on this stack frame while the events point to it. That works because
    // sendEvent handles each event before it returns; posted events would outlive the data.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at = box->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event goes ahead of the drop, as in a real drag. With drop false the box is left
    // in its dragging state, and the caller has to send the leave event.
    QApplication::sendEvent(box, &enter);
    if (!drop)
        return;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &dropped);
}

double boxRatio(SendImagePage *page)
{
    // The cast avoids integer division: 800 × 480 gives 1.667 where whole numbers would give 1.
    // The sides are whole pixels, so callers allow a margin: 480 × 288 is 1.667 and 480 × 289 is
    // 1.661.
    const QSize box = page->preview()->pictureBox()->size();
    return double(box.width()) / box.height();
}

} // namespace

class TestSendImagePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. initTestCase() runs once, init() and cleanup() run around
    // every test and every data row, and a slot ending in _data fills the rows for the test of the
    // same name.
    void initTestCase();
    void init();
    void cleanup();
    void aspectRatio_data();
    void aspectRatio();
    void pickEditChooseAndSend();
    void createAlbum_data();
    void createAlbum();
    void failedUploadKeepsEverythingForARetry();
    void replaceThenCancel();
    void drops_data();
    void drops();
    void albumList_data();
    void albumList();
    void unknownPanelSize();
    void layouts_data();
    void layouts();
    void withoutAFrame();
    void progressOverASlowLinkAndCancel();
};

void TestSendImagePage::initTestCase()
{
    test::initDeviceScreenTests(u"tst_send_image_page"_s);
}

void TestSendImagePage::init()
{
    // Runs ahead of each data row as well, so no row depends on the settings of the row before it.
    test::resetSettings();
}

// A test's scene is a local variable and is already destroyed here, so files left while the
// screens close down are noticed too. A mismatch fails the test that has just run.
void TestSendImagePage::cleanup()
{
    // Every picture the screens sent, or failed to send, has been cleared away.
    QCOMPARE(leftTemporaryFiles(), QStringList());
}

void TestSendImagePage::aspectRatio_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<double>("ratio");

    // Without a frame the ratio is 4:3 even though the orientation is portrait.
    QTest::newRow("no frame") << false << 0 << 0 << u"portrait"_s << 4.0 / 3.0;
    // Orientation decides which side is the width, not the order in which the panel reports its
    // sides: 1200 × 1600 and 1600 × 1200 both give 1200 / 1600 = 0.75 in portrait and 1600 / 1200
    // = 1.333 in landscape.
    QTest::newRow("1200x1600 portrait") << true << 1200 << 1600 << u"portrait"_s << 0.75;
    QTest::newRow("1200x1600 landscape") << true << 1200 << 1600 << u"landscape"_s << 4.0 / 3.0;
    QTest::newRow("1600x1200 portrait") << true << 1600 << 1200 << u"portrait"_s << 0.75;
    QTest::newRow("1600x1200 landscape") << true << 1600 << 1200 << u"landscape"_s << 4.0 / 3.0;
    // With one side 0 there is nothing to divide, so the expected values are fixed ones: 0.75 for
    // portrait and 4:3 for landscape.
    QTest::newRow("width unknown, portrait") << true << 0 << 1600 << u"portrait"_s << 0.75;
    QTest::newRow("height unknown, landscape") << true << 1200 << 0 << u"landscape"_s << 4.0 / 3.0;
    // Here 480 / 800 = 0.6, which differs from the fixed 0.75, so the row proves that the panel's
    // own sides are used for an unknown orientation.
    QTest::newRow("anything else is portrait") << true << 800 << 480 << u"upright"_s << 0.6;
}

void TestSendImagePage::aspectRatio()
{
    QFETCH(bool, connected);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, orientation);
    QFETCH(double, ratio);

    // Stays empty in the "no frame" row, which is a different case from a frame whose sides are 0.
    std::optional<DeviceModel> device;
    if (connected)
        device.emplace(u"Frame"_s, u"a"_s,
                       DeviceModel::Changes{.screenWidth = width, .screenHeight = height});
    DisplaySettings settings;
    settings.orientation = orientation;
    // QCOMPARE compares doubles with a small relative tolerance, so rounding in the quotient does
    // not matter.
    QCOMPARE(SendImageSession::deviceAspectRatio(device, settings), ratio);
}

void TestSendImagePage::pickEditChooseAndSend()
{
    // Goes through the device screen because the end of the test checks how that screen's album
    // grid follows the send.
    SendScene scene(QSize(1100, 780), identity(), Way::ThroughDeviceScreen);
    scene.rest().addAlbum(u"Travel"_s);
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    QCOMPARE(page->appBar()->title(), u"Send to Hallway"_s);
    QVERIFY(page->isWideLayout());
    QCOMPARE(page->session().albums(), (QStringList{u"default"_s, u"Travel"_s}));
    QCOMPARE(page->albumSelector()->fieldText(), u"Default Album"_s);
    // Nothing to send yet, and the button says so.
    QVERIFY(!page->sendButton()->isEnabled());
    QCOMPARE(page->sendButton()->text(), u"Send to Panora"_s);
    QCOMPARE(page->sendButton()->toolTip(), u"Please select an image to send first"_s);

    // Picked with the file dialog, framed in the editor as landscape on black margins and
    // mirrored.
    const QString photo = scene.picture(u"photo.png"_s);
    QVERIFY(scene.pickWithDialog(page->uploadBox(), photo));
    ImageEditPage *editor = scene.editor();
    QVERIFY(editor);
    QCOMPARE(editor->session().displaySettings(), DisplaySettings());
    QVERIFY(scene.finishEditor([](EditSession &edit) {
        edit.setOrientation(u"landscape"_s);
        edit.setFillMode(u"contain"_s);
        edit.setFillColor(u"#000000"_s);
        edit.flipHorizontal();
    }));
    // A reference to the page's own session, so every later check reads its current state,
    // including the reset after the send.
    const SendImageSession &session = page->session();
    QCOMPARE(session.shownFile(), std::optional<QString>(photo));
    QVERIFY(session.editOptions().horizontalFlip);
    QCOMPARE(session.displaySettings().fillColor, u"#000000"_s);
    QVERIFY(!page->uploadBox()->isVisible());
    PictureBox *box = page->preview()->pictureBox();
    QVERIFY(!box->isWhiteBackground());
    QVERIFY(!box->isCover());
    // The picture may arrive after the preview shows, so this check is retried.
    QTRY_VERIFY(!box->picture().isNull());
    // The box has the panel's proportions as it hangs: 800 × 480 in landscape.
    QVERIFY2(qAbs(boxRatio(page) - 800.0 / 480.0) < 0.02,
             qPrintable(QString::number(boxRatio(page))));
    QCOMPARE(page->preview()->editButton()->toolTip(), u"Edit"_s);
    QCOMPARE(page->preview()->replaceButton()->accessibleName(), u"Replace"_s);
    QCOMPARE(page->preview()->removeButton()->toolTip(), u"Remove"_s);

    QVERIFY(scene.chooseFromMenu(u"Travel"_s));
    QCOMPARE(session.selectedAlbum(), u"Travel"_s);
    QCOMPARE(page->albumSelector()->fieldText(), u"Travel"_s);

    // What the screen shows while the send runs, in order.
    QStringList seen;
    // Every change is turned into button text and step text, and repeats of the last pair are
    // dropped. The list is therefore the sequence of distinct states, whatever the number of
    // signals.
    QObject::connect(&page->session(), &SendImageSession::changed, page, [&] {
        const QString now = page->sendButton()->text() + u" / "_s + page->sendStepText();
        if (seen.isEmpty() || seen.last() != now)
            seen.append(now);
    });
    // Copied before the send, because a successful send empties editedBytes(), as the end of this
    // test checks.
    const QByteArray edited = *session.editedBytes();
    QVERIFY(scene.clickSend());
    QTRY_COMPARE(scene.lastMessage(), u"Image sent successfully"_s);
    // Compared without a wait, so the button must be back to its resting text by the time the
    // success message shows.
    QCOMPARE(seen, (QStringList{u"Sending... / "_s, u"Sending... / Optimizing..."_s,
                                u"Sending... / Uploading..."_s, u"Send to Panora / "_s}));

    // The frame has what the optimizer makes of the editor's picture, in the album, on show.
    const QList<sim::StoredPicture> stored = scene.rest().pictures(u"Travel"_s);
    QCOMPARE(stored.size(), 1);
    // After the thirteen digits the stored name carries the choices made in the editor: contain,
    // the fill colour without its "#", and L for landscape.
    QVERIFY2(
        QRegularExpression(u"^[0-9]{13}_CONTAIN000000_L\\.jpg$"_s).match(stored[0].name).hasMatch(),
        qPrintable(stored[0].name));
    // Built by hand from the editor's choices, since the session's settings are back to their
    // defaults after the send.
    DisplaySettings sent;
    sent.orientation = u"landscape"_s;
    sent.fillMode = u"contain"_s;
    sent.fillColor = u"#000000"_s;
    // Runs the optimizer again on the saved bytes for the 800 × 480 panel. The comparison is byte
    // for byte, so it needs the optimizer to give equal output for equal input.
    QCOMPARE(stored[0].bytes, ImageProcessor::optimizeImageNow(edited, 800, 480, sent).bytes);
    const sim::ReceivedRequest upload = scene.rest().lastRequest(u"/upload"_s);
    // The position counts: show_now has to be the second query item of the upload.
    QCOMPARE(upload.query.at(1), (std::pair(u"show_now"_s, u"1"_s)));
    QCOMPARE(scene.rest().currentImage(), u"/gallerys/Travel/"_s + stored[0].name);
    QVERIFY(scene.rest().protocolErrors().isEmpty());
    QCOMPARE(leftTemporaryFiles(), QStringList());

    // The device screen below reads the album sent to again and shows it: its grid holds the
    // new picture when the user goes back.
    const AlbumsSession &albums = scene.device->albumsSession();
    QTRY_COMPARE(albums.selectedAlbum(), u"Travel"_s);
    // Both conditions are awaited together, so a list that is still being read again is not taken
    // for the final one.
    QTRY_VERIFY(!albums.isLoadingImages() && albums.albumImages().size() == 1);
    QCOMPARE(albums.albumImages().first().name(), stored[0].name);

    // A sent picture is cleared away; the album stays for the next one.
    QVERIFY(page->uploadBox()->isVisible());
    QVERIFY(!page->preview()->isVisible());
    QVERIFY(!session.editedBytes());
    QCOMPARE(session.editOptions(), EditOptions());
    QCOMPARE(session.displaySettings(), DisplaySettings());
    QCOMPARE(session.selectedAlbum(), u"Travel"_s);
    QVERIFY(!page->sendButton()->isEnabled());
}

void TestSendImagePage::createAlbum_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter"); // else "Create", or "Cancel" when the name is empty
    QTest::addColumn<bool>("refused");
    // An empty message has a second meaning in the test: no album may be requested and no message
    // may appear.
    QTest::addColumn<QString>("message");

    // The spaces and the ampersand have to reach the frame's album list, the field and the menu
    // unchanged.
    QTest::newRow("Enter creates, name as typed")
        << u"Summer & Sea"_s << true << false << u"Album created successfully"_s;
    QTest::newRow("Create button")
        << u"Family"_s << false << false << u"Album created successfully"_s;
    QTest::newRow("refused by the frame")
        << u"Family"_s << false << true << u"Unable to create album"_s;
    QTest::newRow("nothing typed") << QString() << true << false << QString();
    QTest::newRow("cancelled") << QString() << false << false << QString();
}

void TestSendImagePage::createAlbum()
{
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(bool, refused);
    QFETCH(QString, message);

    SendScene scene;
    QVERIFY(scene.start());
    // Set once the page is up and limited to PUT, the method of an album creation.
    if (refused)
        scene.rest().setFault(u"/gallery"_s, {.method = "PUT", .status = 500});
    // Counted after the start, so messages shown while the page was loading do not disturb the
    // comparison.
    const qsizetype messagesBefore = scene.rig.messageBar().history().size();

    QMenu *menu = scene.openAlbumMenu(true);
    QVERIFY(menu);
    QCOMPARE(SendScene::entries(menu),
             (QStringList{u"Default Album"_s, u"--"_s, u"Create New Album"_s}));
    // The keyboard starts on the chosen album; Down and Enter reach "Create New Album".
    QVERIFY(menu->activeAction()->isChecked());
    // One press is enough because a menu's keyboard navigation skips the separator between the two
    // entries.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction()->text(), u"Create New Album"_s);
    QTest::keyClick(menu, Qt::Key_Return);

    CreateAlbumDialog *dialog = nullptr;
    // The assignment is meant: QTRY_VERIFY evaluates the expression again until the dialog exists,
    // and dialog then holds it.
    QTRY_VERIFY((dialog = test::topDialog<CreateAlbumDialog>(scene.page)));
    QCOMPARE(dialog->title(), u"Create New Album"_s);
    QCOMPARE(dialog->nameField()->placeholderText(), u"Enter album name"_s);
    // keyClicks sends its keys straight to the field, so typing would work without focus. That the
    // dialog gives focus by itself needs this separate check.
    QTRY_VERIFY(dialog->nameField()->hasFocus());
    QTest::keyClicks(dialog->nameField(), typed);
    if (pressEnter)
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    else
        QVERIFY(test::clickDialogButton(dialog, typed.isEmpty() ? u"cancel"_s : u"create"_s));
    QTRY_VERIFY(!test::topDialog<CreateAlbumDialog>(scene.page));

    const SendImageSession &session = scene.page->session();
    if (message.isEmpty()) {
        // Something that must not happen cannot be polled for, so an unwanted request or message
        // gets 100 ms to turn up.
        QTest::qWait(100);
        QCOMPARE(scene.albumCreations(), 0);
        QCOMPARE(scene.rig.messageBar().history().size(), messagesBefore);
        return;
    }
    QTRY_COMPARE(scene.lastMessage(), message);
    // A refusal leaves the list and the choice as they were: the typed name is not added on the
    // screen's side alone.
    if (refused) {
        QCOMPARE(session.selectedAlbum(), u"default"_s);
        QCOMPARE(session.albums(), QStringList{u"default"_s});
        return;
    }
    QVERIFY(scene.rest().albumNames().contains(typed));
    QCOMPARE(session.albums(), (QStringList{u"default"_s, typed}));
    QCOMPARE(session.selectedAlbum(), typed);
    QCOMPARE(scene.page->albumSelector()->fieldText(), typed);
    menu = scene.openAlbumMenu();
    QVERIFY(menu);
    QCOMPARE(SendScene::entries(menu),
             (QStringList{u"Default Album"_s, typed, u"--"_s, u"Create New Album"_s}));
    // The chosen album is marked: checked for screen readers, bold for the eye.
    QAction *chosen = menu->actions().at(1);
    QVERIFY(chosen->isChecked());
    QVERIFY(chosen->font().bold());
    QVERIFY(!menu->actions().at(0)->isChecked());
    QCOMPARE(menu->actionGeometry(chosen).height(), AlbumSelector::entryHeight);
    menu->close();
}

void TestSendImagePage::failedUploadKeepsEverythingForARetry()
{
    SendScene scene;
    scene.rest().addAlbum(u"Travel"_s);
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    QVERIFY(scene.pickAndEdit(scene.picture(u"photo.png"_s),
                              [](EditSession &edit) { edit.rotateBy(90); }));
    QVERIFY(scene.chooseFromMenu(u"Travel"_s));
    const SendImageSession &session = page->session();
    // The bytes and the edits are copied, not referenced, so that the state after the failure can
    // be compared with the state before it.
    const QByteArray edited = *session.editedBytes();
    const EditOptions edits = session.editOptions();
    QCOMPARE(edits.rotation, 90.0);

    // A count of 1 makes the fault hit the first upload only, so the retry below meets a frame
    // that works.
    scene.rest().setFault(u"/upload"_s, {.status = 507, .body = "card full", .count = 1});
    QVERIFY(scene.clickSend());
    // The frame's own words, without the "Exception: " of the error's text form.
    QTRY_COMPARE(scene.lastMessage(), u"Bad response: card full"_s);
    // The message may show before the send has fully ended, so the end is awaited before the state
    // is checked.
    QTRY_VERIFY(!session.isSending());
    QVERIFY(scene.rest().pictures(u"Travel"_s).isEmpty());
    QCOMPARE(leftTemporaryFiles(), QStringList());
    QVERIFY(page->preview()->isVisible());
    QCOMPARE(*session.editedBytes(), edited);
    QCOMPARE(session.editOptions(), edits);
    QCOMPARE(session.selectedAlbum(), u"Travel"_s);
    QVERIFY(page->sendButton()->isEnabled());
    QCOMPARE(page->sendButton()->text(), u"Send to Panora"_s);
    QCOMPARE(page->sendStepText(), QString());

    // The retry goes through.
    QVERIFY(scene.clickSend());
    QTRY_COMPARE(scene.lastMessage(), u"Image sent successfully"_s);
    QCOMPARE(scene.rest().pictures(u"Travel"_s).size(), 1);
}

void TestSendImagePage::replaceThenCancel()
{
    SendScene scene;
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    QVERIFY(scene.pickAndEdit(scene.picture(u"first.png"_s),
                              [](EditSession &edit) { edit.flipVertical(); }));

    // "Replace" picks another file; the editor starts from the edits of the picture before.
    const QString second = scene.picture(u"second.png"_s, QSize(300, 400));
    QVERIFY(scene.pickWithDialog(page->preview()->replaceButton(), second));
    ImageEditPage *editor = scene.editor();
    QVERIFY(editor);
    QVERIFY(editor->session().verticalFlip());
    // Cancelled: the upload box shows, and the earlier picture is not sent by mistake.
    scene.rig.navigator().pop();
    QTRY_COMPARE(scene.rig.page<SendImagePage>(), page);
    QTRY_VERIFY(page->uploadBox()->isVisible());
    QVERIFY(!page->preview()->isVisible());
    QCOMPARE(page->session().pickedFile(), std::optional<QString>(second));
    // A picked file is enough to enable the button. With no result from the editor, the click ends
    // in the message and no upload.
    QVERIFY(page->sendButton()->isEnabled());
    QVERIFY(scene.clickSend());
    QTRY_COMPARE(scene.lastMessage(), u"Please select an image to send first"_s);
    QCOMPARE(test::requestCount(scene.rest(), u"/upload"_s), 0);

    // "Remove" forgets the picture and its edits.
    QVERIFY(scene.pickWithDialog(page->uploadBox(), second));
    QVERIFY(scene.finishEditor());
    test::clickInView(page->preview()->removeButton());
    QTRY_VERIFY(page->uploadBox()->isVisible());
    QCOMPARE(page->session().editOptions(), EditOptions());
    QVERIFY(!page->session().pickedFile());
    QVERIFY(!page->sendButton()->isEnabled());
}

void TestSendImagePage::drops_data()
{
    QTest::addColumn<QStringList>("names"); // files in the test's folder, in drop order
    QTest::addColumn<bool>("accepted");

    // The last extension decides, in either case of letters, so photo.jpg.txt is refused. With
    // several files the first one decides for all, and a picture further back does not help.
    QTest::newRow("upper-case extension") << QStringList{u"PHOTO.JPG"_s} << true;
    QTest::newRow("tiff") << QStringList{u"photo.tiff"_s} << false;
    QTest::newRow("picture name, other extension") << QStringList{u"photo.jpg.txt"_s} << false;
    QTest::newRow("several, a picture first")
        << QStringList{u"first.jpeg"_s, u"notes.txt"_s} << true;
    QTest::newRow("several, a picture second")
        << QStringList{u"notes.txt"_s, u"second.png"_s} << false;
}

void TestSendImagePage::drops()
{
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);

    SendScene scene;
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    QStringList paths;
    for (const QString &name : names) {
        // Only chooses what to write into the file, picture bytes or plain text. Whether the drop
        // should succeed comes from the accepted column.
        const bool picture = SendImageSession::isImageFileName(name);
        paths.append(picture ? test::writeFile(scene.files, name,
                                               test::encode(test::gradientPicture(64, 48), "JPEG"))
                             : test::writeFile(scene.files, name, "text"));
    }

    // Hovering files tint the box; leaving takes the tint away.
    UploadBox *box = page->uploadBox();
    // Runs for every row, before accepted is looked at: the box is tinted while files hover even
    // if the drop will be refused.
    dragOnto(box, paths, false);
    QVERIFY(box->isDragging());
    QCOMPARE(box->title(), u"Release to add"_s);
    QDragLeaveEvent leave;
    QApplication::sendEvent(box, &leave);
    QVERIFY(!box->isDragging());
    QCOMPARE(box->title(), u"Add Image"_s);

    dragOnto(box, paths);
    QVERIFY(!box->isDragging());
    if (!accepted) {
        QTRY_COMPARE(scene.lastMessage(), u"Please select an image file"_s);
        // Gives an editor that opens by mistake time to appear before the page is checked.
        QTest::qWait(100);
        QCOMPARE(scene.rig.page<SendImagePage>(), page);
        QVERIFY(!page->session().pickedFile());
        return;
    }
    // Only the first file counts.
    ImageEditPage *editor = scene.editor();
    QVERIFY(editor);
    QCOMPARE(page->session().pickedFile(), std::optional<QString>(paths.first()));
    QVERIFY(scene.finishEditor());
    QCOMPARE(page->session().shownFile(), std::optional<QString>(paths.first()));
}

void TestSendImagePage::albumList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("albums");
    QTest::addColumn<QString>("message");

    // A missing default album is put in front of the frame's list; one that is present keeps its
    // place. If the list cannot be read, default is the only album and a message says so.
    QTest::newRow("frame lists no default")
        << 200 << QByteArray("[{\"name\":\"Travel\"},{\"name\":\"Family\"}]")
        << QStringList{u"default"_s, u"Travel"_s, u"Family"_s} << QString();
    QTest::newRow("default in the middle")
        << 200 << QByteArray("[{\"name\":\"Travel\"},{\"name\":\"default\"}]")
        << QStringList{u"Travel"_s, u"default"_s} << QString();
    QTest::newRow("list cannot be read") << 500 << QByteArray("oops") << QStringList{u"default"_s}
                                         << u"Unable to load album list, using default album"_s;
}

void TestSendImagePage::albumList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, albums);
    QFETCH(QString, message);

    SendScene scene(QSize(1100, 780), identity(), Way::ThroughDeviceScreen);
    QVERIFY(scene.openDevice());
    // Set only after openDevice(), which waits for a non-empty album list and would otherwise meet
    // the altered answer itself. The send page's own reading then gets this status and body.
    scene.rest().setFault(u"/gallery/list"_s, {.status = status, .body = body});
    QVERIFY(scene.openSendPage());
    QCOMPARE(scene.page->session().albums(), albums);
    if (!message.isEmpty())
        QTRY_COMPARE(scene.lastMessage(), message);
    QMenu *menu = scene.openAlbumMenu();
    QVERIFY(menu);
    // The session keeps the name default, while the menu shows it as "Default Album"; the expected
    // texts are translated in the same way.
    QStringList shown;
    for (const QString &album : albums)
        shown.append(album == u"default" ? u"Default Album"_s : album);
    QCOMPARE(SendScene::entries(menu), (shown + QStringList{u"--"_s, u"Create New Album"_s}));
    menu->close();
}

void TestSendImagePage::unknownPanelSize()
{
    SendScene scene(QSize(1100, 780), identity(0, 0));
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    // With both sides 0 the fixed portrait value applies, not the 4:3 used when there is no frame.
    QCOMPARE(page->deviceAspectRatio(), 0.75);
    // The file dialog opens, but nothing can be framed for a panel of unknown size.
    QVERIFY(scene.pickWithDialog(page->uploadBox(), scene.picture(u"photo.png"_s)));
    // The editor must not open, so the test waits a while and then checks that the send page is
    // still on top.
    QTest::qWait(300);
    QCOMPARE(scene.rig.page<SendImagePage>(), page);
    QVERIFY(page->uploadBox()->isVisible());
    QVERIFY(!page->sendButton()->isEnabled());
    QCOMPARE(page->sendButton()->toolTip(), u"The frame has not reported its screen size"_s);
    QCOMPARE(page->sendButton()->accessibleDescription(), page->sendButton()->toolTip());
}

void TestSendImagePage::layouts_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("wide");
    // The third window is both narrow and short, so the column may need a scroll bar, which takes
    // width from the upload box.
    QTest::newRow("wide") << QSize(1100, 780) << true;
    QTest::newRow("narrow") << QSize(700, 900) << false;
    QTest::newRow("narrow and short") << QSize(640, 480) << false;
}

void TestSendImagePage::layouts()
{
    QFETCH(QSize, window);
    QFETCH(bool, wide);

    SendScene scene(window, identity(1200, 1600));
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    QCOMPARE(page->isWideLayout(), wide);
    // Reading the text as a property works on a plain QWidget, so the test needs only the object
    // name and not the label's class.
    QCOMPARE(page->findChild<QWidget *>(u"deviceInfoName"_s)->property("text").toString(),
             u"Hallway"_s);
    QCOMPARE(page->findChild<QWidget *>(u"deviceInfoLine"_s)->property("text").toString(),
             u"1200\u00d71600 \u2022 QB-S3"_s);
    UploadBox *box = page->uploadBox();
    if (wide) {
        QCOMPARE(box->size(), QSize(500, 400));
        QCOMPARE(page->findChild<QWidget *>(u"sendSidePanel"_s)->width(),
                 SendImagePage::sidePanelWidth);
    } else {
        QCOMPARE(box->height(), 280);
        // The column's width, less a scroll bar where the window is too short.
        const auto *column = page->findChild<QScrollArea *>(u"pictureColumn"_s);
        QCOMPARE(box->width(), column->viewport()->width() - 40);
        QVERIFY(page->findChild<QWidget *>(u"sendBottomSection"_s)->isVisible());
    }
    QCOMPARE(page->sendButton()->height(), 52);

    QVERIFY(scene.pickAndEdit(scene.picture(u"photo.png"_s)));
    // Portrait on a 1200 × 1600 panel: three wide for four high, within the layout's limits.
    QTRY_VERIFY2(qAbs(boxRatio(page) - 0.75) < 0.01, qPrintable(QString::number(boxRatio(page))));
    const QSize picture = page->preview()->pictureBox()->size();
    // The wide layout is limited by the card's width, the narrow one by the picture's height: at
    // the upper limit of 400 the picture is 300 wide, which is again 0.75.
    if (wide) {
        QVERIFY(page->preview()->width() <= 480);
    } else {
        QVERIFY2(picture.height() >= 200 && picture.height() <= 400,
                 qPrintable(QString::number(picture.height())));
    }
    // In the wide layout the whole card is in view beside the panel.
    if (wide) {
        // The card's corner is mapped into the page's coordinates, because contains() compares
        // plain numbers and both rectangles need the same origin.
        const QRect card(page->preview()->mapTo(page, QPoint(0, 0)), page->preview()->size());
        QVERIFY(page->rect().contains(card));
    }

    // The layout follows the window.
    scene.rig.app->window().resize(wide ? QSize(700, 900) : QSize(1100, 780));
    QTRY_COMPARE(page->isWideLayout(), !wide);
    QTRY_VERIFY(qAbs(boxRatio(page) - 0.75) < 0.01);
    QVERIFY(page->preview()->isVisible());
}

void TestSendImagePage::withoutAFrame()
{
    // Uses the app rig directly, because a SendScene always brings a frame with it.
    test::AppRig rig;
    rig.start();
    // The push is started without waiting for its result; the next line waits for the page itself.
    startDetached(rig.navigator().pushNamed(routes::sendImage), routes::sendImage);
    QTRY_VERIFY(rig.page<SendImagePage>());
    SendImagePage *page = rig.page<SendImagePage>();
    QCOMPARE(page->appBar()->title(), u"Send Image"_s);
    QWidget *text = page->findChild<QWidget *>(u"noDeviceText"_s);
    QVERIFY(text->isVisible());
    QCOMPARE(text->property("text").toString(), u"Device not connected"_s);
    QCOMPARE(page->deviceAspectRatio(), 4.0 / 3.0);
}

void TestSendImagePage::progressOverASlowLinkAndCancel()
{
    // The smallest window the screens are made for; the frame behind slow WiFi.
    SendScene scene(QSize(600, 500));
    scene.rest().setLinkProfile({});
    QVERIFY(scene.start());
    SendImagePage *page = scene.page;
    // Random red and blue values compress badly, so the upload is large enough to be watched on
    // its way. Green keeps the gradient, and the fixed seed gives the same picture in every run.
    QImage grain = test::gradientPicture(800, 480);
    QRandomGenerator random(7);
    for (int y = 0; y < grain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x)
            line[x] = qRgb(int(random.bounded(256)), qGreen(line[x]), int(random.bounded(256)));
    }
    const QString photo = test::writeFile(scene.files, u"grain.png"_s, test::encode(grain, "PNG"));
    QVERIFY(scene.pickAndEdit(photo));
    TransferProgress *progress = page->sendProgress();
    QVERIFY(!progress->isVisible());
    // Slowed only now, so that starting the scene and picking the picture do not take long. The
    // rate has to stay low enough for the checks below to find the upload unfinished.
    scene.rest().setLinkProfile({.upRate = 10 * 1000, .downRate = 10 * 1000});

    QVERIFY(scene.clickSend());
    // Waits for more than 0 % as well as for visibility, so the text and the values below are read
    // during the upload itself.
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->percent() > 0, 60000);
    QVERIFY(progress->percent() < 100);
    QVERIFY2(progress->text().contains(u"taken by the frame"_s), qPrintable(progress->text()));
    QCOMPARE(page->sendStepText(), u"Uploading..."_s);
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(progress->bar());
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), u"Sending progress"_s);
    // No events run between the two readings, so they must agree exactly.
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), progress->percent());
    // Within the window, at 600 × 500 too.
    QVERIFY(page->rect().contains(progress->mapTo(page, progress->rect().bottomRight())));

    // Cancel ends the send; the picture, its edits and the album stay for another try.
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(scene.lastMessage(), u"Sending cancelled"_s, 20000);
    QTRY_VERIFY(!page->session().isSending());
    QVERIFY(!progress->isVisible());
    QCOMPARE(leftTemporaryFiles(), QStringList());
    QVERIFY(page->preview()->isVisible());
    QVERIFY(page->sendButton()->isEnabled());

    // Again, faster, to the end: the bar rises to 100 %.
    scene.rest().setLinkProfile({.upRate = 100 * 1000, .downRate = 100 * 1000});
    QList<int> values;
    // Connected after the cancelled send, so only the values of the second send are recorded.
    QObject::connect(progress->bar(), &QProgressBar::valueChanged, page,
                     [&values](int value) { values.append(value); });
    QVERIFY(scene.clickSend());
    QTRY_COMPARE_WITH_TIMEOUT(scene.lastMessage(), u"Image sent successfully"_s, 60000);
    QVERIFY(values.contains(100));
    // It only rises while the send runs (it is set back to 0 once it has ended).
    while (!values.isEmpty() && values.last() == 0)
        values.removeLast();
    // With the closing zeros removed, 12, 57, 100, 0 becomes 12, 57, 100 and passes, while 12, 57,
    // 40 would fail. Equal neighbours are allowed.
    QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
}

// Supplies main() and the application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestSendImagePage)
#include "tst_send_image_page.moc"
