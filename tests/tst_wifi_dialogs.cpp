/*
 * Drives WiFi setup on the device screen by mouse and keyboard against simulated frames, and
 * checks both what the user sees and the exact commands that reach the frame. WifiScene sets up
 * the usual start, a frame without a network whose greeting opens the network list; from there a
 * test goes on to the password dialog and the message bar. A constructor cannot fail a test, so
 * tests check the scene's ready flag before they go on. Scans, greetings and closing dialogs run
 * through the event loop, which is why states are polled with QTRY macros rather than compared
 * once.
 */
#include "kit/progress_ring.h"
#include "screens/device/device_card.h"
#include "screens/device/wifi_dialogs.h"
#include "screens/playlists/playlist_section.h"
#include "sim/demo_fleet.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/diagnostic_report.h"
#include "utils/time_scale.h"

#include "device_screen.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using namespace quillora;
using Network = sim::SimulatedBleFrame::Network;

namespace {

constexpr quint64 frameMac = 0xA4C1385E2F07;

sim::FrameIdentity identity()
{
    // Only the name differs from a default identity.
    sim::FrameIdentity id;
    id.name = u"Attic"_s;
    return id;
}

/// The "connWiFi" commands the frame received, as JSON text without the line end.
QList<QByteArray> wifiCommands(sim::SimulatedBleFrame &ble)
{
    QList<QByteArray> result;
    // A command may be split over several writes, so the bytes are joined until a line end
    // appears. The writes {"cmd":"conn and WiFi"} plus line end give one line; a last line without
    // its end is left out.
    QByteArray pending;
    for (const QByteArray &write : ble.commandWrites()) {
        pending += write;
        qsizetype end;
        // One write can also complete several lines, hence a loop. Removing end + 2 bytes takes
        // the line end along, so the next line starts clean.
        while ((end = pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 2);
            // The quotes belong to the search, so the word must stand as a complete JSON string.
            if (line.contains("\"connWiFi\""))
                result.append(line);
        }
    }
    return result;
}

// Finds a row by its "ssid" property and skips rows that are not visible, which includes those of
// a hidden list. Returns nullptr while the network has not been reported yet, so callers poll for
// the row before clicking it.
QWidget *networkRow(WifiNetworkListDialog *list, const QString &ssid)
{
    for (QWidget *row : list->findChildren<QWidget *>(u"wifiNetworkRow"_s))
        if (row->isVisible() && row->property("ssid").toString() == ssid)
            return row;
    return nullptr;
}

/// Opens the device screen of a frame without a network and waits for the list that opens by
/// itself.
struct WifiScene
{
    // With the default of two networks per message, three networks take two messages, so a list
    // that is open need not be complete yet.
    explicit WifiScene(QList<Network> networks, int perMessage = 2, QSize windowSize = {1000, 760})
        : rig(windowSize)
    {
        // The frame gets its networks before the rig starts, because the first scan begins by
        // itself once the device screen is open.
        frame = rig.addWholeFrame(frameMac, identity());
        frame->ble().setVisibleNetworks(std::move(networks));
        frame->ble().setNetworksPerScanMessage(perMessage);
        rig.start();
        // Without a page the constructor stops here: ready stays false, and list() and
        // credentials() return nullptr instead of searching.
        page = test::openDevice(rig);
        if (!page)
            return;
        // Let the bringing-up end too: each of its greetings without a network would open the
        // list again once it has closed.
        ready = QTest::qWaitFor([&] { return list() != nullptr; }, 5000) &&
                QTest::qWaitFor([&] { return page->isKeepAliveRunning(); }, 5000);
        // A fixed extra wait, so that events still queued from the bringing-up are handled before
        // the test acts.
        QTest::qWait(100);
    }

    // Searches anew on each call, because a dialog that closes and opens again is another object.
    // Gives nullptr when no such dialog is open.
    WifiNetworkListDialog *list() const
    {
        return page ? test::topDialog<WifiNetworkListDialog>(page) : nullptr;
    }
    WifiPasswordDialog *credentials() const
    {
        return page ? test::topDialog<WifiPasswordDialog>(page) : nullptr;
    }

    // Declared first because the constructor builds the other members from it. The frame and the
    // page are plain pointers that the scene does not delete.
    test::AppRig rig;
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *page = nullptr;
    // True only once the list has been seen and the keep-alive runs.
    bool ready = false;
};

} // namespace

class TestWifiDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void signalClasses_data();
    void signalClasses();
    void listShowsSignalClasses();
    void networksMergeWhileTheListIsOpen();
    void noSecondAutomaticList();
    void emptyPasswordIsRefused();
    void manualNameIsSentAsTyped();
    void sendingFails();
    void linkCannotBeMade();
    void setupFromAFrameWithoutWifi();
    void backClosesTheListThenLeaves();
    void listSettlesAndScrollsInAShortWindow_data();
    void listSettlesAndScrollsInAShortWindow();
};

void TestWifiDialogs::initTestCase()
{
    test::initDeviceScreenTests(u"tst_wifi_dialogs"_s);
}

void TestWifiDialogs::init()
{
    // Runs before each test and each data row, so no test starts with settings stored by another.
    test::resetSettings();
}

void TestWifiDialogs::signalClasses_data()
{
    // The rows sit on both sides of the two borders: -50 is still full and -51 has two bars, -70
    // still has two and -71 has one.
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("color");
    // Green, orange and red, in the shades of the light look that keep 3:1 on its surface.
    QTest::newRow("-40: full") << -40 << int(icons::wifi) << QColor(0x2E, 0x7D, 0x32);
    QTest::newRow("-50: full") << -50 << int(icons::wifi) << QColor(0x2E, 0x7D, 0x32);
    QTest::newRow("-51: two bars") << -51 << int(icons::wifi2Bar) << QColor(0xB3, 0x5C, 0x00);
    QTest::newRow("-70: two bars") << -70 << int(icons::wifi2Bar) << QColor(0xB3, 0x5C, 0x00);
    QTest::newRow("-71: one bar") << -71 << int(icons::wifi1Bar) << QColor(0xC6, 0x28, 0x28);
}

void TestWifiDialogs::signalClasses()
{
    QFETCH(int, rssi);
    QFETCH(int, icon);
    QFETCH(QColor, color);
    const auto signal = WifiNetworkListDialog::signalClass(rssi);
    QCOMPARE(int(signal.icon), icon);
    // The colour is a pointer to a member of ThemeColors, not a colour itself; applied to the
    // light palette it gives the shade to compare.
    QCOMPARE(ThemeColors::light().*signal.color, color);
}

void TestWifiDialogs::listShowsSignalClasses()
{
    // Given in neither rising nor falling order, so the order expected below can only come from
    // sorting by strength. The values -50, -70 and -71 lie on the borders of the classes.
    WifiScene scene({{u"Weak"_s, -71, {}}, {u"Strong"_s, -50, {}}, {u"Middle"_s, -70, {}}});
    QVERIFY(scene.ready);
    WifiNetworkListDialog *list = scene.list();
    QVERIFY(list);
    QCOMPARE(list->title(), u"Select WiFi"_s);
    QVERIFY(scene.page->isWifiDialogShown());
    // Polled because the third network arrives in a second message, possibly after the list has
    // opened.
    QTRY_COMPARE(list->shownNetworks(), (QStringList{u"Strong"_s, u"Middle"_s, u"Weak"_s}));
    const QList<std::pair<QString, char16_t>> expected{
        {u"Strong"_s, icons::wifi}, {u"Middle"_s, icons::wifi2Bar}, {u"Weak"_s, icons::wifi1Bar}};
    for (const auto &[ssid, glyph] : expected) {
        QWidget *row = networkRow(list, ssid);
        QVERIFY(row);
        QCOMPARE(int(row->findChild<IconLabel *>(u"wifiSignalIcon"_s)->codePoint()), int(glyph));
        const auto labels = row->findChildren<QLabel *>(u"rowSubtitle"_s);
        QCOMPARE(labels.size(), 1);
        // Only the wording, the minus sign and the unit are pinned, not the number itself.
        QVERIFY(labels.first()->text().startsWith(u"Signal: -"_s));
        QVERIFY(labels.first()->text().endsWith(u" dBm"_s));
    }
    QVERIFY(list->findChild<QWidget *>(u"wifiManualRow"_s)->isVisible());
}

void TestWifiDialogs::networksMergeWhileTheListIsOpen()
{
    // One network per message, in no order: the list grows and stays sorted.
    WifiScene scene({{u"Far"_s, -80, {}}, {u"Near"_s, -40, {}}, {u"Mid"_s, -60, {}}}, 1);
    QVERIFY(scene.ready);
    WifiNetworkListDialog *list = scene.list();
    QVERIFY(list);
    QTRY_COMPARE(list->shownNetworks(), (QStringList{u"Near"_s, u"Mid"_s, u"Far"_s}));

    // "Rescan" empties the list and asks again, without closing it.
    scene.frame->ble().setAnswerDelay(std::chrono::milliseconds(300));
    // Set before the click so that the new scan finds it. The answer delay of 300 ms keeps the
    // list empty long enough for the scanning state to be seen; an immediate answer could fill it
    // before the first look.
    scene.frame->ble().setVisibleNetworks({{u"Only"_s, -55, {}}});
    QVERIFY(test::clickDialogButton(list, u"rescan"_s));
    QTRY_COMPARE(list->shownNetworks(), QStringList{});
    // The label is kept for the second rescan below, which changes its text while the dialog stays
    // the same.
    auto *empty = list->findChild<QLabel *>(u"wifiEmptyText"_s);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), u"Scanning..."_s);
    QVERIFY(list->findChild<ProgressRing *>(u"wifiScanningRing"_s)->isVisible());
    QTRY_COMPARE(list->shownNetworks(), QStringList{u"Only"_s});
    QVERIFY(list->isVisible());

    // A scan that finds nothing says so once it is over.
    scene.frame->ble().setVisibleNetworks({});
    QVERIFY(test::clickDialogButton(list, u"rescan"_s));
    // The end of the scan is awaited first, since an empty list during a scan reads "Scanning...".
    QTRY_VERIFY(!scene.rig.bluetooth().isWifiScanning());
    QTRY_COMPARE(empty->text(), u"No WiFi networks found"_s);
    QVERIFY(!list->findChild<ProgressRing *>(u"wifiScanningRing"_s)->isVisible());
}

void TestWifiDialogs::noSecondAutomaticList()
{
    WifiScene scene({{u"Home"_s, -45, {}}});
    QVERIFY(scene.ready && scene.list());
    QVERIFY(scene.page->isWifiDialogShown());
    // Greetings without a network keep coming while the list is open.
    scene.frame->ble().sendGreeting();
    scene.frame->ble().sendGreeting();
    // That nothing happens cannot be polled for, so a second list gets 200 ms to appear before the
    // dialogs are counted.
    QTest::qWait(200);
    QCOMPARE(OverlayDialog::openDialogs(scene.page).size(), 1);

    // "Cancel" closes it, empties the holder's list and lets the next greeting open it again.
    QTRY_VERIFY(!scene.rig.bluetooth().wifiNetworks().isEmpty());
    // The holder was seen with networks just before, so finding it empty below is the work of
    // "Cancel".
    QVERIFY(test::clickDialogButton(scene.list(), u"cancel"_s));
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    QVERIFY(!scene.page->isWifiDialogShown());
    QVERIFY(scene.rig.bluetooth().wifiNetworks().isEmpty());
    QVERIFY(!scene.rig.bluetooth().isWifiScanning());
    // The scan commands so far, the one from the first opening included. Comparing with this count
    // plus one shows that reopening sends a single new scan.
    const int scans = int(std::count_if(
        scene.frame->ble().commandWrites().cbegin(), scene.frame->ble().commandWrites().cend(),
        [](const QByteArray &write) { return write.contains("scanWiFi"); }));
    scene.frame->ble().sendGreeting();
    QTRY_VERIFY(scene.list());
    QVERIFY(scene.page->isWifiDialogShown());
    // Reopening starts a new scan.
    QTRY_COMPARE(
        int(std::count_if(scene.frame->ble().commandWrites().cbegin(),
                          scene.frame->ble().commandWrites().cend(),
                          [](const QByteArray &write) { return write.contains("scanWiFi"); })),
        scans + 1);
}

void TestWifiDialogs::emptyPasswordIsRefused()
{
    WifiScene scene({{u"Open Cafe"_s, -45, {}}});
    QVERIFY(scene.ready && scene.list());
    // The list can be open before its first network has arrived, so the row is awaited before the
    // click.
    QTRY_VERIFY(networkRow(scene.list(), u"Open Cafe"_s));
    QTest::mouseClick(networkRow(scene.list(), u"Open Cafe"_s), Qt::LeftButton);
    QTRY_VERIFY(scene.credentials());
    WifiPasswordDialog *dialog = scene.credentials();
    QCOMPARE(OverlayDialog::openDialogs(scene.page).size(), 1); // the list has closed
    // The flag covers the network list only: it is already false although the password dialog is
    // open.
    QVERIFY(!scene.page->isWifiDialogShown());
    QCOMPARE(dialog->title(), u"Enter Password"_s);
    QVERIFY(!dialog->isManual());
    QCOMPARE(dialog->findChild<QLabel *>(u"wifiSelectedSsid"_s)->text(), u"Open Cafe"_s);
    // A dialog opened from a row has no name field, so the accessor returns nullptr; the name is
    // shown as a label instead.
    QVERIFY(!dialog->ssidField());
    QTRY_VERIFY(dialog->passwordField()->hasFocus());

    // The eye shows and hides the password.
    QLineEdit *password = dialog->passwordField();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    dialog->visibilityAction()->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QVERIFY(dialog->showPassword());
    dialog->visibilityAction()->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // An open network cannot be configured; the message names what is missing.
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    QCOMPARE(scene.rig.messageBar().currentText(), u"Please enter the WiFi password"_s);
    // The Return key has to meet the same refusal as the button.
    QTest::keyClick(password, Qt::Key_Return);
    // Gives a command sent by mistake the time to reach the frame before its absence is checked.
    QTest::qWait(100);
    QVERIFY(dialog->isVisible());
    QVERIFY(wifiCommands(scene.frame->ble()).isEmpty());

    QVERIFY(test::clickDialogButton(dialog, u"cancel"_s));
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    QVERIFY(wifiCommands(scene.frame->ble()).isEmpty());
}

void TestWifiDialogs::manualNameIsSentAsTyped()
{
    WifiScene scene({{u"Home"_s, -45, {}}});
    QVERIFY(scene.ready && scene.list());
    // The manual row does not depend on the scan, so no network has to be awaited before the
    // click.
    QTest::mouseClick(scene.list()->findChild<QWidget *>(u"wifiManualRow"_s), Qt::LeftButton);
    QTRY_VERIFY(scene.credentials());
    WifiPasswordDialog *dialog = scene.credentials();
    QCOMPARE(dialog->title(), u"Configure WiFi"_s);
    QVERIFY(dialog->isManual());

    // The message says what is missing.
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    QCOMPARE(scene.rig.messageBar().currentText(), u"Please enter WiFi name and password"_s);
    QTest::keyClicks(dialog->passwordField(), u"pw"_s);
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    QCOMPARE(scene.rig.messageBar().currentText(), u"Please enter the WiFi name"_s);
    // With the password gone and a name typed, the third case is covered: first both were missing,
    // then the name, now the password.
    dialog->passwordField()->clear();
    QTest::keyClicks(dialog->ssidField(), u"x"_s);
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    QCOMPARE(scene.rig.messageBar().currentText(), u"Please enter the WiFi password"_s);
    // Key clicks add to what a field holds; without clearing, the name sent would start with "x".
    dialog->ssidField()->clear();

    dialog->passwordField()->clear();
    QTest::keyClicks(dialog->ssidField(), u" Home Net "_s);
    // The outer spaces show that nothing is trimmed, and the quote that the text is escaped for
    // JSON: pa"ss goes out as pa\"ss.
    QTest::keyClicks(dialog->passwordField(), u" pa\"ss word "_s);
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return); // Enter connects
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"WiFi configuration sent"_s);
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    const QList<QByteArray> sent = wifiCommands(scene.frame->ble());
    // One command in all, so the three refused attempts above sent nothing.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(
        sent.first(),
        QByteArray("{\"cmd\":\"connWiFi\",\"ssid\":\" Home Net \",\"pwd\":\" pa\\\"ss word \"}"));

    // "Report a problem" copies the log with the command in it, never the password.
    const QString report = diagnostic_report::text(u"Quillora"_s, u"1.2.9"_s, u"42"_s);
    // Checked first because the next check means something only if the command did get into the
    // report.
    QVERIFY2(report.contains(u"connWiFi"_s), qPrintable(report));
    // Looks for the part after the quote, which reads the same whether or not the log escapes the
    // quote.
    QVERIFY2(!report.contains(u"ss word"_s), qPrintable(report));
}

void TestWifiDialogs::sendingFails()
{
    WifiScene scene({{u"Home"_s, -45, {}}});
    QVERIFY(scene.ready);
    QTRY_VERIFY(scene.list() && networkRow(scene.list(), u"Home"_s));
    QTest::mouseClick(networkRow(scene.list(), u"Home"_s), Qt::LeftButton);
    QTRY_VERIFY(scene.credentials());
    WifiPasswordDialog *dialog = scene.credentials();
    // Too long for one command: the frame never sees it.
    QTest::keyClicks(dialog->passwordField(), QString(230, u'x'));
    // The 230 characters of the password alone make the command too long, whatever the network's
    // name adds.
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Unable to configure WiFi"_s);
    QVERIFY(dialog->isVisible());
    // The button has to work again after a failure, since the dialog stays open for another try.
    QVERIFY(dialog->connectButton()->isEnabled());
    QVERIFY(wifiCommands(scene.frame->ble()).isEmpty());

    // The platform refuses the write: that is no "WiFi configuration sent" either.
    scene.frame->ble().setRefusesWrites(true);
    // The second failure shows the same text as the first; with the old message still up, the wait
    // below could end before the write was tried.
    scene.rig.messageBar().hide();
    // Leaves a short password, so the length can no longer be the reason for the failure.
    dialog->passwordField()->clear();
    QTest::keyClicks(dialog->passwordField(), u"secret"_s);
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Unable to configure WiFi"_s);
    QVERIFY(dialog->isVisible());
    QVERIFY(wifiCommands(scene.frame->ble()).isEmpty());
    // The history also holds messages already replaced, so a success shown for a moment would be
    // found.
    QVERIFY(!scene.rig.messageBar().history().contains(u"WiFi configuration sent"_s));
}

void TestWifiDialogs::linkCannotBeMade()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    // The frame is on a network before its screen opens, so no greeting brings up the list by
    // itself.
    frame->joinWifi(u"Home"_s);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    // The frame goes out of range for good: reconnection gives up, and so does the WiFi button.
    frame->ble().setPoweredOn(false);
    // The loss of the link is awaited first: right after the power goes, no reconnection has
    // begun, and the next check would pass too early.
    QTRY_VERIFY(!rig.bluetooth().isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bluetooth().isReconnecting(), 5000);
    // Clears what the lost link may have shown, so the message awaited below comes from the
    // button.
    rig.messageBar().hide();
    QTest::mouseClick(page->actionsPanel()->button(ActionsPanel::Action::Wifi), Qt::LeftButton);
    // Only the start is compared; what follows is the text of the exception.
    QTRY_VERIFY(rig.messageBar().currentText().startsWith(u"Exception: "_s));
    QTest::qWait(100);
    // After the failed attempt neither a list nor a password dialog may be left on the screen.
    QVERIFY(OverlayDialog::openDialogs(page).isEmpty());
}

void TestWifiDialogs::setupFromAFrameWithoutWifi()
{
    // The demo's frames: "Panora Studio" comes without a network.
    test::AppRig rig;
    // Placed on the rig's air before the rig starts. As the later local variable it is also
    // destroyed before the rig it refers to.
    sim::DemoFleet fleet(*rig.air);
    sim::SimulatedFrame &studio = fleet.studio();
    rig.start();
    DevicePage *page = test::openDevice(rig, u"Panora Studio"_s);
    QVERIFY(page);
    // Functions rather than stored pointers, because the list closes and comes back as a new
    // dialog during this test.
    const auto list = [&] { return test::topDialog<WifiNetworkListDialog>(page); };
    const auto credentials = [&] { return test::topDialog<WifiPasswordDialog>(page); };
    QTRY_VERIFY(list());
    // The same wait as in WifiScene: a greeting from the bringing-up could otherwise open a list
    // again in the middle of the steps below.
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeepAliveRunning(), 5000);
    QCOMPARE(page->deviceCard()->findChild<QLabel *>(u"cardBadge"_s)->text(), u"Not Connected"_s);

    // A wrong password: the frame gives up and its greeting brings the list back.
    QTRY_VERIFY(networkRow(list(), u"Neighbour's WiFi"_s));
    QTest::mouseClick(networkRow(list(), u"Neighbour's WiFi"_s), Qt::LeftButton);
    QTRY_VERIFY(credentials());
    QTest::keyClicks(credentials()->passwordField(), u"guess"_s);
    QTest::keyClick(credentials()->passwordField(), Qt::Key_Return);
    QTRY_COMPARE(rig.messageBar().currentText(), u"WiFi configuration sent"_s);
    QTRY_VERIFY_WITH_TIMEOUT(list(), 5000);
    // The list opened by the frame's greeting sets the flag again, just as the first one did.
    QVERIFY(page->isWifiDialogShown());
    // The list came back because the frame could not join: the user is told why.
    QVERIFY(rig.messageBar().history().contains(
        u"Could not join \"Neighbour's WiFi\". Check the password and try again."_s));

    // The right network this time.
    QTRY_VERIFY(networkRow(list(), u"Home Network"_s));
    // The list that came back runs its own scan, so its row is looked up again rather than reused.
    QTest::mouseClick(networkRow(list(), u"Home Network"_s), Qt::LeftButton);
    QTRY_VERIFY(credentials());
    QTest::keyClicks(credentials()->passwordField(), u"correct horse"_s);
    QTest::mouseClick(credentials()->connectButton(), Qt::LeftButton);
    QTRY_VERIFY(OverlayDialog::openDialogs(page).isEmpty());

    // The greeting after joining carries the address: the screen is on the frame's REST side.
    QTRY_VERIFY_WITH_TIMEOUT(rig.devices().isWifiConnected(), 5000);
    // The device is read only after isWifiConnected() has become true. Its address must be the one
    // the simulated REST side listens on, so the requests checked below reach this frame.
    QCOMPARE(rig.devices().connectedDevice()->wifiIP(), studio.rest().address());
    QTRY_COMPARE(page->deviceCard()->findChild<QLabel *>(u"cardBadge"_s)->text(), u"Connected"_s);
    // At least one, not exactly one: the keep-alive repeats, and the count depends on when it is
    // read.
    QTRY_VERIFY(test::requestCount(studio.rest(), u"/deviceInfo"_s) >= 1); // the keep-alive
    QTRY_COMPARE(rig.devices().connectedDevice()->wifiSSID(), u"Home Network"_s);
    // The lists of a frame that has just joined load as they would have on WiFi from the start.
    QTRY_VERIFY(!page->playlistsSlot()->isLoadingShown());
    // A hidden loading state alone could also mean that loading never began; the request shows
    // that it took place.
    QVERIFY(test::requestCount(studio.rest(), u"/playlist/list"_s) >= 1);
    QVERIFY(page->actionsPanel()->sendImageButton()->isEnabled());
    QVERIFY(page->actionsPanel()->button(ActionsPanel::Action::Clear)->isEnabled());
    // An enabled button says nothing about the way behind it; the click shows that an action gets
    // through after the frame has joined.
    QTest::mouseClick(page->actionsPanel()->button(ActionsPanel::Action::Clear), Qt::LeftButton);
    QTRY_COMPARE(rig.messageBar().currentText(), u"Screen cleared"_s);
}

void TestWifiDialogs::backClosesTheListThenLeaves()
{
    WifiScene scene({{u"Home"_s, -45, {}}});
    QVERIFY(scene.ready && scene.list());
    // The back action is the list's "Cancel": the list closes, the screen stays.
    QTest::keyClick(&scene.rig.app->window(), Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    // Both routes are still there, so the key press was used up by the list and did not also leave
    // the screen.
    QCOMPARE(scene.rig.navigator().routeNames(), (QStringList{u"/scan"_s, u"/device"_s}));
    QVERIFY(scene.rig.bluetooth().wifiNetworks().isEmpty());

    // A list still open when its screen goes is closed with it.
    QTest::mouseClick(scene.page->actionsPanel()->button(ActionsPanel::Action::Wifi),
                      Qt::LeftButton);
    // This time the button opened the list, not a greeting.
    QTRY_VERIFY(scene.list());
    QTest::mouseClick(scene.page, Qt::BackButton); // handed to the list: it closes
    QTRY_VERIFY(!scene.list());
    QTest::mouseClick(scene.page->actionsPanel()->button(ActionsPanel::Action::Wifi),
                      Qt::LeftButton);
    QTRY_VERIFY(scene.list());
    // The navigation is started without waiting for it to finish; the route names polled below
    // tell when it has taken effect.
    startDetached(scene.rig.navigator().pushNamedAndRemoveAll(u"/scan"_s), u"to scanning"_s);
    QTRY_COMPARE(scene.rig.navigator().routeNames(), QStringList{u"/scan"_s});
    // The device screen has gone with its route, so the search starts at the window and no longer
    // at scene.page.
    QVERIFY(OverlayDialog::openDialogs(&scene.rig.app->window()).isEmpty());
}

void TestWifiDialogs::listSettlesAndScrollsInAShortWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1100 x 600") << QSize(1100, 600);
    // Taken from the window class, so the row follows a change of the minimum size.
    QTest::newRow("the smallest window") << MainWindow::minimumWindowSize;
}

void TestWifiDialogs::listSettlesAndScrollsInAShortWindow()
{
    QFETCH(QSize, window);
    QList<Network> networks;
    // Twelve networks from -40 down to -51, the strongest first. The number is padded to two
    // digits, so "Network 00" is the top row and "Network 11" the last. At four per message they
    // arrive in three parts.
    for (int i = 0; i < 12; ++i)
        networks.append({u"Network %1"_s.arg(i, 2, 10, QChar(u'0')), -40 - i, {}});
    WifiScene scene(networks, 4, window);
    QVERIFY(scene.ready);
    WifiNetworkListDialog *list = scene.list();
    QVERIFY(list);
    QTRY_COMPARE(list->shownNetworks().size(), 12);
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below depend on this.
    QVERIFY(QTest::qWaitForWindowActive(&scene.rig.app->window()));

    // Once laid out, the dialog stays still: no layout pass follows another.
    struct LayoutCounter : QObject
    {
        // Layout requests seen on both watched widgets together.
        int passes = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison adds 1 for a layout request and 0 for any other event.
            passes += event->type() == QEvent::LayoutRequest;
            // False passes the event on, so counting does not disturb the layout.
            return false;
        }
    } counter;
    // Passes still due from the last networks may end here, before counting starts. The 400 ms
    // after the filters are installed must then bring none.
    QTest::qWait(100);
    list->panel()->installEventFilter(&counter);
    list->findChild<QWidget *>(u"dialogContent"_s)->installEventFilter(&counter);
    QTest::qWait(400);
    QCOMPARE(counter.passes, 0);
    // The panel has to end inside the dialog, or its lower part would be cut off in a short
    // window.
    QVERIFY(list->panel()->geometry().bottom() < list->height());

    // The manual row is in reach of the mouse...
    auto *manual = list->findChild<QWidget *>(u"wifiManualRow"_s);
    // visibleRegion() is cut by the parents, so a row half scrolled out has only half its height
    // here and fails. The corner test also requires the visible part to end inside the panel.
    const auto inView = [list](QWidget *w) {
        const QRect shown = w->visibleRegion().boundingRect();
        return shown.height() == w->height() &&
               list->panel()->geometry().contains(w->mapTo(list, shown.bottomRight()));
    };
    QVERIFY(inView(manual));
    // ...and the networks scroll by wheel and by keyboard: the last one comes into view.
    auto *networksArea = list->findChild<QScrollArea *>(u"wifiNetworkScroll"_s);
    // Without a range to scroll, the wheel and focus checks below would prove nothing.
    QVERIFY(networksArea->verticalScrollBar()->maximum() > 0);
    QWheelEvent wheel(QPointF(20, 20), networksArea->viewport()->mapToGlobal(QPointF(20, 20)),
                      QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // Sent directly, so the event has been handled when the call returns and the position can be
    // read at once. An angle delta of -240 is two usual wheel steps of 120, downwards.
    QApplication::sendEvent(networksArea->viewport(), &wheel);
    QVERIFY(networksArea->verticalScrollBar()->value() > 0);
    QWidget *first = networkRow(list, u"Network 00"_s);
    // The wheel has moved the list down; giving the top row the focus must scroll it back into
    // view.
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(inView(first));
    QTest::keyClick(first, Qt::Key_End);
    QWidget *last = networkRow(list, u"Network 11"_s);
    // The focus moves at once and is compared directly, while the scrolling may need more turns of
    // the event loop and is polled.
    QCOMPARE(QApplication::focusWidget(), last);
    QTRY_VERIFY(inView(last));
    // Tab leaves the networks for the manual row, so all of setup can be reached from the
    // keyboard.
    QTest::keyClick(last, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), manual);
    QTRY_VERIFY(inView(manual));
    QTest::keyClick(manual, Qt::Key_Return);
    QTRY_VERIFY(scene.credentials());
    QVERIFY(scene.credentials()->isManual());
    // With no network chosen the name comes first, so typing starts there; a dialog opened from a
    // row starts in the password field.
    QCOMPARE(QApplication::focusWidget(), scene.credentials()->ssidField());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestWifiDialogs)
#include "tst_wifi_dialogs.moc"
