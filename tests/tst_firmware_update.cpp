/*
 * Drives the firmware update dialog on the device screen with simulated mouse and keyboard input,
 * against a simulated frame and update server. Results are checked at both ends: message bar,
 * dialog widgets and route names in the application, received bytes and requests at the frame.
 * Most tests go through one scene: set the server's answer, open the screen, open the dialog, pick
 * a file, start the upload. An answer has to be set before the screen opens, and a fault before
 * the upload starts, because that is when they are used. The last test replaces the scene with the
 * demo fleet and follows an update through the frame's restart.
 */
#include "kit/markdown_view.h"
#include "models/firmware_image.h"
#include "screens/device/firmware_update_dialog.h"
#include "services/update_service.h"
#include "sim/demo_fleet.h"
#include "utils/async.h"
#include "utils/time_scale.h"

#include "device_screen.h"
#include "test_files.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr quint64 frameMac = 0xA4C1385E2F0B;

// Builds the update server's JSON body for one firmware version. Without a jump URL the key is
// still sent, with an empty string, and the dialog's link then leads to the default download page.
// The extra_logs text is Markdown, so a test can tell rendered text from raw text.
QByteArray firmwareAnswer(const QString &version, const QString &jumpUrl = {})
{
    return json::OrderedObject()
        .insert(u"success", true)
        .insert(u"latest", json::OrderedObject()
                               .insert(u"version", version)
                               .insert(u"update_info", u"Better colours."_s)
                               .insert(u"extra_logs", u"- *faster* refresh"_s)
                               .insert(u"jump_url", jumpUrl))
        .toJson();
}

/// Types the path into the file dialog's name field and presses Enter.
bool typePath(QFileDialog *files, const QString &path)
{
    // "fileNameEdit" is the object name Qt gives the name field in its own widget-based file
    // dialog. A native platform dialog has no such child, and the function then returns false.
    auto *name = files->findChild<QLineEdit *>(u"fileNameEdit"_s);
    if (!name)
        return false;
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    // The dialog hides only once it accepts the path, so still being visible after Enter means the
    // path was refused.
    return !files->isVisible();
}

/// A device screen on a frame that is on WiFi, with a firmware file at hand.
struct FirmwareScene
{
    // The frame joins WiFi before any screen is opened on it. The file holds 4096 bytes of 0x5a,
    // and tests compare this size and pattern with what the frame received.
    explicit FirmwareScene(const QString &frameVersion = u"1.2.3"_s)
    {
        sim::FrameIdentity id;
        id.name = u"Kitchen"_s;
        id.version = frameVersion;
        frame = rig.addWholeFrame(frameMac, id);
        frame->joinWifi(u"Home"_s);
        firmwarePath = files.filePath(u"fw.bin"_s);
        writeFirmware(QByteArray(4096, '\x5a'));
    }

    // Opens the connected device's screen and waits until the update server has counted two
    // requests. This shows that the requests arrived, not that their answers have been handled, so
    // badge checks after it still have to poll. The test is for exactly two, and a timeout gives
    // false.
    bool start()
    {
        page = test::openConnectedDevice(rig);
        return page && QTest::qWaitFor([&] { return rig.updates.requests().size() == 2; });
    }

    // Opening with WriteOnly truncates, so this replaces the file's whole content, and an empty
    // array leaves a file of zero bytes. It may be called after the dialog has selected the path:
    // the selection stays and only the content changes.
    void writeFirmware(const QByteArray &bytes)
    {
        QFile file(firmwarePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Clicks the Update button and returns the dialog that appears, or null if either wait times
    // out. It needs the page that start() sets.
    FirmwareUpdateDialog *open()
    {
        ActionButton *update = page->actionsPanel()->button(ActionsPanel::Action::Update);
        // Qt drops mouse clicks on a disabled widget, so clicking too early would open nothing and
        // the second wait would run out.
        if (!QTest::qWaitFor([&] { return update->isEnabled(); }))
            return nullptr;
        QTest::mouseClick(update, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return test::topDialog<FirmwareUpdateDialog>(page); }))
            return nullptr;
        return test::topDialog<FirmwareUpdateDialog>(page);
    }

    /// Picks the file in the file dialog, as a user would.
    bool chooseFile(FirmwareUpdateDialog *dialog, const QString &path)
    {
        QTest::mouseClick(dialog->selectFileButton(), Qt::LeftButton);
        QFileDialog *files = nullptr;
        // The lambda writes to the outer pointer, so once the wait succeeds it holds the visible
        // picker. The search starts at the main window, and a picker that exists but is hidden
        // does not count.
        if (!QTest::qWaitFor([&] {
                files = rig.app->window().findChild<QFileDialog *>(u"firmwareFileDialog"_s);
                return files && files->isVisible();
            }))
            return false;
        if (files->nameFilters() != QStringList{u"Firmware (*.bin)"_s})
            return false;
        // The order matters: the path is entered first, and only when the picker has closed is the
        // dialog asked whether it took over exactly that path.
        return typePath(files, path) && dialog->selectedFile() == path;
    }

    // Members are destroyed in reverse order, so the temporary directory and the firmware file in
    // it go before the rig and its application.
    test::AppRig rig;
    QTemporaryDir files;
    QString firmwarePath;
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *page = nullptr;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row.
class TestFirmwareUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void withoutUpdateInformation();
    void versionBox_data();
    void versionBox();
    void failedUpload_data();
    void failedUpload();
    void neverClosedFromOutside();
    void keyboardStartsAndEscapeCloses();
    void backIsRefusedWhileUpdating();
    void theDialogClosesWithItsScreen();
    void demoFrameTakesTheUpdateAndReboots();
};

void TestFirmwareUpdate::initTestCase()
{
    test::initDeviceScreenTests(u"tst_firmware_update"_s);
}

// Runs before each test and also before each row of a table, so the four rows of versionBox do not
// see one another's settings.
void TestFirmwareUpdate::init()
{
    test::resetSettings();
}

// With no update information (the server answers 404) there is no badge and no version box, yet a
// file chosen by hand can still be installed. The test then follows the update flag past the end
// of the upload.
void TestFirmwareUpdate::withoutUpdateInformation()
{
    FirmwareScene scene;
    scene.rig.updates.setAnswer(sim::UpdateInfoServer::Kind::Firmware, 404, "{}");
    QVERIFY(scene.start());
    FirmwareUpdateDialog *dialog = scene.open();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), u"Firmware Update"_s);
    QVERIFY(!dialog->versionBox());
    QVERIFY(!scene.page->actionsPanel()->button(ActionsPanel::Action::Update)->showBadge());
    QVERIFY(!dialog->startButton()->isEnabled());
    QVERIFY(dialog->cancelButton()->isEnabled());
    QCOMPARE(dialog->downloadLink()->text(), u"Get the latest firmware"_s);
    QCOMPARE(dialog->downloadLink()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(dialog->downloadLink(), Qt::LeftButton);
    // Comparing the whole list also proves that one click opened one page.
    QCOMPARE(scene.rig.openedUrls, QList<QUrl>{QUrl(UpdateService::firmwareDownloadPage())});
    QVERIFY(!scene.rig.messageBar().currentText().startsWith(u"Unable"_s));
    // Without a browser the link says so, and the dialog stays.
    scene.rig.browserOpens = false;
    QTest::mouseClick(dialog->downloadLink(), Qt::LeftButton);
    QCOMPARE(scene.rig.messageBar().currentText(), u"Unable to open the download page"_s);
    QVERIFY(dialog->isVisible());
    scene.rig.browserOpens = true;

    QVERIFY(scene.chooseFile(dialog, scene.firmwarePath));
    auto *selected = dialog->findChild<QLabel *>(u"firmwareSelectedFile"_s);
    QVERIFY(selected->isVisible());
    QCOMPARE(selected->text(), u"Selected: fw.bin"_s);
    QVERIFY(dialog->startButton()->isEnabled());

    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // Checked without waiting: the flag is already up when the click returns, before the upload
    // has had time to finish.
    QVERIFY(scene.rig.bluetooth().isOtaInProgress());
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Firmware update successful"_s);
    // No wait here either: by the time the success message shows, the dialog must already be
    // closed.
    QVERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    QCOMPARE(scene.frame->rest().lastFirmware(), QByteArray(4096, '\x5a'));

    // The flag holds for ten seconds after the upload (one at this test's time scale).
    QVERIFY(scene.rig.bluetooth().isOtaInProgress());
    // 400 ms is well inside the scaled hold of one second, so the flag must still be up. The 3000
    // ms limit below leaves room for a slow machine.
    QTest::qWait(400);
    QVERIFY(scene.rig.bluetooth().isOtaInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!scene.rig.bluetooth().isOtaInProgress(), 3000);
}

// The scene's frame runs 1.2.3, so 1.3.0 counts as newer and 1.2.3 does not. "box" is the expected
// state of both the badge and the version box, and an empty "opened" means that the link opens
// nothing.
void TestFirmwareUpdate::versionBox_data()
{
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("jumpUrl");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("opened");
    QTest::newRow("newer, the service's page")
        << u"1.3.0"_s << u"https://example.org/fw"_s << true << u"https://example.org/fw"_s;
    QTest::newRow("newer, default page")
        << u"1.3.0"_s << QString() << true << UpdateService::firmwareDownloadPage();
    QTest::newRow("not newer") << u"1.2.3"_s << QString() << false
                               << UpdateService::firmwareDownloadPage();
    // Only the link is affected: the version is newer, so the box still shows, but the click opens
    // neither this address nor the default page.
    QTest::newRow("a page that is no web address is not opened")
        << u"1.3.0"_s << u"smb://server/share"_s << true << QString();
}

void TestFirmwareUpdate::versionBox()
{
    QFETCH(QString, published);
    QFETCH(QString, jumpUrl);
    QFETCH(bool, box);
    QFETCH(QString, opened);
    FirmwareScene scene;
    scene.rig.updates.setAnswer(sim::UpdateInfoServer::Kind::Firmware, 200,
                                firmwareAnswer(published, jumpUrl));
    QVERIFY(scene.start());
    // Polled because start() returns once the requests are counted, which can be before the answer
    // has reached the badge.
    QTRY_COMPARE(scene.page->actionsPanel()->button(ActionsPanel::Action::Update)->showBadge(),
                 box);
    FirmwareUpdateDialog *dialog = scene.open();
    QVERIFY(dialog);
    QCOMPARE(bool(dialog->versionBox()), box);
    if (box) {
        // The texts can be fixed because every row that expects a box publishes 1.3.0.
        QCOMPARE(dialog->findChild<QLabel *>(u"firmwareVersions"_s)->text(),
                 u"v1.2.3 \u2192 v1.3.0"_s);
        QCOMPARE(dialog->findChild<QLabel *>(u"firmwareUpdateInfo"_s)->text(),
                 u"Better colours."_s);
        // The source is "- *faster* refresh". Plain text without the list dash and the asterisks
        // shows that it was rendered as Markdown.
        QCOMPARE(dialog->findChild<MarkdownView *>()->toPlainText(), u"faster refresh"_s);
    }
    QTest::mouseClick(dialog->downloadLink(), Qt::LeftButton);
    QCOMPARE(scene.rig.openedUrls, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
    QVERIFY(test::clickDialogButton(dialog, u"cancel"_s));
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
}

// "message" is only the beginning of the expected text. The row for an unreadable file needs that,
// as its message ends in a colon and a space, followed by a reason the test does not fix.
void TestFirmwareUpdate::failedUpload_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("the frame refuses it")
        << u"refused"_s << u"Update failed: Exception: Device returned failure"_s;
    QTest::newRow("the upload fails")
        << u"status 500"_s
        << u"Update failed: Exception: Unable to update firmware. Please try again later."_s;
    QTest::newRow("the answer is not JSON")
        << u"malformed"_s
        << u"Update failed: Exception: Unable to update firmware. Please try again later."_s;
    QTest::newRow("the file cannot be read")
        << u"file gone"_s << u"Update failed: Exception: Cannot read fw.bin: "_s;
    // Refused before anything is sent: no firmware image is empty or that large.
    QTest::newRow("an empty file")
        << u"empty"_s
        << u"Update failed: Exception: fw.bin is empty: it is not a firmware image."_s;
    QTest::newRow("a file over the limit")
        << u"too large"_s
        << u"Update failed: Exception: fw.bin is larger than 16 MiB: it is not a firmware image."_s;
    // The file's name is the user's text: a "%2" in it stays as it is.
    QTest::newRow("a file over the limit named fw%2.bin")
        << u"too large, fw%2.bin"_s
        << u"Update failed: Exception: fw%2.bin is larger than 16 MiB: it is not a firmware "
           u"image."_s;
}

// Each fault is brought in after the file has been chosen, so the selection succeeds and it is the
// start button that meets the failure. The exception is the file with a special name, which has to
// exist before it can be chosen.
void TestFirmwareUpdate::failedUpload()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    FirmwareScene scene;
    QVERIFY(scene.start());
    FirmwareUpdateDialog *dialog = scene.open();
    QVERIFY(dialog);
    // The comparisons are for the whole string, so "too large, fw%2.bin" does not match the plain
    // "too large" branch below. Its file is prepared here, and the chain of faults leaves it
    // alone.
    const bool placeholderName = failure == u"too large, fw%2.bin";
    if (placeholderName) {
        scene.firmwarePath = scene.files.filePath(u"fw%2.bin"_s);
        scene.writeFirmware(QByteArray(firmware_image::maxBytes + 1, '\x5a'));
    }
    QVERIFY(scene.chooseFile(dialog, scene.firmwarePath));
    // A refusal is an HTTP success whose body reports an error, unlike the status 500 row, where
    // the request itself fails. The file rows change or remove the file on disk instead and set no
    // fault on the frame.
    if (failure == u"refused")
        scene.frame->rest().setFault(u"/update"_s,
                                     {.status = 200, .body = "{\"status\":\"error\"}"});
    else if (failure == u"empty")
        scene.writeFirmware({});
    else if (failure == u"too large")
        scene.writeFirmware(QByteArray(firmware_image::maxBytes + 1, '\x5a'));
    else if (failure == u"status 500")
        scene.frame->rest().setFault(u"/update"_s, {.status = 500});
    else if (failure == u"malformed")
        scene.frame->rest().setFault(u"/update"_s, {.malformedJson = true});
    else if (failure == u"file gone")
        QVERIFY(QFile::remove(scene.firmwarePath));

    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QTRY_VERIFY(scene.rig.messageBar().currentText().startsWith(message));
    // The flag goes at once; the dialog stays, ready for another try.
    QVERIFY(!scene.rig.bluetooth().isOtaInProgress());
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isUpdating());
    QVERIFY(dialog->startButton()->isEnabled());
    QVERIFY(dialog->selectFileButton()->isEnabled());
    QVERIFY(dialog->cancelButton()->isEnabled());
    QVERIFY(!dialog->findChild<QWidget *>(u"firmwareProgress"_s)->isVisible());
    if (failure != u"malformed") // that frame took the file and only its answer was cut
        QVERIFY(scene.frame->rest().lastFirmware().isEmpty());
}

void TestFirmwareUpdate::neverClosedFromOutside()
{
    FirmwareScene scene;
    QVERIFY(scene.start());
    FirmwareUpdateDialog *dialog = scene.open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    // Gives a wrongly accepted click time to take effect; checking at once could pass while a
    // close was still pending.
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());

    // A slow frame: the dialog shows the upload running and stays responsive meanwhile.
    scene.frame->rest().setFault(u"/update"_s,
                                 {.delay = std::chrono::milliseconds(800), .count = 1});
    QVERIFY(scene.chooseFile(dialog, scene.firmwarePath));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->isUpdating());
    QVERIFY(dialog->findChild<QWidget *>(u"firmwareProgress"_s)->isVisible());
    QVERIFY(!dialog->startButton()->isEnabled());
    QVERIFY(!dialog->selectFileButton()->isEnabled());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    // The same outside click again, now with Escape, because while an upload runs Escape must not
    // act as "Cancel" either.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::qWait(100);
    QVERIFY(dialog->isVisible());
    QVERIFY(scene.page->isKeepAliveRunning());

    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Firmware update successful"_s);
    QVERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
}

void TestFirmwareUpdate::keyboardStartsAndEscapeCloses()
{
    FirmwareScene scene;
    QVERIFY(scene.start());
    // Qt reports a focus widget only while a window of the application is active, so the focus
    // check below depends on this.
    QVERIFY(QTest::qWaitForWindowActive(&scene.rig.app->window()));
    FirmwareUpdateDialog *dialog = scene.open();
    QVERIFY(dialog);
    // The keyboard starts on "Select File"; Escape is "Cancel" while nothing runs.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->selectFileButton());
    // Sent to the focused button and not to the dialog, as a real key press would be, so this also
    // covers the key's way up to the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    // Escape must close the dialog alone and not also leave the screen beneath it.
    QCOMPARE(scene.rig.navigator().currentRouteName(), u"/device"_s);

    // With a file chosen, Enter presses "Start Update", the default button.
    dialog = scene.open();
    QVERIFY(dialog);
    QVERIFY(scene.chooseFile(dialog, scene.firmwarePath));
    QTest::keyClick(dialog, Qt::Key_Return);
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Firmware update successful"_s);
    QCOMPARE(scene.frame->rest().lastFirmware().size(), 4096);
}

// The 20 second delay keeps the upload running throughout, and the test ends without waiting for
// it, so the scene is torn down in the middle of an update.
void TestFirmwareUpdate::backIsRefusedWhileUpdating()
{
    FirmwareScene scene;
    QVERIFY(scene.start());
    FirmwareUpdateDialog *dialog = scene.open();
    QVERIFY(dialog);
    // A frame that takes its time over the new firmware.
    scene.frame->rest().setFault(u"/update"_s, {.delay = std::chrono::seconds(20), .count = 1});
    QVERIFY(scene.chooseFile(dialog, scene.firmwarePath));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->isUpdating());

    // Alt+Left, the mouse's back button and the back arrow's action are all refused: the dialog
    // stays in charge, the screen stays, and the updating frame is not put to sleep.
    MainWindow &window = scene.rig.app->window();
    // Three separate ways to go back: a key sent to the window, a mouse button sent to the dialog,
    // and a direct request to the navigator. Blocking only one of them would not be enough.
    QTest::keyClick(&window, Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(dialog, Qt::BackButton, {}, QPoint(3, 3));
    scene.rig.navigator().maybePop();
    QTest::qWait(300);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->canDismiss());
    // The full route list shows that nothing was popped and nothing was pushed on top.
    QCOMPARE(scene.rig.navigator().routeNames(), (QStringList{u"/scan"_s, u"/device"_s}));
    QCOMPARE(test::requestCount(scene.frame->rest(), u"/sleep"_s), 0);
    QVERIFY(scene.page->isKeepAliveRunning());
}

void TestFirmwareUpdate::theDialogClosesWithItsScreen()
{
    FirmwareScene scene;
    QVERIFY(scene.start());
    // A QPointer turns null when its object is deleted, which lets the end of the test tell a
    // deleted dialog from one that is merely hidden.
    QPointer<FirmwareUpdateDialog> dialog = scene.open();
    QVERIFY(dialog);
    scene.frame->rest().setFault(u"/update"_s, {.delay = std::chrono::seconds(20), .count = 1});
    QVERIFY(scene.chooseFile(dialog, scene.firmwarePath));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->isUpdating());

    // The screen goes another way (the window returns to scanning): its dialog goes with it,
    // nothing is left over the discovery screen, and the frame is not told to sleep.
    startDetached(scene.rig.navigator().pushNamedAndRemoveAll(u"/scan"_s), u"back to scanning"_s);
    QTRY_COMPARE(scene.rig.navigator().routeNames(), QStringList{u"/scan"_s});
    // Searched from the main window and not from scene.page, because the page has left the route
    // stack and that pointer may no longer be valid.
    QVERIFY(OverlayDialog::openDialogs(&scene.rig.app->window()).isEmpty());
    QTRY_VERIFY(!dialog);
    QCOMPARE(test::requestCount(scene.frame->rest(), u"/sleep"_s), 0);
}

void TestFirmwareUpdate::demoFrameTakesTheUpdateAndReboots()
{
    test::AppRig rig;
    // The fleet works on the rig's air, so it is declared after the rig and destroyed before it.
    sim::DemoFleet fleet(*rig.air);
    // Published before the screen opens, so that the screen's first requests already find the
    // newer versions.
    sim::DemoFleet::publishUpdates(rig.updates, rig.app->environment().version);
    sim::SimulatedFrame &living = fleet.livingRoom();
    QTemporaryDir files;
    const QString path = files.filePath(u"panora-1.3.0.bin"_s);
    test::writeFile(path, QByteArray(64 * 1024, '\x17'));
    DevicePage *page = test::openConnectedDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    ActionButton *update = page->actionsPanel()->button(ActionsPanel::Action::Update);
    QTRY_VERIFY(update->showBadge());
    QTRY_VERIFY(page->hasAppUpdate()); // the demo publishes a newer desktop application too

    QTest::mouseClick(update, Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<FirmwareUpdateDialog>(page));
    auto *dialog = test::topDialog<FirmwareUpdateDialog>(page);
    QCOMPARE(dialog->findChild<QLabel *>(u"firmwareVersions"_s)->text(), u"v1.2.3 \u2192 v1.3.0"_s);
    QTest::mouseClick(dialog->selectFileButton(), Qt::LeftButton);
    QFileDialog *picker = nullptr;
    // The assignment inside the condition is repeated on each try, so the pointer is set when the
    // wait ends. The inner parentheses keep it a single expression for the macro.
    QTRY_VERIFY((picker = rig.app->window().findChild<QFileDialog *>(u"firmwareFileDialog"_s)));
    QVERIFY(typePath(picker, path));
    QCOMPARE(dialog->findChild<QLabel *>(u"firmwareSelectedFile"_s)->text(),
             u"Selected: panora-1.3.0.bin"_s);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);

    QTRY_COMPARE(rig.messageBar().currentText(), u"Firmware update successful"_s);
    QCOMPARE(living.rest().lastFirmware().size(), 64 * 1024);
    // The frame restarts: the link drops and is not made again by itself, neither while the
    // update flag holds nor after it has gone.
    QTRY_VERIFY(!rig.bluetooth().isConnected());
    QVERIFY(!rig.bluetooth().isReconnecting());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bluetooth().isOtaInProgress(), 3000);
    QTest::qWait(600); // well past the frame's reboot and a reconnection delay
    // Asks the simulated radio as well, so the result does not rest on the application's own view
    // of the link.
    QVERIFY(!rig.air->isConnected(living.ble().peripheralUuid()));
    // A count of zero also rules out an attempt that started and ended between the checks above.
    QCOMPARE(rig.bluetooth().reconnectAttempts(), 0);

    // The screen stays on the frame over WiFi: its new version arrives and the badge goes.
    QCOMPARE(rig.navigator().currentRouteName(), u"/device"_s);
    QTRY_COMPARE(rig.devices().connectedDevice()->firmwareVersion(), u"1.3.0"_s);
    // The same button object is used as before the update, so the badge must clear on the open
    // screen without it being opened again.
    QTRY_VERIFY(!update->showBadge());
}

// Supplies main() with an application object. The class with Q_OBJECT is defined in this .cpp, so
// its moc output has to be included after it.
QTEST_MAIN(TestFirmwareUpdate)
#include "tst_firmware_update.moc"
