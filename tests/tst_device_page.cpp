/*
 * Tests the device screen at two levels. The first tests build a DeviceCard by hand and check its
 * size, battery glyph and picture address, with no frame involved. The rest run the whole app in a
 * test::AppRig against a simulated frame: the frame is added and put in its starting state, the
 * rig is started, the page is opened, and the test waits until the keep-alive runs. From there
 * they watch both ends, the requests the frame received and what the page, the held record and the
 * message bar show.
 */
#include "kit/overlay_dialog.h"
#include "pictures/thumbnail_service.h"
#include "screens/albums/gallery_section.h"
#include "screens/device/device_card.h"
#include "screens/device/device_page.h"
#include "theme/icons.h"
#include "utils/async.h"

#include "device_screen.h"

#include <QLabel>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr quint64 frameMac = 0xA4C1385E2F01;

// The width doubles as a marker: a held record with screenWidth() 1200 proves that the frame's
// device information was merged.
sim::FrameIdentity identity()
{
    sim::FrameIdentity id;
    id.name = u"Hall"_s;
    id.width = 1200;
    id.height = 1600;
    return id;
}

// Gives a running total over the frame's whole write log, not the number since the last call. A
// write adds 0 or 1, however often it holds the text.
int getInfoCount(sim::SimulatedBleFrame &ble)
{
    int count = 0;
    for (const QByteArray &write : ble.commandWrites())
        count += write.contains("\"getInfo\"");
    return count;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name without that ending.
class TestDevicePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void narrowCardHeight_data();
    void narrowCardHeight();
    void batteryBars_data();
    void batteryBars();
    void pictureAddressAndTurn();
    void addressOnTheThirdPoll();
    void frameThatNeverReportsAnAddress();
    void keepAliveMergesAndSurvivesSilence();
    void frameAddressesAsReported();
    void layoutsSwitchAt960();
    void loggingPrompt_data();
    void loggingPrompt();
    void leavingPutsTheFrameToSleep();
};

void TestDevicePage::initTestCase()
{
    test::initDeviceScreenTests(u"tst_device_page"_s);
}

// Runs before each data row as well, so a dismissal stored by one row of loggingPrompt can't reach
// the next.
void TestDevicePage::init()
{
    test::resetSettings(); // without the logging prompt: only its own test wants it
}

// An int column can't hold a missing width, so -1 stands for it and the test turns it into
// std::nullopt.
void TestDevicePage::narrowCardHeight_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("height");
    QTest::newRow("300 px window") << 300 << 300;
    QTest::newRow("500 px window") << 500 << 345;
    QTest::newRow("750 px window") << 750 << 450;
    QTest::newRow("no width counts as 400") << -1 << 300;
}

void TestDevicePage::narrowCardHeight()
{
    QFETCH(int, windowWidth);
    QFETCH(int, height);
    QCOMPARE(DeviceCard::narrowHeight(windowWidth < 0 ? std::nullopt : std::optional(windowWidth)),
             height);
    // The height is checked again on a real card, so the card can't drift away from what
    // narrowHeight() computes. With both flags false, setDevice() applies the narrow height.
    ThumbnailService thumbnails;
    DeviceCard card(thumbnails);
    card.setDevice(DeviceModel(u"x"_s, u"y"_s), false, false,
                   windowWidth < 0 ? std::nullopt : std::optional(windowWidth));
    QCOMPARE(card.height(), height);
}

// The rows sit on the edges of the steps, and the upper bound belongs to the lower step: 20 still
// shows one bar while 21 shows two, and 80 shows five while 81 is full.
void TestDevicePage::batteryBars_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("glyph");
    QTest::newRow("20: one bar") << 20 << int(icons::battery1Bar);
    QTest::newRow("21: two bars") << 21 << int(icons::battery2Bar);
    QTest::newRow("60: four bars") << 60 << int(icons::battery4Bar);
    QTest::newRow("80: five bars") << 80 << int(icons::battery5Bar);
    QTest::newRow("81: full") << 81 << int(icons::batteryFull);
}

void TestDevicePage::batteryBars()
{
    QFETCH(int, level);
    QFETCH(int, glyph);
    // Both sides are cast to int because the data column holds an int and QCOMPARE wants matching
    // types.
    QCOMPARE(int(DeviceCard::batteryIcon(level)), glyph);
    ThumbnailService thumbnails;
    DeviceCard card(thumbnails);
    card.setDevice(DeviceModel(u"x"_s, u"y"_s, {.batteryLevel = level}), true, true, 1000);
    QCOMPARE(card.findChild<QLabel *>(u"cardBattery"_s)->text(), QString::number(level) + u'%');
    // With both flags true the card is a fixed 400 by 400 square; the 1000 passed as width doesn't
    // stretch it.
    QCOMPARE(card.width(), 400);
    QCOMPARE(card.height(), 400);
}

void TestDevicePage::pictureAddressAndTurn()
{
    const auto device = [](const QString &image, const QString &ip) {
        return DeviceModel(u"x"_s, u"y"_s, {.wifiIP = ip, .currentImage = image});
    };
    ThumbnailService thumbnails;
    DeviceCard card(thumbnails);
    card.setDevice(device(u"/gallerys/Travel/1718000000000_L.jpg"_s, u"10.0.0.7"_s), true, true,
                   {});
    QCOMPARE(card.pictureSource(), u"http://10.0.0.7/gallerys/Travel/1718000000000_L.jpg"_s);
    QVERIFY(card.pictureTurned());
    card.setDevice(device(u"/gallerys/Travel/1718000000000_P.jpg"_s, u"10.0.0.7"_s), true, true,
                   {});
    QVERIFY(!card.pictureTurned());
    // A complete URL is used as it stands, even though the record has an address that could be put
    // in front of it.
    card.setDevice(device(u"http://cdn.example/p_L.jpg"_s, u"10.0.0.7"_s), true, true, {});
    QCOMPARE(card.pictureSource(), u"http://cdn.example/p_L.jpg"_s);
    // Without an address there is nothing to load: "No Signal".
    card.setDevice(device(u"/gallerys/a/b.jpg"_s, QString()), false, true, {});
    QCOMPARE(card.pictureSource(), QString());
    // The card is never shown, so isVisible() would be false for any child; isHidden() reads the
    // label's own state.
    QVERIFY(!card.findChild<QLabel *>(u"cardNoSignal"_s)->isHidden());
    QCOMPARE(card.findChild<QLabel *>(u"cardBadge"_s)->text(), u"Not Connected"_s);
}

void TestDevicePage::addressOnTheThirdPoll()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    // The frame joins its network when the greeting is asked for the second time (the poll at
    // i = 1), so the third poll (i = 2) finds the address.
    QObject::connect(&frame->ble(), &sim::SimulatedBleFrame::commandReceived, &frame->ble(),
                     [frame](const QJsonObject &command) {
                         if (command.value(u"cmd").toString() == u"getInfo" &&
                             getInfoCount(frame->ble()) == 2)
                             frame->joinWifi(u"Home"_s);
                     });
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());
    // The total stays at 2 because the third poll finds the address and ends the polling without
    // another "getInfo".
    QCOMPARE(getInfoCount(frame->ble()), 2);
    QCOMPARE(frame->ble().wakePulses(), 1);
    QTRY_COMPARE(test::requestCount(frame->rest(), u"/deviceInfo"_s), 1);
    // The WiFi name can come from the greeting, but this width has to come through the merged
    // answer to /deviceInfo, so it is waited for.
    QTRY_VERIFY(rig.devices().connectedDevice()->screenWidth() == 1200); // merged
    QCOMPARE(rig.devices().connectedDevice()->wifiSSID(), u"Home"_s);
}

// Running out of polls doesn't block the page: the keep-alive starts anyway, but with no address
// its ticks send nothing over HTTP and the card goes on saying "Not Connected".
void TestDevicePage::frameThatNeverReportsAnAddress()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeepAliveRunning(), 5000);
    QCOMPARE(getInfoCount(frame->ble()), 6); // once, then at i = 1, 3, 5, 7, 9
    QTest::qWait(700);                       // two keep-alive ticks
    QCOMPARE(frame->rest().requests().size(), 0);
    QCOMPARE(page->deviceCard()->findChild<QLabel *>(u"cardBadge"_s)->text(), u"Not Connected"_s);
}

void TestDevicePage::keepAliveMergesAndSurvivesSilence()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());
    // Fetched once and read throughout the test, which relies on the card updating this label in
    // place instead of building a new one.
    auto *battery = page->deviceCard()->findChild<QLabel *>(u"cardBattery"_s);

    // Waits for a first whistle so the battery changes while the keep-alive is already ticking.
    // The check is "at least one" because further ticks may raise the count between two looks.
    QTRY_VERIFY(test::requestCount(frame->rest(), u"/whistle"_s) >= 1);
    frame->rest().setBattery(42);
    QTRY_COMPARE(battery->text(), u"42%"_s); // the next tick: whistle, then device information

    // A frame that stops answering changes nothing and stops nothing.
    frame->rest().leaveWifi();
    // Long enough for at least two unanswered ticks, by the measure of 700 ms for two ticks used
    // above.
    QTest::qWait(800);
    QVERIFY(page->isKeepAliveRunning());
    QCOMPARE(battery->text(), u"42%"_s);
    QCOMPARE(rig.navigator().currentRouteName(), u"/device"_s);
}

void TestDevicePage::frameAddressesAsReported()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    // Firmware that pads its address: it is trimmed and used, without a word.
    frame->rest().setReportedAddress(frame->rest().address() + u" "_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());
    auto *battery = page->deviceCard()->findChild<QLabel *>(u"cardBattery"_s);
    frame->rest().setBattery(42);
    QTRY_COMPARE(battery->text(), u"42%"_s);
    QCOMPARE(rig.devices().connectedDevice()->wifiIP(), frame->rest().address());

    // An address that cannot be used is said once; the record keeps the one that works and the
    // keep-alive goes on merging everything else.
    frame->rest().setReportedAddress(u"fe80::1%eth0"_s);
    const QString unusable = u"The frame's WiFi address is unusable"_s;
    QTRY_COMPARE(rig.messageBar().currentText(), unusable);
    frame->rest().setBattery(17);
    QTRY_COMPARE(battery->text(), u"17%"_s);
    // Acts as a marker for one more round: 16% can only appear after another device information
    // answer, which carries the bad address again. Only then does a count of 1 in the message
    // history prove that the warning isn't repeated.
    frame->rest().setBattery(16);
    QTRY_COMPARE(battery->text(), u"16%"_s); // one more tick, which reads it again
    QCOMPARE(rig.devices().connectedDevice()->wifiIP(), frame->rest().address());
    // The rejected text is kept unchanged in a field of its own, beside the working address.
    QCOMPARE(rig.devices().connectedDevice()->unusableWifiIP(), u"fe80::1%eth0"_s);
    QCOMPARE(rig.messageBar().history().count(unusable), 1);
    QCOMPARE(page->deviceCard()->findChild<QLabel *>(u"cardBadge"_s)->text(), u"Connected"_s);
}

void TestDevicePage::layoutsSwitchAt960()
{
    // Both sides of the limit are tried: 960 is the narrowest window with the wide layout, 959 the
    // widest with the narrow one.
    test::AppRig rig(QSize(960, 700));
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY(page->isWideLayout());
    QCOMPARE(page->deviceCard()->size(), QSize(400, 400));
    QVERIFY(page->findChild<QWidget *>(u"leftColumn"_s));

    rig.app->window().resize(959, 700);
    QTRY_VERIFY(!page->isWideLayout());
    // 959 px gives the same height as the 750 px row of narrowCardHeight_data.
    QCOMPARE(page->deviceCard()->height(), 450);
    // The sections survive the change of layout.
    QVERIFY(page->actionsSlot()->isVisibleTo(page));
    QVERIFY(page->albumsSlot()->isVisibleTo(page));
}

// The answer is both the key of the button to click and the value the test branches on. The last
// row leaves it empty because no dialog is expected there.
void TestDevicePage::loggingPrompt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("dismissedBefore");
    QTest::addColumn<bool>("refused"); // the frame refuses to switch logging on
    QTest::newRow("enable") << u"enable"_s << false << false;
    QTest::newRow("enable, refused by the frame") << u"enable"_s << false << true;
    QTest::newRow("don't remind me") << u"dismiss"_s << false << false;
    QTest::newRow("cancel") << u"cancel"_s << false << false;
    QTest::newRow("dismissed earlier") << QString() << true << false;
}

void TestDevicePage::loggingPrompt()
{
    QFETCH(QString, answer);
    QFETCH(bool, dismissedBefore);
    QFETCH(bool, refused);
    // Written after init() and before the app exists, so the page finds this row's value when it
    // opens.
    QSettings().setValue(u"log_prompt_dismissed"_s, dismissedBefore);
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    // Logging starts off, so a later logOn() can only be the result of the answer given in the
    // dialog.
    frame->rest().setLogConfig(false, 3);
    // The fault is limited to PUT: reading the logging settings still works, and only the attempt
    // to change them fails.
    if (refused)
        frame->rest().setFault(u"/log/config"_s, {.method = "PUT", .status = 500});
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());

    if (dismissedBefore) {
        // There is no event to wait for when nothing should happen, so the test gives a dialog
        // time to appear. No request for the logging settings means the stored dismissal alone
        // settles the matter.
        QTest::qWait(300);
        QVERIFY(OverlayDialog::openDialogs(page).isEmpty());
        QCOMPARE(test::requestCount(frame->rest(), u"/log/config"_s), 0);
        return;
    }
    QTRY_COMPARE(OverlayDialog::openDialogs(page).size(), 1);
    OverlayDialog *dialog = OverlayDialog::openDialogs(page).first();
    QCOMPARE(dialog->title(), u"Enable Device Logging?"_s);
    QVERIFY(test::clickDialogButton(dialog, answer));

    if (answer == u"enable" && refused) {
        QTRY_COMPARE(rig.messageBar().currentText(), u"Failed to enable logging"_s);
        QVERIFY(!frame->rest().logOn());
        QVERIFY(!rig.messageBar().history().contains(u"Logging enabled"_s));
    } else if (answer == u"enable") {
        QTRY_VERIFY(frame->rest().logOn());
        QTRY_COMPARE(rig.messageBar().currentText(), u"Logging enabled"_s);
    } else {
        // Leaves time for an unwanted change to reach the frame before logOn() is read.
        QTest::qWait(200);
        QVERIFY(!frame->rest().logOn());
    }
    // Only "dismiss" stores the flag. Cancelling and enabling, even when the frame refuses, leave
    // the false written at the start.
    QCOMPARE(QSettings().value(u"log_prompt_dismissed"_s).toBool(), answer == u"dismiss");
}

void TestDevicePage::leavingPutsTheFrameToSleep()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());

    rig.navigator().maybePop(); // the system back action
    QTRY_COMPARE(rig.navigator().routeNames(), QStringList{u"/scan"_s});
    // Compared without waiting: by the time the route is gone, the sleep request must already have
    // been received, exactly once. The Bluetooth link may drop a little later, so that check
    // waits.
    QCOMPARE(test::requestCount(frame->rest(), u"/sleep"_s), 1);
    QVERIFY(frame->rest().isAsleep());
    QTRY_VERIFY(!rig.air->isConnected(frame->ble().peripheralUuid()));
    QVERIFY(!rig.devices().connectedDevice());
    QVERIFY(rig.messageBar().history().contains(u"Device disconnected"_s));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestDevicePage)
#include "tst_device_page.moc"
