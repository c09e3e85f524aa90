/*
 * Drives the discovery screen with clicks and key presses over simulated Bluetooth, and checks its
 * rows, texts, focus and route changes. Each test builds its own rig, sets up the frames or the
 * adapter, and then starts the app, which begins a scan without being asked. Frames travel from
 * the simulated air through the Bluetooth service into the page's rows, so tests wait for rows
 * before touching them. The tests share the settings location and the shortened time scale, both
 * set once before the first test.
 */
#include "kit/focus_ring.h"
#include "screens/device/device_page.h"
#include "screens/discovery/eink_discovery_page.h"
#include "utils/time_scale.h"

#include "app_rig.h"
#include "utils/async.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

// Lists the visible rows only, in screen order, so one comparison checks both the filter and the
// sorting. An unnamed frame appears here under the product name its row shows.
QStringList rowNames(EinkDiscoveryPage *page)
{
    QStringList names;
    for (QWidget *row : page->visibleRows())
        names.append(row->findChild<QLabel *>(u"deviceName"_s)->text());
    return names;
}

} // namespace

class TestDiscoveryPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsSortedFramesAndFilters();
    void scanEndsByItselfAndButtonToggles();
    void connectingOpensTheDeviceScreenOnce();
    void failedConnectionShowsTheMessage();
    void leavingWhileScanningStopsTheScan();
    void keyboardConnectsAFrame();
    void withoutBluetoothTheListSaysSo_data();
    void withoutBluetoothTheListSaysSo();
    void aSearchThatMatchesNothingSaysSo();
};

void TestDiscoveryPage::initTestCase()
{
    // These two names decide where QSettings stores its data. They must be set before the clear
    // below, so that it empties this test's own store.
    QCoreApplication::setOrganizationName(u"QuilloraTest"_s);
    QCoreApplication::setApplicationName(u"tst_discovery_page"_s);
    QSettings().clear();
    TimeScale::setForTesting(0.05); // the ten-second scan lasts half a second
}

void TestDiscoveryPage::listsSortedFramesAndFilters()
{
    test::AppRig rig;
    rig.addFrame(0xAABBCCDDEE01, u"Zebra frame"_s);
    // The address ends in A1 and the other two do not contain those digits, which the search below
    // relies on.
    rig.addFrame(0x1234567890A1, QString()); // no name
    rig.addFrame(0xAABBCCDDEE03, u"Attic"_s);
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    QVERIFY(page);
    QTRY_COMPARE(page->visibleRows().size(), 3);
    // By name; an unnamed frame sorts by its empty name and shows the product name.
    QCOMPARE(rowNames(page), (QStringList{u"Quillora Panora"_s, u"Attic"_s, u"Zebra frame"_s}));
    // Row 1 is "Attic". Only the start of the text is compared, so the strength value itself is
    // left open.
    QVERIFY(page->visibleRows()
                .at(1)
                ->findChild<QLabel *>(u"deviceSignal"_s)
                ->text()
                .startsWith(u"Signal: "_s));

    // The text is typed as key events, and the rows are compared at once: filtering has to happen
    // while the key is handled, without a delay.
    auto *search = page->findChild<QLineEdit *>(u"searchField"_s);
    QTest::keyClicks(search, u"A1"_s);
    // "a1" matches the unnamed frame's address digits only.
    QCOMPARE(rowNames(page), QStringList{u"Quillora Panora"_s});
    // Typing adds to what is there, so the field is emptied first. Otherwise the next query would
    // be "A1ATT".
    search->clear();
    QTest::keyClicks(search, u"ATT"_s);
    QCOMPARE(rowNames(page), QStringList{u"Attic"_s});
    search->clear();
    QCOMPARE(page->visibleRows().size(), 3);
}

void TestDiscoveryPage::scanEndsByItselfAndButtonToggles()
{
    test::AppRig rig;
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    auto *button = page->findChild<QPushButton *>(u"scanButton"_s);
    // Nothing has been clicked yet; the page starts this scan by itself.
    QTRY_VERIFY(rig.bluetooth().isScanning());
    QCOMPARE(button->text(), u"Stop Scanning"_s);
    QVERIFY(page->findChild<QLabel *>(u"searchingText"_s)->isVisible());
    // The shortened scan takes about half a second. The five seconds are only an upper limit for
    // slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bluetooth().isScanning(), 5000);
    QCOMPARE(button->text(), u"Scan for Devices"_s);
    QCOMPARE(page->rippleProgress(), 0.0); // the still disc
    QVERIFY(page->findChild<QLabel *>(u"noDevicesText"_s)->isVisible());

    // One button both starts and stops. The wait between the clicks matters, because the second
    // must find the scan running in order to count as a stop.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(rig.bluetooth().isScanning());
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!rig.bluetooth().isScanning());
    QCOMPARE(button->text(), u"Scan for Devices"_s);
}

void TestDiscoveryPage::connectingOpensTheDeviceScreenOnce()
{
    test::AppRig rig;
    auto *first = rig.addFrame(0xAABBCCDDEE01, u"First"_s);
    rig.addFrame(0xAABBCCDDEE02, u"Second"_s);
    rig.air->setLatency(std::chrono::milliseconds(60)); // keeps the connection under way a while
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    QTRY_COMPARE(page->visibleRows().size(), 2);

    QTest::mouseClick(page->visibleRows().at(0), Qt::LeftButton);
    // Checked right after the click: the page must enter the connecting state while handling it,
    // or a quick second tap could slip through.
    QVERIFY(page->isConnecting());
    // The next click is sent straight to the row widget, whatever lies on top of it. It therefore
    // tests that the page itself refuses a second connection, not just that the overlay covers the
    // list.
    QVERIFY(page->findChild<QWidget *>(u"connectingOverlay"_s)->isVisible());
    // A second frame tapped while the first connects is ignored.
    QTest::mouseClick(page->visibleRows().at(1), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(rig.navigator().currentRouteName(), u"/device"_s, 5000);
    auto *device = rig.page<DevicePage>();
    // The device screen belongs to the first frame, which shows that the second tap changed
    // nothing.
    QCOMPARE(device->remoteId(), first->peripheralUuid());
    QVERIFY(page->isConnecting()); // while the device screen is shown
    QVERIFY(rig.air->isConnected(first->peripheralUuid()));

    // Going back must leave the scan screen alone on the stack, end its connecting state and drop
    // the Bluetooth link. The page pointer stays usable because the scan screen remained below the
    // device screen.
    rig.navigator().maybePop(); // the system back action runs the leave sequence
    QTRY_COMPARE(rig.navigator().routeNames(), QStringList{u"/scan"_s});
    QTRY_VERIFY(!page->isConnecting());
    QTRY_VERIFY(!rig.air->isConnected(first->peripheralUuid()));
}

void TestDiscoveryPage::failedConnectionShowsTheMessage()
{
    test::AppRig rig;
    auto *frame = rig.addFrame(0xAABBCCDDEE01, u"Busy"_s);
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    // The row has to exist before the frame is switched off, since a frame that is off from the
    // start would never be listed.
    QTRY_COMPARE(page->visibleRows().size(), 1);
    frame->setPoweredOn(false); // gone between the scan and the tap
    QTest::mouseClick(page->visibleRows().at(0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(rig.messageBar().currentText(),
                              u"Unable to connect. The device might be busy."_s, 5000);
    QCOMPARE(rig.messageBar().currentTone(), MessageBar::Tone::Red);
    // Checked without waiting: by the time the message shows, the page must be ready for another
    // attempt.
    QVERIFY(!page->isConnecting());
    QCOMPARE(rig.navigator().currentRouteName(), u"/scan"_s);
}

void TestDiscoveryPage::leavingWhileScanningStopsTheScan()
{
    test::AppRig rig;
    rig.start();
    QTRY_VERIFY(rig.bluetooth().isScanning());
    // Replaces the whole stack, so the scan screen goes away. No frame has the id "none"; the
    // device screen is only a place to go. Both the service and the simulated radio must then
    // stop.
    startDetached(rig.navigator().pushNamedAndRemoveAll(u"/device"_s, {{u"remoteId"_s, u"none"_s}}),
                  u"replace"_s);
    QTRY_VERIFY(!rig.bluetooth().isScanning());
    QTRY_VERIFY(!rig.air->isDiscovering());
}

void TestDiscoveryPage::keyboardConnectsAFrame()
{
    test::AppRig rig;
    auto *first = rig.addFrame(0xAABBCCDDEE01, u"First"_s);
    rig.addFrame(0xAABBCCDDEE02, u"Second"_s);
    rig.start();
    // Keys are sent to the application's focus widget, which exists only while a window of the
    // application is active.
    QVERIFY(QTest::qWaitForWindowActive(&rig.app->window()));
    auto *page = rig.page<EinkDiscoveryPage>();
    QTRY_COMPARE(page->visibleRows().size(), 2);

    // Tab goes from the search field to the first frame, and the ring shows where it is.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    // Focus is given with the Tab reason, as if the keyboard had brought it there. Each press goes
    // to whichever widget has the focus at that moment, so every step depends on the one before.
    page->findChild<QLineEdit *>(u"searchField"_s)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page->visibleRows().at(0));
    auto *ring = rig.app->window().findChild<FocusRing *>();
    QVERIFY(ring);
    QCOMPARE(ring->target(), page->visibleRows().at(0));
    // The row's top left corner is converted to window coordinates so that it can be compared with
    // the ring's geometry.
    QVERIFY(ring->geometry().contains(
        page->visibleRows().at(0)->mapTo(&rig.app->window(), QPoint(0, 0))));

    // The arrow keys move along the list; Enter connects.
    press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), page->visibleRows().at(1));
    press(Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), page->visibleRows().at(0));
    press(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(rig.navigator().currentRouteName(), u"/device"_s, 5000);
    QCOMPARE(rig.page<DevicePage>()->remoteId(), first->peripheralUuid());
}

// The same reason is expected in two places: under the list's title, and in the message bar once
// the button is pressed.
void TestDiscoveryPage::withoutBluetoothTheListSaysSo_data()
{
    QTest::addColumn<sim::SimulatedBleCentral::AdapterState>("adapter");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no adapter") << sim::SimulatedBleCentral::AdapterState::Absent
                                << u"Scan failed: No Bluetooth adapter found"_s;
    QTest::newRow("switched off") << sim::SimulatedBleCentral::AdapterState::PoweredOff
                                  << u"Scan failed: Bluetooth is switched off"_s;
}

void TestDiscoveryPage::withoutBluetoothTheListSaysSo()
{
    QFETCH(sim::SimulatedBleCentral::AdapterState, adapter);
    QFETCH(QString, reason);
    test::AppRig rig;
    // Set before the app starts, because the page tries its first scan on opening.
    rig.air->setAdapterState(adapter);
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    auto *title = page->findChild<QLabel *>(u"noDevicesText"_s);
    QTRY_VERIFY(title->isVisible());
    QTRY_COMPARE(title->text(), u"Bluetooth is unavailable"_s);
    QCOMPARE(page->findChild<QLabel *>(u"noDevicesHint"_s)->text(), reason);
    QVERIFY(rig.messageBar().currentText().isEmpty()); // the screen's own attempt stays quiet

    // A press of the scan button is answered with the reason.
    QTest::mouseClick(page->findChild<QPushButton *>(u"scanButton"_s), Qt::LeftButton);
    QTRY_COMPARE(rig.messageBar().currentText(), reason);
    QVERIFY(!rig.bluetooth().isScanning());

    // Bluetooth back: the next scan works and the list forgets the failure.
    rig.air->setAdapterState(sim::SimulatedBleCentral::AdapterState::Ready);
    QTest::mouseClick(page->findChild<QPushButton *>(u"scanButton"_s), Qt::LeftButton);
    QTRY_VERIFY(page->findChild<QLabel *>(u"searchingText"_s)->isVisible());
    // "No devices found" is checked only after the scan has ended, since the searching text is
    // shown while it runs.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bluetooth().isScanning(), 5000);
    QCOMPARE(title->text(), u"No devices found"_s);
}

void TestDiscoveryPage::aSearchThatMatchesNothingSaysSo()
{
    test::AppRig rig;
    rig.addFrame(0xAABBCCDDEE01, u"Attic"_s);
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    QTRY_COMPARE(page->visibleRows().size(), 1);
    // Makes sure a scan is running, so that the missing searching text below is due to the filter
    // and not to a finished scan.
    QTRY_VERIFY(rig.bluetooth().isScanning());
    QTest::keyClicks(page->findChild<QLineEdit *>(u"searchField"_s), u"Cellar"_s);
    QVERIFY(page->visibleRows().isEmpty());
    // Still scanning, yet nothing is being searched for: the search is what finds nothing.
    QVERIFY(!page->findChild<QLabel *>(u"searchingText"_s)->isVisible());
    QVERIFY(page->findChild<QLabel *>(u"noDevicesText"_s)->isVisible());
    // The message repeats the query as typed, with its capital letter.
    QCOMPARE(page->findChild<QLabel *>(u"noDevicesText"_s)->text(),
             u"No devices match \"Cellar\""_s);
}

QTEST_MAIN(TestDiscoveryPage)
#include "tst_discovery_page.moc"
