/*
 * Drives the Bluetooth provider against a simulated central and simulated frames, from the first
 * advertisement through connection, commands and notifications to reconnection. Every test builds
 * its own BleRig, runs the provider's tasks to their end with await(), and then compares up to
 * three views of the outcome: the provider and device record, what the simulated frame received,
 * and the entries in the BLE log. Input comes from simulated frames when the whole exchange
 * matters, and is injected as raw advertisements or notifications when the exact bytes matter. A
 * BleLogTail counts from where it is created, so its place within a test is part of the check.
 * Delays of the link run through the process-wide TimeScale, which is set before the first test,
 * while waits written as plain numbers are real milliseconds.
 */
#include "ble/frame_gatt.h"
#include "ble_rig.h"
#include "error_text.h"
#include "sim/frame_simulator.h"
#include "task_helpers.h"
#include "utils/logger.h"
#include "utils/time_scale.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace quillora::test;
using sim::SimulatedBleFrame;

namespace {

// The 48 bits reappear as the last twelve hex digits of frameUuid, because the simulated frame
// derives its peripheral UUID from its MAC. The two constants have to be changed together.
constexpr quint64 frameMac = 0xA1B2C3D4E5F6ULL;
// Lower case matters: peripheral ids are compared as plain text in these tests.
const QString frameUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f6"_s;

// Every time limit of the link runs at 1/50: the 5 s reconnection delay becomes 100 ms.
constexpr double timeScale = 0.02;

// Builds one advertisement for injection. A name of std::nullopt stands for an advertisement
// without a local name, and empty lists for one that carries no services or no manufacturer data.
BleDiscovery advertisement(const QString &uuid, std::optional<QString> name, int rssi,
                           QList<QBluetoothUuid> services, QList<quint16> companies)
{
    BleDiscovery event;
    event.peripheral = BlePeripheral{uuid};
    event.localName = std::move(name);
    event.rssi = rssi;
    event.serviceUuids = std::move(services);
    // Each company id gets a one-byte payload, so the tests that use it can only depend on the id
    // and not on the data behind it.
    for (quint16 company : companies)
        event.manufacturerData.append(BleManufacturerData{company, QByteArray("\x01")});
    return event;
}

// Keeps the order of the list, so comparing the result checks the sorting along with the names. An
// unnamed item contributes an empty string.
QStringList namesOf(const QList<ScanResultItem> &items)
{
    QStringList names;
    for (const ScanResultItem &item : items)
        names.append(item.name);
    return names;
}

/// Collects everything written to the debug output while it exists, every category switched on.
class DebugOutputCapture
{
public:
    // The lines live in a static list that outlasts the object, so what an earlier capture left
    // there is dropped before the handler starts adding to it.
    DebugOutputCapture()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
        m_previous = qInstallMessageHandler(&DebugOutputCapture::handle);
    }
    // Hands message output back to the handler that was active before, so output after the scope
    // is no longer collected.
    ~DebugOutputCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Reads the static list, which stays filled after the capture has ended and until the next one
    // is constructed.
    static const QStringList &lines() { return s_lines; }

private:
    // Has to be static because qInstallMessageHandler() takes a plain function pointer. Messages
    // are stored and not passed on to the previous handler, so they do not show in the test output
    // during a capture.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_lines.append(message);
    }
    // Shared by all instances, as the static handler has no object to write to. Two captures alive
    // at once would therefore mix their lines, and the second would clear those of the first.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order declared here, not in the order of the definitions
// below. A slot whose name ends in _data fills the table for the slot of the same name, which then
// runs once per row.
class TestBluetoothProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot of this name once before all the others, so the time scale is in
    // place when the first rig is built.
    void initTestCase();

    // Scanning and matching.
    void matching_data();
    void matching();
    void rawAdvertisementIsLogged();
    void rssiRules();
    void sortsByNameWithUnnamedFirst();
    void simulatedFramesAreFoundWithStableIds();
    void secondStartChangesNothing();
    void scanEndsByItself();
    void scanFailsWithoutAdapter_data();
    void scanFailsWithoutAdapter();
    void stopFailureIsLoggedNotRaised();

    // Connection set-up.
    void connectsAndFindsCharacteristics();
    void unknownPeripheralGetsDefaultName();
    void frameWithoutWakeService();
    void frameWithoutWriteCharacteristicFails();
    void refusedMtuStillConnects();
    void switchingFramesDoesNotReconnectTheOldOne();
    void connectionGivesBackEveryCopyOfThePeripheralId();
    void wakePulseIsTwoSingleByteWrites();
    void wakeWakesASleepingFrame();

    // Commands.
    void getInfoIsNineteenBytes();
    void commandSizeLimit_data();
    void commandSizeLimit();
    void passwordIsMaskedEverywhere();
    void sendWithoutDeviceFails();

    // Messages.
    void greetingMerges_data();
    void greetingMerges();
    void greetingWithoutNetworkAsksForWifi();
    void greetingWithoutRecordIsRefused();
    void wifiListMergesAcrossMessages();
    void wifiListWithBadRssiChangesNothing();
    void frameScanArrivesInSeveralMessages();
    void wifiSetUpWithTheSimulatedFrame_data();
    void wifiSetUpWithTheSimulatedFrame();
    void malformedNotificationsAreIgnored_data();
    void malformedNotificationsAreIgnored();
    void randomNotificationsNeverCrash();
    void notificationWithoutCurrentDeviceIsDropped();

    // Link lifecycle.
    void reconnectsThreeTimesThenGivesUp();
    void frameBackBeforeThirdAttemptReconnects();
    void manualDisconnectDoesNotReconnect();
    void firmwareUpdateRebootDoesNotReconnect();
    void reconnectionOfANetworkedFrameRefreshesIt();
    void repeatedBootNoticesReadOnceMore();
    void ensureConnected();
    void disconnectAllDevices();
    void disposeStopsListening();
};

void TestBluetoothProvider::initTestCase()
{
    // Applies to the whole process and stays in force between tests. A test that needs another
    // scale has to put this one back, as reconnectsThreeTimesThenGivesUp() does with a scope
    // guard.
    TimeScale::setForTesting(timeScale);
}

// --- Scanning and matching ----------------------------------------------------------------------

void TestBluetoothProvider::matching_data()
{
    // Services and companies are the input of the match, and the last column says whether the
    // provider should list the peripheral. Either a known service or a known company is enough on
    // its own.
    QTest::addColumn<QList<QBluetoothUuid>>("services");
    QTest::addColumn<QList<quint16>>("companies");
    QTest::addColumn<bool>("matches");

    // Taken from the GATT definitions and not written out again, so the rows follow the UUID the
    // provider itself uses.
    const QBluetoothUuid frameService = frame_gatt::mainServiceUuid();
    // Same 16-bit value on another base: a full 128-bit comparison tells them apart.
    const QBluetoothUuid otherBase(u"0000fff0-0000-1000-8000-00805f9b34fc"_s);
    QTest::newRow("frame service only") << QList{frameService} << QList<quint16>{} << true;
    QTest::newRow("company 0x013F only")
        << QList<QBluetoothUuid>{} << QList<quint16>{0x013F} << true;
    // The service here is a foreign one: it neither helps nor spoils the match made by the company
    // id.
    QTest::newRow("company 0x1ADF, other service")
        << QList{QBluetoothUuid(quint16(0x180D))} << QList<quint16>{0x1ADF} << true;
    // One below the accepted 0x1ADF, which catches a comparison by range or by part of the id.
    QTest::newRow("company 0x1ADE, other service")
        << QList{QBluetoothUuid(quint16(0x180D))} << QList<quint16>{0x1ADE} << false;
    // The UUID differs from the frame service only in its last byte, fc in place of fb, so a
    // comparison of the 16-bit part alone would wrongly accept it.
    QTest::newRow("service on another base") << QList{otherBase} << QList<quint16>{} << false;
    QTest::newRow("nothing") << QList<QBluetoothUuid>{} << QList<quint16>{} << false;
}

// Feeds one advertisement per row into a running scan and checks whether it becomes a scan result.
void TestBluetoothProvider::matching()
{
    QFETCH(QList<QBluetoothUuid>, services);
    QFETCH(QList<quint16>, companies);
    QFETCH(bool, matches);

    BleRig rig;
    await(rig.bluetooth->startScan());
    rig.central->injectAdvertisement(
        advertisement(frameUuid, u"Frame"_s, -60, services, companies));
    // There is no wait between the injection and this check, so the advertisement has to be
    // handled before injectAdvertisement() returns.
    QCOMPARE(rig.bluetooth->scanResults().size(), matches ? 1 : 0);
}

void TestBluetoothProvider::rawAdvertisementIsLogged()
{
    BleRig rig;
    BleLogTail log;
    await(rig.bluetooth->startScan());
    rig.central->injectAdvertisement(advertisement(
        frameUuid, std::nullopt, -61,
        {frame_gatt::mainServiceUuid(), QBluetoothUuid(quint16(0x180A))}, {0x013F, 0x1ADF}));

    // In the details the peripheral id is cut to eight characters, company ids are hex without
    // leading zeros (0x013F becomes 0x13f), and services are shown by their first eight digits, so
    // the standard base UUID is not repeated.
    const QList<BleLogEntry> raw = log.withMessage(u"RAW: (no name)"_s);
    QCOMPARE(raw.size(), 1);
    QCOMPARE(raw.first().type(), BleLogType::Discovery);
    QCOMPARE(raw.first().details(),
             u"UUID: 00000000..., RSSI: -61, mfg: [0x13f,0x1adf], svc: [0000fff0,0000180a]"_s);
    const QList<BleLogEntry> matched = log.withMessage(u"MATCHED: Unknown"_s);
    QCOMPARE(matched.size(), 1);
    // Both criteria are reported separately, so the entry shows that this advertisement would also
    // have matched with only one of them.
    QCOMPARE(matched.first().details(), u"hasService: true, hasMfg: true"_s);
}

// An RSSI of 127 means that no reading is available. The provider must not show it as a signal
// strength: it keeps the last known value, or uses -100 if it has none.
void TestBluetoothProvider::rssiRules()
{
    BleRig rig;
    await(rig.bluetooth->startScan());
    const QString other = u"00000000-0000-0000-0000-000000000002"_s;
    const QList<QBluetoothUuid> svc{frame_gatt::mainServiceUuid()};

    rig.central->injectAdvertisement(advertisement(frameUuid, u"A"_s, -60, svc, {}));
    // Without the rule for 127, this second advertisement would replace -60 with an impossibly
    // strong signal.
    rig.central->injectAdvertisement(advertisement(frameUuid, u"A"_s, 127, svc, {}));
    rig.central->injectAdvertisement(advertisement(other, u"B"_s, 127, svc, {}));
    QCOMPARE(rig.bluetooth->scanResults().size(), 2);
    QCOMPARE(rig.bluetooth->scanResults().at(0).rssi, -60);  // kept from before
    QCOMPARE(rig.bluetooth->scanResults().at(1).rssi, -100); // nothing known

    // The same peripheral stays one item that follows its latest advertisement, name included.
    rig.central->injectAdvertisement(advertisement(frameUuid, u"A"_s, -72, svc, {}));
    // An advertisement without a name takes the earlier name away again. The item still sorts
    // first, since an empty name comes before "B", so index 0 remains this frame.
    rig.central->injectAdvertisement(advertisement(frameUuid, std::nullopt, -70, svc, {}));
    QCOMPARE(rig.bluetooth->scanResults().size(), 2);
    QCOMPARE(rig.bluetooth->scanResults().at(0).name, QString());
    QCOMPARE(rig.bluetooth->scanResults().at(0).rssi, -70);
    QCOMPARE(rig.bluetooth->scanResults().at(0).peripheral.uuid, frameUuid);

    // A frame repeats its advertisement several times a second: only a change is announced.
    QSignalSpy changed(rig.bluetooth.get(), &BluetoothProvider::changed);
    rig.central->injectAdvertisement(advertisement(frameUuid, std::nullopt, -70, svc, {}));
    // The reading of 127 resolves to the -100 already stored, so this advertisement changes
    // nothing either and must stay silent.
    rig.central->injectAdvertisement(advertisement(other, u"B"_s, 127, svc, {}));
    QCOMPARE(changed.size(), 0);
    // A step of one, from -70 to -71, is already a change: no threshold or smoothing is applied
    // before the signal.
    rig.central->injectAdvertisement(advertisement(frameUuid, std::nullopt, -71, svc, {}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(rig.bluetooth->scanResults().at(0).rssi, -71);
}

// Injects the names in the order B, A, none, a, so that neither order of arrival nor its reverse
// gives the expected list.
void TestBluetoothProvider::sortsByNameWithUnnamedFirst()
{
    BleRig rig;
    await(rig.bluetooth->startScan());
    QSignalSpy changed(rig.bluetooth.get(), &BluetoothProvider::changed);
    const QList<QBluetoothUuid> svc{frame_gatt::mainServiceUuid()};
    rig.central->injectAdvertisement(
        advertisement(u"00000000-0000-0000-0000-000000000001"_s, u"B"_s, -50, svc, {}));
    rig.central->injectAdvertisement(
        advertisement(u"00000000-0000-0000-0000-000000000002"_s, u"A"_s, -50, svc, {}));
    rig.central->injectAdvertisement(
        advertisement(u"00000000-0000-0000-0000-000000000003"_s, std::nullopt, -50, svc, {}));
    // Plain UTF-16 order: upper case before lower case.
    rig.central->injectAdvertisement(
        advertisement(u"00000000-0000-0000-0000-000000000004"_s, u"a"_s, -50, svc, {}));
    QCOMPARE(namesOf(rig.bluetooth->scanResults()), (QStringList{u""_s, u"A"_s, u"B"_s, u"a"_s}));
    // One signal for each of the four new peripherals: inserting and sorting are announced
    // together, not as two changes.
    QCOMPARE(changed.size(), 4);
}

// Uses frames that advertise by themselves, in place of injected events, and scans twice to show
// that a frame keeps its id from one scan to the next.
void TestBluetoothProvider::simulatedFramesAreFoundWithStableIds()
{
    BleRig rig;
    // At 10 ms a frame is heard several times within the shortened scan, which the check of the
    // moving RSSI below depends on.
    rig.central->setAdvertisingInterval(std::chrono::milliseconds(10));
    // The references remain in use while further frames are added, so the rig must keep its frames
    // at fixed addresses.
    SimulatedBleFrame &both = rig.addFrame(frameMac, u"Kitchen"_s);
    SimulatedBleFrame &mfgOnly = rig.addFrame(0x0000000000A1ULL, u"Hall"_s);
    // Recognised by its company id alone, so it covers the second way to match with a frame that
    // really advertises.
    mfgOnly.setAdvertising(SimulatedBleFrame::Advertising::ManufacturerOnly);
    mfgOnly.setCompanyId(0x013F);
    SimulatedBleFrame &stranger = rig.addFrame(0x0000000000B2ULL, u"Headphones"_s);
    // Advertises nothing that identifies a frame, so it must be missing from the results although
    // it is within reach.
    stranger.setAdvertising(SimulatedBleFrame::Advertising::Nothing);
    both.setRssi(-55, 3, 4); // moves, and every fourth advertisement says 127

    for (int scan = 0; scan < 2; ++scan) {
        await(rig.bluetooth->startScan());
        // The size is polled because the frames advertise on their own timers and not when the
        // scan starts.
        QTRY_COMPARE(rig.bluetooth->scanResults().size(), 2);
        QCOMPARE(namesOf(rig.bluetooth->scanResults()), (QStringList{u"Hall"_s, u"Kitchen"_s}));
        QCOMPARE(rig.bluetooth->scanResults().at(1).peripheral.uuid, frameUuid);
        QCOMPARE(rig.bluetooth->scanResults().at(0).peripheral.uuid,
                 u"00000000-0000-0000-0000-0000000000a1"_s);
        // Let the RSSI move through a few rounds, 127 among them: it never shows.
        QTest::qWait(100);
        // Index 1 is Kitchen, as Hall sorts before it. The bounds are the base value -55 plus and
        // minus the movement of 3, so neither 127 nor the fallback of -100 would pass.
        const int rssi = rig.bluetooth->scanResults().at(1).rssi;
        QVERIFY2(rssi >= -58 && rssi <= -52, qPrintable(QString::number(rssi)));
        await(rig.bluetooth->stopScan());
    }
    // The MAC text comes from the same 48 bits as the UUID, here in upper case and separated by
    // colons.
    QCOMPARE(both.macAddress(), u"A1:B2:C3:D4:E5:F6"_s);
}

// A start during a running scan has to be a no-op: it must neither empty the results nor log a
// second start. The log tail begins after the first start, so an entry seen here could only come
// from the second one.
void TestBluetoothProvider::secondStartChangesNothing()
{
    BleRig rig;
    await(rig.bluetooth->startScan());
    rig.central->injectAdvertisement(
        advertisement(frameUuid, u"A"_s, -60, {frame_gatt::mainServiceUuid()}, {}));
    BleLogTail log;
    await(rig.bluetooth->startScan());
    QCOMPARE(rig.bluetooth->scanResults().size(), 1);
    QVERIFY(rig.bluetooth->isScanning());
    QCOMPARE(log.count(u"Starting BLE scan..."_s), 0);
}

// Follows the countdown of a scan that nobody stops, through the changed() signal.
void TestBluetoothProvider::scanEndsByItself()
{
    BleRig rig;
    // Takes one value per changed() signal, so the final comparison also fails when a signal is
    // missing or sent twice.
    QList<int> countdown;
    connect(rig.bluetooth.get(), &BluetoothProvider::changed, rig.bluetooth.get(),
            [&] { countdown.append(rig.bluetooth->scanCountdown()); });
    await(rig.bluetooth->startScan());
    QVERIFY(rig.bluetooth->isScanning());
    QVERIFY(rig.central->isDiscovering());
    // The 5000 ms are an upper limit in real time. The scan itself ends much sooner, after eleven
    // scaled ticks.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bluetooth->isScanning(), 5000);
    // The countdown goes back to its start value of 10 once the scan has ended, which is also the
    // last value in the recorded list.
    QCOMPARE(rig.bluetooth->scanCountdown(), 10);
    QVERIFY(!rig.central->isDiscovering());
    // Start, ten ticks from 9 down to 0, then the stop on the eleventh.
    QCOMPARE(countdown, (QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10}));
}

// Both adapter states raise their error with the prefix "Scan failed: " but need their own
// explanation, because the user can switch an adapter on but not conjure one up.
void TestBluetoothProvider::scanFailsWithoutAdapter_data()
{
    QTest::addColumn<sim::SimulatedBleCentral::AdapterState>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << sim::SimulatedBleCentral::AdapterState::Absent
                            << u"Scan failed: No Bluetooth adapter found"_s;
    QTest::newRow("off") << sim::SimulatedBleCentral::AdapterState::PoweredOff
                         << u"Scan failed: Bluetooth is switched off"_s;
}

// A start that fails raises its error to the caller, leaves exactly one error entry and does not
// count as scanning.
void TestBluetoothProvider::scanFailsWithoutAdapter()
{
    QFETCH(sim::SimulatedBleCentral::AdapterState, state);
    QFETCH(QString, text);
    BleRig rig;
    BleLogTail log;
    // Set after the rig is built and before the scan, so the fault is met by startScan() itself.
    rig.central->setAdapterState(state);
    QCOMPARE(errorText([&] { await(rig.bluetooth->startScan()); }), text);
    QVERIFY(!rig.bluetooth->isScanning());
    const QList<BleLogEntry> failed = log.withMessage(u"Scan failed"_s);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().type(), BleLogType::Error);
    // The countdown still ends with a stop.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(u"Stopping BLE scan..."_s) == 1, 5000);
}

// Stopping is a clean-up step, so a central that refuses it must not turn into an error for the
// caller. The await() below would pass on such an error and fail the test.
void TestBluetoothProvider::stopFailureIsLoggedNotRaised()
{
    BleRig rig;
    BleLogTail log;
    await(rig.bluetooth->startScan());
    rig.central->setStopDiscoveryFails(true);
    await(rig.bluetooth->stopScan());
    // The provider counts itself as stopped even though the central reported a failure, so a new
    // scan is not blocked by the old one.
    QVERIFY(!rig.bluetooth->isScanning());
    QCOMPARE(log.count(u"Error stopping scan"_s), 1);
}

// --- Connection set-up ---------------------------------------------------------------------------

void TestBluetoothProvider::connectsAndFindsCharacteristics()
{
    // Connects to a scanned frame and checks each result of the set-up: the characteristics, the
    // enabled notifications, the log, and the device record that the connected event creates.
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac, u"Kitchen"_s);
    // The scan supplies the name for the record. Without it the frame would get the default name,
    // as unknownPeripheralGetsDefaultName() shows.
    await(rig.bluetooth->startScan());
    QTRY_COMPARE(rig.bluetooth->scanResults().size(), 1);
    BleLogTail log;

    await(rig.bluetooth->connectToPeripheral(rig.bluetooth->scanResults().first().peripheral));
    QVERIFY(rig.bluetooth->isConnected());
    // Refers to the provider's own connection info and not to a copy, so it follows the provider's
    // later state.
    const std::optional<DeviceConnectionInfo> &info = rig.bluetooth->currentDevice();
    QVERIFY(info);
    QCOMPARE(info->peripheral.uuid, frameUuid);
    QCOMPARE(info->notifyCharacteristic->uuid, frame_gatt::notifyCharacteristicUuid());
    QCOMPARE(info->writeCharacteristic->uuid, frame_gatt::writeCharacteristicUuid());
    QCOMPARE(info->wakeCharacteristic->uuid, frame_gatt::wakeCharacteristicUuid());
    // Checked on the frame's side: finding the notify characteristic is not enough, the provider
    // also has to subscribe to it, or no answer would ever arrive.
    QVERIFY(frame.notificationsEnabled());
    QCOMPARE(log.count(u"Connection complete"_s), 1);
    QCOMPARE(log.count(u"Found main service (FFF0)"_s), 1);
    QCOMPARE(log.count(u"Found wake service (F000)"_s), 1);
    QCOMPARE(log.withMessage(u"connectionStateChanged event: connected"_s).first().details(),
             u"peripheral: "_s + frameUuid);

    // The connected event gave the device holder a record with the scanned name.
    QVERIFY(rig.devices().connectedDevice());
    QCOMPARE(rig.devices().connectedDevice()->name(), u"Kitchen"_s);
    // The record is first keyed by the peripheral UUID. The address changes to the MAC text once
    // device information has been read over HTTP, as ensureConnected() shows.
    QCOMPARE(rig.devices().connectedDevice()->address(), frameUuid);
}

// No scan has run, so the provider has never heard the name Kitchen and falls back to the default,
// although the frame itself carries that name.
void TestBluetoothProvider::unknownPeripheralGetsDefaultName()
{
    BleRig rig;
    rig.addFrame(frameMac, u"Kitchen"_s);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    QCOMPARE(rig.devices().connectedDevice()->name(), u"Quillora Panora"_s);
}

// The wake service is optional. The connection succeeds without it, and only a later sendWake()
// fails, with its own error text and log entry and without a write to the frame.
void TestBluetoothProvider::frameWithoutWakeService()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    frame.setHasWakeService(false);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    QVERIFY(rig.bluetooth->currentDevice());
    QVERIFY(!rig.bluetooth->currentDevice()->wakeCharacteristic);

    BleLogTail log;
    QCOMPARE(errorText([&] { await(rig.bluetooth->sendWake()); }),
             u"Wake characteristic not found"_s);
    QCOMPARE(log.count(u"sendWake: Wake characteristic not found"_s), 1);
    QVERIFY(frame.wakeWrites().isEmpty());
}

// The write characteristic is required, unlike the wake one, so set-up fails without it. The text
// shown to the user, compared as a whole, is Chinese for "Discovering services and characteristics
// failed: write characteristic not found", the step followed by its cause.
void TestBluetoothProvider::frameWithoutWriteCharacteristicFails()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    frame.setHasWriteCharacteristic(false);
    BleLogTail log;
    const QString text =
        errorText([&] { await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid})); });
    QCOMPARE(text, u"发现服务和特征值失败: 写入特征值未找到"_s);
    // The failure is logged once on each of three levels: the missing characteristic, the
    // discovery step, and the connection as a whole.
    QCOMPARE(log.count(u"Write characteristic NOT FOUND"_s), 1);
    QCOMPARE(log.count(u"discoverServicesAndCharacteristics failed"_s), 1);
    QCOMPARE(log.count(u"Connection failed"_s), 1);
    // The link was already up when discovery failed, so the provider has to close it again.
    // Otherwise the frame would stay occupied by a connection that nobody uses.
    QVERIFY(!frame.isConnected());
    QVERIFY(!rig.bluetooth->isConnected());
}

// A larger MTU is only requested, not required. The refusal is logged as an error and the set-up
// goes on. The last check sends a command of 39 + 150 + 52 = 241 bytes, one over the fixed limit,
// which therefore applies with or without a negotiated MTU.
void TestBluetoothProvider::refusedMtuStillConnects()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    frame.setRefusesMtu(true);
    BleLogTail log;
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    QVERIFY(rig.bluetooth->isConnected());
    QCOMPARE(log.count(u"MTU negotiation failed (continuing anyway)"_s), 1);
    // Counts the error entries of the whole connection, so any error besides the refused MTU would
    // show.
    qsizetype errors = 0;
    for (const BleLogEntry &entry : log.entries())
        errors += entry.type() == BleLogType::Error;
    QCOMPARE(errors, 1);
    // Commands stay limited to 240 bytes whatever the MTU.
    QCOMPARE(errorText(
                 [&] { await(rig.bluetooth->connectWiFi(QString(150, u's'), QString(52, u'p'))); }),
             u"Data length exceeds MTU limit"_s);
}

// Switching drops the link to the first frame on purpose. That loss must not be taken for an
// accident and start the reconnection to the old frame.
void TestBluetoothProvider::switchingFramesDoesNotReconnectTheOldOne()
{
    BleRig rig;
    SimulatedBleFrame &first = rig.addFrame(frameMac, u"First"_s);
    SimulatedBleFrame &second = rig.addFrame(0x0000000000C3ULL, u"Second"_s);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    // With the second frame out of reach the switch ends without any connection, the situation in
    // which a mistaken reconnection to the first would be free to run.
    second.setPoweredOn(false);
    BleLogTail log;
    // Leaving the first frame for one that cannot be reached.
    errorText(
        [&] { await(rig.bluetooth->connectToPeripheral(BlePeripheral{second.peripheralUuid()})); });
    QVERIFY(!first.isConnected());
    // Three scaled delays are 300 ms, enough for a wrongly scheduled attempt to show up.
    QTest::qWait(3 * TimeScale::scaled(BluetoothProvider::reconnectDelay).count());
    // The one call is the attempt to reach the second frame. A reconnection would add another.
    QCOMPARE(log.count(u"Calling centralManager.connect()"_s), 1);
    QVERIFY(!first.isConnected());
    QVERIFY(!rig.bluetooth->isReconnecting());
}

void TestBluetoothProvider::connectionGivesBackEveryCopyOfThePeripheralId()
{
    // A holder that releases the id text once too often frees it under another holder, which
    // fails much later wherever that one goes. Counted on a text shared with nothing else, with
    // a second copy keeping it alive so that a lost reference shows as a count and not a crash.
    QString id(frameUuid.constData(), frameUuid.size());
    // With id and keeper the count starts at 2. The text is built from raw characters and not
    // copied from frameUuid, whose other holders would blur the count.
    QString keeper = id;
    // Reads the reference counter inside QString's implicitly shared data. This goes through Qt's
    // internal data pointer and not its public string interface, so it is tied to how Qt lays that
    // data out.
    const auto holders = [&id] { return id.data_ptr().d_ptr()->ref_.loadRelaxed(); };
    QCOMPARE(holders(), 2);
    {
        BleRig rig;
        rig.addFrame(frameMac);
        await(rig.bluetooth->connectToPeripheral(BlePeripheral{id}));
        QVERIFY(rig.bluetooth->isConnected());
        // Shows that the provider and the central really share this text while connected. If they
        // made deep copies, the final count would be 2 whatever they did.
        QVERIFY(holders() > 2);
        // The inner scope ends after this, so the rig with its provider and central is destroyed
        // before the count is taken again.
        await(rig.bluetooth->manualDisconnect());
    }
    QTest::qWait(20); // tasks winding down let go of their copies
    // A lower count means that someone released a copy twice, a higher one that a copy is still
    // held somewhere.
    QCOMPARE(holders(), 2);
    QCOMPARE(keeper, frameUuid);
}

// The pulse is a 1 followed by a 0, each in a write of its own. It goes to the wake
// characteristic, so the list of command writes has to stay empty.
void TestBluetoothProvider::wakePulseIsTwoSingleByteWrites()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    await(rig.bluetooth->sendWake());
    QCOMPARE(frame.wakeWrites(), (QList<QByteArray>{QByteArray(1, '\x01'), QByteArray(1, '\x00')}));
    QCOMPARE(frame.wakePulses(), 1);
    QVERIFY(frame.commandWrites().isEmpty());
}

// Asks for the greeting twice, before and after the wake pulse, so that the pulse is the only
// difference between silence and an answer.
void TestBluetoothProvider::wakeWakesASleepingFrame()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    frame.setNeedsWake(true);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    // Created after connecting, because the connection itself sets the device record and would be
    // counted.
    QSignalSpy changed(&rig.devices(), &DeviceProvider::changed);
    // Completes without an error although the frame is asleep: the task covers the write only, and
    // the greeting would arrive separately as a notification.
    await(rig.bluetooth->getGreetInfo());
    QTest::qWait(50);
    QCOMPARE(changed.size(), 0); // asleep: no greeting
    await(rig.bluetooth->sendWake());
    QVERIFY(!frame.isAsleep());
    await(rig.bluetooth->getGreetInfo());
    // Polled, since the answer comes later than the end of the write.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(rig.devices().connectedDevice()->screenWidth(), 800);
}

// --- Commands ------------------------------------------------------------------------------------

void TestBluetoothProvider::getInfoIsNineteenBytes()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    BleLogTail log;
    await(rig.bluetooth->getGreetInfo());
    // The object has 17 bytes and the closing carriage return and line feed make 19. The bytes are
    // compared as a whole, because the order of keys and the absence of spaces are part of the
    // size.
    QCOMPARE(frame.commandWrites(), QList<QByteArray>{QByteArray("{\"cmd\":\"getInfo\"}\r\n")});
    QCOMPARE(frame.commandWrites().first().size(), 19);
    const QList<BleLogEntry> sent = log.withMessage(u"CMD: getInfo"_s);
    QCOMPARE(sent.size(), 1);
    // The log shows the command with its real line ending and the number of bytes sent.
    QCOMPARE(sent.first().details(), u"data: {\"cmd\":\"getInfo\"}\r\n (19 bytes)"_s);
    QCOMPARE(log.count(u"Write successful"_s), 1);

    await(rig.bluetooth->scanWiFi());
    QCOMPARE(frame.commandWrites().last(), QByteArray("{\"cmd\":\"scanWiFi\"}\r\n"));
}

void TestBluetoothProvider::commandSizeLimit_data()
{
    // The third column tells whether the command fits. The limit is 240 bytes for the whole
    // command, so 240 - 39 = 201 bytes remain for SSID and password together.
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    // 39 bytes of frame plus SSID and password as encoded JSON string contents.
    QTest::newRow("201 ascii") << QString(100, u's') << QString(101, u'p') << true;
    // One byte more than the row above: 39 + 100 + 102 = 241.
    QTest::newRow("202 ascii") << QString(100, u's') << QString(102, u'p') << false;
    // "é" is two bytes in UTF-8; a quote is escaped to two bytes.
    QTest::newRow("201 with utf-8 and escapes")
        << (QString(98, u's') + u"é"_s) << (QString(99, u'p') + u"\""_s) << true;
    // The text has only 98 + 2 + 100 = 200 characters, but each "é" takes two bytes, which gives
    // 202 and a command of 241. A limit counted in characters would let it through.
    QTest::newRow("202 with utf-8") << (QString(98, u's') + u"éé"_s) << QString(100, u'p') << false;
}

// Checks both sides of the limit: the largest command is sent whole, and one byte more is refused
// before anything is written.
void TestBluetoothProvider::commandSizeLimit()
{
    QFETCH(QString, ssid);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    BleLogTail log;
    if (sent) {
        await(rig.bluetooth->connectWiFi(ssid, password));
        QCOMPARE(frame.commandWrites().size(), 1);
        // The accepted rows sit exactly on the limit, so this also proves that escapes and UTF-8
        // were counted as encoded.
        QCOMPARE(frame.commandWrites().first().size(), 240);
        QVERIFY(frame.commandWrites().first().endsWith("\r\n"));
    } else {
        QCOMPARE(errorText([&] { await(rig.bluetooth->connectWiFi(ssid, password)); }),
                 u"Data length exceeds MTU limit"_s);
        // No shortened or partial command may reach the frame.
        QVERIFY(frame.commandWrites().isEmpty());
        QCOMPARE(log.withMessage(u"Data exceeds MTU"_s).first().details(), u"241 > 240"_s);
    }
}

// The password may appear only in the bytes sent to the frame. The test searches the debug output,
// the BLE log and the general log for it, after one successful send and one that fails.
void TestBluetoothProvider::passwordIsMaskedEverywhere()
{
    const QString secret = u"s3cr3t-P@ss"_s;
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    // The network expects this very password, so joining it further down proves that masking did
    // not alter the command itself.
    frame.setVisibleNetworks({{u"Home"_s, -50, secret}});
    frame.setWifiAddressProvider([] { return u"127.0.0.1:8123"_s; });
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));

    BleLogTail log;
    QSignalSpy received(&frame, &SimulatedBleFrame::commandReceived);
    {
        // The capture covers both sends and ends with this block, which puts the previous handler
        // back before the remaining checks.
        DebugOutputCapture debug;
        await(rig.bluetooth->connectWiFi(u"Home"_s, secret));
        QTRY_COMPARE(frame.wifiSsid(), u"Home"_s); // the frame got the real password
        // A failing send of the same password leaves no trace either.
        frame.dropLink();
        // The second send has to find no device, so the loss of the link must have reached the
        // provider first.
        QTRY_VERIFY(!rig.bluetooth->currentDevice());
        // The error is expected and its text does not matter here, only what the failing send
        // writes to the outputs.
        errorText([&] { await(rig.bluetooth->connectWiFi(u"Home"_s, secret)); });
        // Delivers events that are still queued, so that lines written by them are captured before
        // the search.
        QCoreApplication::processEvents();
        for (const QString &line : DebugOutputCapture::lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    // Only the first send reached the frame. The one after the link was lost never became a
    // command.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<QJsonObject>().value(u"pwd").toString(), secret);

    // A single entry, although connectWiFi() was called twice: the call without a device fails
    // before the command is logged.
    const QList<BleLogEntry> cmd = log.withMessage(u"CMD: connWiFi"_s);
    QCOMPARE(cmd.size(), 1);
    // The mask is always the same six asterisks here, while the password has eleven characters.
    // The logged size is that of the real command: 39 + 4 for "Home" + 11 = 54 bytes.
    const QString expected = u"{\"cmd\":\"connWiFi\",\"ssid\":\"Home\",\"pwd\":\"******\"}\r\n"_s;
    // n is the size of the real command.
    QCOMPARE(cmd.first().details(),
             u"data: %1 (%2 bytes)"_s.arg(expected, QString::number(39 + 4 + secret.size())));
    QVERIFY(!log.mentions(secret));
    // Guards the loop below, which would pass without checking anything if the log were empty.
    QVERIFY(!Logger::entries().empty());
    for (const LogEntry &entry : Logger::entries())
        QVERIFY2(!entry.toString().contains(secret), qPrintable(entry.toString()));
}

// JSON commands and the wake pulse take different paths to the frame, so both are checked for the
// same error when no device is connected.
void TestBluetoothProvider::sendWithoutDeviceFails()
{
    BleRig rig;
    BleLogTail log;
    QCOMPARE(errorText([&] { await(rig.bluetooth->getGreetInfo()); }), u"No device connected"_s);
    QCOMPARE(log.count(u"_sendJsonData: No device connected"_s), 1);
    QCOMPARE(errorText([&] { await(rig.bluetooth->sendWake()); }), u"No device connected"_s);
}

// --- Messages ------------------------------------------------------------------------------------

void TestBluetoothProvider::greetingMerges_data()
{
    QTest::addColumn<QByteArray>("notification");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("wifiIP");
    QTest::addColumn<qint64>("signal");
    QTest::addColumn<QString>("connecting");

    // White space around the JSON is trimmed. Signal keeps its old value because its key is
    // absent, whereas "connecting" is emptied: a greeting that does not name a network being
    // joined means that none is.
    QTest::newRow("only sip, surrounded by spaces")
        << QByteArray("  \r\n {\"msg\":\"greet\",\"data\":{\"sip\":\"10.0.0.9\"}}  \n") << true
        << u"10.0.0.9"_s << qint64(-61) << QString();
    // A null is treated like an absent key for the address and the signal, so both keep their old
    // values.
    QTest::newRow("null values keep")
        << QByteArray(R"({"msg":"greet","data":{"sip":null,"rssi":null,"connecting":"Lab"}})")
        << true << u"10.0.0.1"_s << qint64(-61) << u"Lab"_s;
    // A value of the wrong type rejects the whole greeting. This shows in "Old" staying in place,
    // which an accepted greeting without "connecting" would have cleared.
    QTest::newRow("rssi as text") << QByteArray(R"({"msg":"greet","data":{"rssi":"-40"}})") << false
                                  << u"10.0.0.1"_s << qint64(-61) << u"Old"_s;
    // The signal has to be a whole number. It is refused and not rounded.
    QTest::newRow("rssi fractional") << QByteArray(R"({"msg":"greet","data":{"rssi":-40.5}})")
                                     << false << u"10.0.0.1"_s << qint64(-61) << u"Old"_s;
    QTest::newRow("data not an object") << QByteArray(R"({"msg":"greet","data":"x"})") << false
                                        << u"10.0.0.1"_s << qint64(-61) << u"Old"_s;
    // An address that cannot be used never becomes the record's; the rest of the greeting is
    // applied.
    QTest::newRow("sip with a path")
        << QByteArray(R"({"msg":"greet","data":{"sip":"10.0.0.9/x?y","rssi":-40}})") << true
        << u"10.0.0.1"_s << qint64(-40) << QString();
    // An address with a user part is skipped like one with a path, since the base URL is built
    // from it. The greeting still counts as applied.
    QTest::newRow("sip with a user")
        << QByteArray(R"({"msg":"greet","data":{"sip":"me@10.0.0.9"}})") << true << u"10.0.0.1"_s
        << qint64(-61) << QString();
    // White space at the edges is removed and the address is then usable, unlike one with foreign
    // parts in it.
    QTest::newRow("sip with a trailing space")
        << QByteArray(R"({"msg":"greet","data":{"sip":"10.0.0.9 "}})") << true << u"10.0.0.9"_s
        << qint64(-61) << QString();
    // A bare IPv6 address is put in brackets, as a URL requires: without them its colons could not
    // be told from the one before a port.
    QTest::newRow("bare IPv6 sip") << QByteArray(R"({"msg":"greet","data":{"sip":"fe80::9"}})")
                                   << true << u"[fe80::9]"_s << qint64(-61) << QString();
    // An empty text is a statement by the frame that it has no address, so it clears the stored
    // one. That differs from null or an absent key.
    QTest::newRow("empty sip") << QByteArray(R"({"msg":"greet","data":{"sip":""}})") << true
                               << QString() << qint64(-61) << QString();
    // The only row that changes the other fields too. greetingMerges() recognises it by its name,
    // so the two must be renamed together.
    QTest::newRow("all keys")
        << QByteArray(R"({"msg":"greet","data":{"ssid":"Lab","sip":"10.0.0.2","rssi":-40,)"
                      R"("board":"B2","batt":55,"ver":"2.0.0","screen":"S2","w":1600,"h":1200}})")
        << true << u"10.0.0.2"_s << qint64(-40) << QString();
}

// Puts a filled record in place, sends one greeting, and checks which fields were replaced and
// which were kept.
void TestBluetoothProvider::greetingMerges()
{
    QFETCH(QByteArray, notification);
    QFETCH(bool, applied);
    QFETCH(QString, wifiIP);
    QFETCH(qint64, signal);
    QFETCH(QString, connecting);

    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    // copyWith() changes the named fields and takes the rest from the record made on connecting.
    // C++ requires the names in a designated initializer to follow the order in which the fields
    // are declared.
    const DeviceModel before =
        rig.devices().connectedDevice()->copyWith({.signalStrength = -61,
                                                   .batteryLevel = 90,
                                                   .firmwareVersion = u"1.0.0"_s,
                                                   .wifiSSID = u"Home"_s,
                                                   .wifiIP = u"10.0.0.1"_s,
                                                   .connectingSSID = u"Old"_s,
                                                   .screenWidth = 800});
    rig.devices().setConnectedDevice(before);

    BleLogTail log;
    frame.sendRawNotification(notification);
    // Checked straight after the notification was sent, so the provider has to handle it before
    // sendRawNotification() returns.
    QCOMPARE(log.count(u"Error handling notification"_s), applied ? 0 : 1);
    const DeviceModel &after = *rig.devices().connectedDevice();
    QCOMPARE(after.wifiIP(), wifiIP);
    QCOMPARE(after.signalStrength(), signal);
    QCOMPARE(after.connectingSSID(), connecting);
    if (QByteArray(QTest::currentDataTag()) == "all keys") {
        QCOMPARE(after.wifiSSID(), u"Lab"_s);
        QCOMPARE(after.boardType(), u"B2"_s);
        QCOMPARE(after.batteryLevel(), 55);
        QCOMPARE(after.firmwareVersion(), u"2.0.0"_s);
        QCOMPARE(after.screenType(), u"S2"_s);
        QCOMPARE(after.screenWidth(), 1600);
        QCOMPARE(after.screenHeight(), 1200);
    } else {
        QCOMPARE(after.wifiSSID(), u"Home"_s);
        QCOMPARE(after.batteryLevel(), 90);
        QCOMPARE(after.firmwareVersion(), u"1.0.0"_s);
        QCOMPARE(after.screenWidth(), 800);
    }
    // Neither the name nor the time of the last connection comes from a greeting, so both must
    // survive every row.
    QCOMPARE(after.name(), before.name());
    QCOMPARE(after.lastConnected(), before.lastConnected());
    if (applied) {
        QCOMPARE(log.withMessage(u"Device updated from greet"_s).first().details(),
                 u"wifiIP: "_s + wifiIP);
        QCOMPARE(rig.devices().baseUrl(), wifiIP.isEmpty() ? QString() : u"http://"_s + wifiIP);
    }
}

// Set-up is asked for when a greeting leaves the frame without a network and without one it is
// joining.
void TestBluetoothProvider::greetingWithoutNetworkAsksForWifi()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    int asked = 0;
    rig.bluetooth->setOnWifiConfigNeeded([&] { ++asked; });
    BleLogTail log;

    // An empty SSID and no "connecting" key: the frame knows no network and is not trying to join
    // one.
    frame.sendRawNotification(R"({"msg":"greet","data":{"ssid":""}})");
    QCOMPARE(asked, 1);
    QCOMPARE(log.count(u"Device needs WiFi config"_s), 1);
    // A frame that is joining a network does not need set-up.
    frame.sendRawNotification(R"({"msg":"greet","data":{"ssid":"","connecting":"Home"}})");
    QCOMPARE(asked, 1);
    // Without a callback the entry is still written.
    rig.bluetooth->setOnWifiConfigNeeded({});
    // Carries no keys at all, which also takes back the "connecting" of the message before. The
    // frame is again without a network, so the second log entry is due, now with no callback to
    // run.
    frame.sendRawNotification(R"({"msg":"greet","data":{}})");
    QCOMPARE(log.count(u"Device needs WiFi config"_s), 2);
}

// A greeting updates a record but never creates one. Here the link is still up while the record
// has been removed, and the refusal has to be logged without bringing the record back.
void TestBluetoothProvider::greetingWithoutRecordIsRefused()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    rig.devices().setConnectedDevice(std::nullopt);
    BleLogTail log;
    frame.sendRawNotification(R"({"msg":"greet","data":{"sip":"10.0.0.1"}})");
    QCOMPARE(log.withMessage(u"connectedDevice check"_s).first().details(), u"isNull: true"_s);
    QCOMPARE(log.count(u"Cannot process greet: connectedDevice is null!"_s), 1);
    QVERIFY(!rig.devices().connectedDevice());
}

// Results of a network scan may be spread over several messages. They are merged by SSID and
// sorted with the strongest signal first.
void TestBluetoothProvider::wifiListMergesAcrossMessages()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    // The simulated frame would otherwise answer scanWiFi with networks of its own and mix them
    // into the list.
    frame.setSilent(true); // only the messages below arrive
    await(rig.bluetooth->scanWiFi());
    QVERIFY(rig.bluetooth->isWifiScanning());
    frame.setSilent(false);

    frame.sendRawNotification(R"({"msg":"scanWiFi","list":[{"s":"Home","r":-70}]})");
    // The first message already ends the scanning state. Later ones still add to the list.
    QVERIFY(!rig.bluetooth->isWifiScanning());
    // Home goes from -70 to -50 and stays a single item despite its repetition. Entries whose SSID
    // is empty, null or absent are dropped; with their -10 they would otherwise head the list. The
    // number 42 becomes the text "42", and Attic without a signal gets -200, which puts it last.
    frame.sendRawNotification(
        R"({"msg":"scanWiFi","list":[{"s":"Home","r":-50},{"s":"Lab","r":-80},{"s":"","r":-10},)"
        R"({"s":null,"r":-10},{"r":-10},{"s":"Attic"},{"s":"Home","r":-50},{"s":42,"r":-90},)"
        R"({"s":"Net%2","r":-46}]})");
    QStringList seen;
    for (const WiFiNetwork &network : rig.bluetooth->wifiNetworks())
        seen.append(network.toString());
    // An SSID is the frame's text: its "%2" is not a placeholder.
    QCOMPARE(seen, (QStringList{u"WiFiNetwork(ssid: Net%2, rssi: -46)"_s,
                                u"WiFiNetwork(ssid: Home, rssi: -50)"_s,
                                u"WiFiNetwork(ssid: Lab, rssi: -80)"_s,
                                u"WiFiNetwork(ssid: 42, rssi: -90)"_s,
                                u"WiFiNetwork(ssid: Attic, rssi: -200)"_s}));

    // A message without a list still ends the scan; clearing empties the list.
    rig.bluetooth->clearWiFiNetworks();
    QVERIFY(rig.bluetooth->wifiNetworks().isEmpty());
    frame.setSilent(true);
    await(rig.bluetooth->scanWiFi());
    frame.setSilent(false);
    // The list is a text and not an array, which is tolerated as a message without networks and is
    // not an error.
    frame.sendRawNotification(R"({"msg":"scanWiFi","list":"none"})");
    QVERIFY(!rig.bluetooth->isWifiScanning());
    QVERIFY(rig.bluetooth->wifiNetworks().isEmpty());
}

// A message is applied as a whole or not at all: one unusable signal value discards the valid
// entries beside it.
void TestBluetoothProvider::wifiListWithBadRssiChangesNothing()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    frame.setSilent(true);
    await(rig.bluetooth->scanWiFi());
    frame.setSilent(false);
    frame.sendRawNotification(R"({"msg":"scanWiFi","list":[{"s":"Home","r":-70}]})");
    BleLogTail log;
    frame.sendRawNotification(
        R"({"msg":"scanWiFi","list":[{"s":"Lab","r":-20},{"s":"X","r":"-1"}]})");
    QCOMPARE(log.count(u"Error handling notification"_s), 1);
    // Lab came first in the failed message and was valid, yet it is missing, so the list is
    // changed only after every element has been read.
    QCOMPARE(rig.bluetooth->wifiNetworks(), QList<WiFiNetwork>{WiFiNetwork(u"Home"_s, -70)});

    frame.setSilent(true); // only the message below arrives
    await(rig.bluetooth->scanWiFi());
    frame.setSilent(false);
    // A fractional signal fails like a text does, here during a running scan, to show what the
    // failure does to the scanning state.
    frame.sendRawNotification(R"({"msg":"scanWiFi","list":[{"s":"Lab","r":-20.5}]})");
    QVERIFY(rig.bluetooth->isWifiScanning()); // stays true: the message failed
}

// Runs the merge with messages that the simulated frame splits by itself.
void TestBluetoothProvider::frameScanArrivesInSeveralMessages()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    // "A" is listed twice, as with two access points of one network. At two per message the
    // entries arrive as A and B, then C and A, then D, so the repeated name spans two messages.
    frame.setVisibleNetworks({{u"A"_s, -80, {}},
                              {u"B"_s, -40, {}},
                              {u"C"_s, -60, {}},
                              {u"A"_s, -55, {}},
                              {u"D"_s, -90, {}}});
    frame.setNetworksPerScanMessage(2);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    BleLogTail log;
    await(rig.bluetooth->scanWiFi());
    // Five networks at two per message make three messages. Waiting for the third ensures that the
    // list below is complete.
    QTRY_COMPARE(log.count(u"Processing scanWiFi message"_s), 3);
    QCOMPARE(rig.bluetooth->wifiNetworks(),
             (QList<WiFiNetwork>{{u"B"_s, -40}, {u"A"_s, -55}, {u"C"_s, -60}, {u"D"_s, -90}}));
}

void TestBluetoothProvider::wifiSetUpWithTheSimulatedFrame_data()
{
    // The last column tells whether the frame ends up on the network. It takes both a frame that
    // is willing to join and the right password.
    QTest::addColumn<SimulatedBleFrame::JoinBehaviour>("behaviour");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("joins");
    QTest::newRow("joins") << SimulatedBleFrame::JoinBehaviour::Join << u"right"_s << true;
    QTest::newRow("wrong password")
        << SimulatedBleFrame::JoinBehaviour::Join << u"wrong"_s << false;
    // The password is right but the frame reports it as wrong, so the provider has to follow the
    // frame's answer and not the input.
    QTest::newRow("refuses") << SimulatedBleFrame::JoinBehaviour::WrongPassword << u"right"_s
                             << false;
    // The attempt never ends, neither in success nor in failure, which is a third outcome with its
    // own checks below.
    QTest::newRow("never") << SimulatedBleFrame::JoinBehaviour::Never << u"right"_s << false;
}

// Walks through the whole set-up in the order used on a new frame: connect, wake, greet, list
// networks, send the password, and greet again until the result is known.
void TestBluetoothProvider::wifiSetUpWithTheSimulatedFrame()
{
    QFETCH(SimulatedBleFrame::JoinBehaviour, behaviour);
    QFETCH(QString, password);
    QFETCH(bool, joins);

    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac, u"Kitchen"_s);
    frame.setVisibleNetworks({{u"Home"_s, -45, u"right"_s}, {u"Lab"_s, -70, {}}});
    frame.setWifiAddressProvider([] { return u"127.0.0.1:8123"_s; });
    frame.setJoinBehaviour(behaviour);
    // Shorter than the 100 ms waited after connectWiFi(), so that the outcome is settled before
    // the next greeting is requested.
    frame.setJoinDelay(std::chrono::milliseconds(40));
    int asked = 0;
    rig.bluetooth->setOnWifiConfigNeeded([&] { ++asked; });

    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    await(rig.bluetooth->sendWake());
    await(rig.bluetooth->getGreetInfo());
    // The first greeting comes from a frame without a network, so set-up is asked for once. Later
    // checks on the counter build on this value.
    QTRY_COMPARE(asked, 1);
    await(rig.bluetooth->scanWiFi());
    QTRY_COMPARE(rig.bluetooth->wifiNetworks().size(), 2);
    await(rig.bluetooth->connectWiFi(u"Home"_s, password));
    QTest::qWait(100);
    // The device screen keeps asking for the greeting while it waits.
    await(rig.bluetooth->getGreetInfo());
    QTest::qWait(50);

    // Bound only after the last wait, so it refers to the record with the final greeting merged
    // in.
    const DeviceModel &device = *rig.devices().connectedDevice();
    if (joins) {
        QCOMPARE(device.wifiIP(), u"127.0.0.1:8123"_s);
        QCOMPARE(device.wifiSSID(), u"Home"_s);
        QCOMPARE(device.signalStrength(), -45);
        QCOMPARE(rig.devices().baseUrl(), u"http://127.0.0.1:8123"_s);
        QCOMPARE(asked, 1);
    } else if (behaviour == SimulatedBleFrame::JoinBehaviour::Never) {
        // The frame still reports that it is joining Home. That counts as set-up in progress, so
        // the user is not asked again and the counter stays at 1.
        QCOMPARE(device.connectingSSID(), u"Home"_s);
        QVERIFY(device.wifiIP().isEmpty());
        QCOMPARE(asked, 1);
    } else {
        QVERIFY(device.wifiIP().isEmpty());
        QVERIFY(device.connectingSSID().isEmpty());
        QVERIFY(asked >= 2); // back to set-up
    }
}

void TestBluetoothProvider::malformedNotificationsAreIgnored_data()
{
    // Pairs a payload with the log entry expected for it. Input that is plainly no message is
    // ignored with a note of its own, while text that looks like JSON but cannot be used is an
    // error.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("logged");

    const QString error = u"Error handling notification"_s;
    QTest::newRow("empty") << QByteArray() << u"Empty data, ignoring"_s;
    QTest::newRow("white space") << QByteArray(" \t\r\n ")
                                 << u"Empty string after trim, ignoring"_s;
    // Begins with neither a brace nor a bracket, so it is set aside before parsing and is not
    // reported as an error.
    QTest::newRow("not json") << QByteArray("OK ready to go") << u"Not JSON format, ignoring"_s;
    // The bytes FF and FE cannot occur in UTF-8.
    QTest::newRow("bad utf-8") << QByteArray("{\"msg\":\"gr\xff\xfe\"}") << error;
    // Ends after two bytes of a three-byte character, as a notification cut off in the middle
    // would.
    QTest::newRow("truncated utf-8") << QByteArray("{\"msg\":\"\xe2\x82") << error;
    QTest::newRow("bad json") << QByteArray("{\"msg\":\"greet\",") << error;
    // Valid JSON, and even with a greeting inside, but the message has to be an object at the top
    // level.
    QTest::newRow("array") << QByteArray("[{\"msg\":\"greet\"}]") << error;
    // Without usable data a greeting is not recognised as one, so it ends as an unknown message
    // type and not as an error.
    QTest::newRow("greet without data")
        << QByteArray(R"({"msg":"greet"})") << u"Unknown message type"_s;
    QTest::newRow("greet with null data")
        << QByteArray(R"({"msg":"greet","data":null})") << u"Unknown message type"_s;
    QTest::newRow("msg a number") << QByteArray(R"({"msg":7})") << u"Unknown message type"_s;
    QTest::newRow("no msg") << QByteArray(R"({"data":{}})") << u"Unknown message type"_s;
    QTest::newRow("list element not an object")
        << QByteArray(R"({"msg":"scanWiFi","list":[1]})") << error;
    // 5000 levels of nesting must end in an ordinary error and not in an exhausted stack.
    QTest::newRow("deep nesting") << (QByteArray(5000, '[') + QByteArray(5000, ']')) << error;
    // More than 512 KiB of valid version text comes before a battery level of the wrong type. The
    // message must fail as a whole, without the huge version reaching the record.
    QByteArray huge = "{\"msg\":\"greet\",\"data\":{\"ver\":\"";
    huge += QByteArray(512 * 1024, 'x');
    huge += "\",\"batt\":\"full\"}}";
    QTest::newRow("huge with a wrong type") << huge << error;
}

// Whatever the payload, exactly one expected entry is written, no change is signalled, and the
// record stays as it was.
void TestBluetoothProvider::malformedNotificationsAreIgnored()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, logged);
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    // A copy on purpose: a reference would show the changed record and make the comparison below
    // meaningless.
    const DeviceModel before = *rig.devices().connectedDevice();
    QSignalSpy changed(&rig.devices(), &DeviceProvider::changed);
    BleLogTail log;
    frame.sendRawNotification(payload);
    QCOMPARE(log.count(logged), 1);
    QCOMPARE(changed.size(), 0);
    // Compares the serialised records, which covers the fields written to JSON in one step.
    QCOMPARE(rig.devices().connectedDevice()->toJson().toJson(), before.toJson().toJson());
    // The entry quotes only the first ten characters of the text, here "OK ready t".
    if (QByteArray(QTest::currentDataTag()) == "not json")
        QCOMPARE(log.withMessage(logged).first().details(), u"starts with: OK ready t"_s);
}

// Damages valid messages instead of sending pure noise, so that many payloads get past the first
// checks and reach the parser and the merging code.
void TestBluetoothProvider::randomNotificationsNeverCrash()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    // A fixed seed gives the same 2000 payloads in each run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    const QList<QByteArray> seeds{R"({"msg":"greet","data":{"sip":"1.2.3.4","rssi":-40}})",
                                  R"({"msg":"scanWiFi","list":[{"s":"A","r":-1}]})",
                                  R"({"msg":"System booted"})"};
    for (int i = 0; i < 2000; ++i) {
        QByteArray payload = seeds.at(i % seeds.size());
        // One to four bytes are overwritten at random positions. A position may be drawn twice or
        // receive its old value, so a payload can also arrive intact.
        const int flips = 1 + int(random.bounded(4));
        for (int f = 0; f < flips; ++f)
            payload[int(random.bounded(payload.size()))] = char(random.bounded(256));
        frame.sendRawNotification(payload);
    }
    // Still connected and still answering.
    QVERIFY(rig.bluetooth->isConnected());
    // Fails the test if the provider has lost its device or can no longer write.
    await(rig.bluetooth->scanWiFi());
}

// Emits the central's signal directly, since a frame cannot notify without a connection. With no
// current device the provider has to drop the value before it logs a notification.
void TestBluetoothProvider::notificationWithoutCurrentDeviceIsDropped()
{
    BleRig rig;
    BleLogTail log;
    Q_EMIT rig.central->characteristicValueReceived(
        BleCharacteristic{BlePeripheral{frameUuid}, frame_gatt::mainServiceUuid(),
                          frame_gatt::notifyCharacteristicUuid(), 0, 0},
        R"({"msg":"greet","data":{}})");
    QCOMPARE(log.count(u"Notification received"_s), 0);
}

// --- Link lifecycle ------------------------------------------------------------------------------

void TestBluetoothProvider::reconnectsThreeTimesThenGivesUp()
{
    // Slower than the other tests (500 ms for 5 s), so that a loaded machine cannot blur a wrong
    // delay into the right one.
    TimeScale::setForTesting(0.1);
    // Runs even when a failed check returns early from the test. Being declared before the rig, it
    // is destroyed after it, so the rig winds down on the slower scale too.
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(timeScale); });
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac, u"Kitchen"_s);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    BleLogTail log;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> attempts;
    // Notes the time at which each attempt is logged. The provider is the context object, so the
    // connection ends together with it.
    connect(&BleLogService::instance(), &BleLogService::entryAdded, rig.bluetooth.get(),
            [&](const BleLogEntry &entry) {
                if (entry.message() == u"Calling centralManager.connect()")
                    attempts.append(clock.elapsed());
            });

    frame.setPoweredOn(false); // the link drops and the frame stays away
    QTRY_VERIFY(!rig.bluetooth->isConnected());
    QVERIFY(rig.bluetooth->isReconnecting());
    // Stays true through the waits and the failed attempts in between, and turns false only after
    // the last one.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bluetooth->isReconnecting(), 20000);
    // Longer than one scaled delay of 500 ms, so a fourth attempt would fall into this wait.
    QTest::qWait(600); // nothing more follows
    // Also protects the lines below, which read three elements: a failed comparison leaves the
    // test here.
    QCOMPARE(attempts.size(), 3);
    QCOMPARE(rig.bluetooth->reconnectAttempts(), 3);
    // 5 s apart (scaled), each after the previous attempt's failure.
    // Qt's coarse timers may fire up to 5 % early.
    const qint64 delay = TimeScale::scaled(BluetoothProvider::reconnectDelay).count();
    // 94 % leaves room for the 5 % of the timer and for rounding to whole milliseconds: 500 ms
    // gives a lower bound of 470 ms.
    const qint64 atLeast = delay * 94 / 100;
    const QString seen = u"attempts at %1, %2, %3 ms"_s.arg(QString::number(attempts.at(0)),
                                                            QString::number(attempts.at(1)),
                                                            QString::number(attempts.at(2)));
    QVERIFY2(attempts.at(0) >= atLeast, qPrintable(seen));
    QVERIFY2(attempts.at(1) - attempts.at(0) >= atLeast, qPrintable(seen));
    QVERIFY2(attempts.at(2) - attempts.at(1) >= atLeast, qPrintable(seen));
    // An upper bound of 3000 ms for what should take about 1500 ms, so delays that grow from one
    // attempt to the next would be noticed without failing a slow machine.
    QVERIFY2(attempts.at(2) < 6 * delay, qPrintable(seen));
    // The record stays for the user to decide.
    QVERIFY(rig.devices().connectedDevice());
}

// The frame returns after a first failed attempt. The provider has to connect, then wake and greet
// the frame without being asked, and start counting from zero again.
void TestBluetoothProvider::frameBackBeforeThirdAttemptReconnects()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac, u"Kitchen"_s);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    BleLogTail log;
    frame.setPoweredOn(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.bluetooth->reconnectAttempts() == 2, 5000);
    // Two attempts are counted but only one has failed, so the frame is switched on again while
    // reconnection is still in progress.
    QTRY_VERIFY(log.count(u"Connection failed"_s) == 1); // the first attempt failed
    frame.setPoweredOn(true);
    // Waiting for the wake characteristic as well makes sure that discovery has filled in the
    // characteristics, and not merely that the link is up.
    QTRY_VERIFY_WITH_TIMEOUT(rig.bluetooth->isConnected() && rig.bluetooth->currentDevice() &&
                                 rig.bluetooth->currentDevice()->wakeCharacteristic,
                             5000);
    QVERIFY(!rig.bluetooth->isReconnecting());
    // Reset on success, so a later loss of the link gets its full three attempts again.
    QCOMPARE(rig.bluetooth->reconnectAttempts(), 0);
    // Woken, then asked for its greeting.
    QTRY_COMPARE(frame.wakePulses(), 1);
    QTRY_COMPARE(frame.commandWrites(), QList<QByteArray>{"{\"cmd\":\"getInfo\"}\r\n"});
}

// A disconnection that the user asks for is final: no reconnection follows, and the device record
// is cleared too.
void TestBluetoothProvider::manualDisconnectDoesNotReconnect()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    QSignalSpy devicesChanged(&rig.devices(), &DeviceProvider::changed);
    BleLogTail log;
    await(rig.bluetooth->manualDisconnect());
    QVERIFY(!rig.bluetooth->isConnected());
    QVERIFY(!frame.isConnected());
    QTRY_VERIFY(!rig.devices().connectedDevice()); // disconnectDevice(uuid) cleared it
    // Clearing the record is announced once, even though both the request and the disconnected
    // event go with it.
    QCOMPARE(devicesChanged.size(), 1);
    // Waits 300 ms, three times the scaled delay, for an attempt that must not come.
    QTest::qWait(3 * TimeScale::scaled(BluetoothProvider::reconnectDelay).count());
    QCOMPARE(log.count(u"Calling centralManager.connect()"_s), 0);
    QVERIFY(!rig.bluetooth->isReconnecting());
    // The mark that suppressed the reconnection must not outlive this disconnection, or the next
    // accidental loss would be taken for a manual one.
    QVERIFY(!rig.bluetooth->isManualDisconnect());
}

// During a firmware update the frame reboots and drops the link as expected. With the update flag
// set, the provider neither reconnects nor touches the record.
void TestBluetoothProvider::firmwareUpdateRebootDoesNotReconnect()
{
    BleRig rig;
    rig.central->setAdvertisingInterval(std::chrono::milliseconds(10));
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    frame.setWifiJoined(u"Home"_s);
    // The scan is needed for the end of the test: ensureConnected() looks for the frame in the
    // scan results.
    await(rig.bluetooth->startScan());
    QTRY_COMPARE(rig.bluetooth->scanResults().size(), 1);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    rig.bluetooth->setOtaInProgress(true);
    QSignalSpy devicesChanged(&rig.devices(), &DeviceProvider::changed);
    BleLogTail log;

    frame.reboot(std::chrono::milliseconds(50));
    QTRY_VERIFY(!rig.bluetooth->isConnected());
    // The frame is back after 50 ms, so for most of these 300 ms it could be reached. That no
    // attempt is made is therefore due to the flag.
    QTest::qWait(3 * TimeScale::scaled(BluetoothProvider::reconnectDelay).count());
    QCOMPARE(log.count(u"Calling centralManager.connect()"_s), 0);
    QVERIFY(!rig.bluetooth->isReconnecting());
    QCOMPARE(devicesChanged.size(), 0);
    QVERIFY(rig.devices().connectedDevice());

    // After the update the screen reconnects; the frame tells it has booted.
    rig.bluetooth->setOtaInProgress(false);
    await(rig.bluetooth->ensureConnected());
    QTRY_COMPARE(log.count(u"Processing System booted message"_s), 1);
}

// For a frame with a network address, reconnection means more than a new link: the record is set
// again, so that listeners and the HTTP client catch up with it.
void TestBluetoothProvider::reconnectionOfANetworkedFrameRefreshesIt()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    rig.devices().setConnectedDevice(
        rig.devices().connectedDevice()->copyWith({.wifiIP = u"127.0.0.1:9"_s}));
    // Created after the address was stored, so that this change is not counted as the refresh.
    QSignalSpy devicesChanged(&rig.devices(), &DeviceProvider::changed);
    // Only the link is lost and the frame stays switched on, so reconnection can succeed.
    frame.dropLink();
    QTRY_VERIFY_WITH_TIMEOUT(rig.bluetooth->isConnected(), 5000);
    // The same record is set again: the HTTP client points at the frame and listeners hear it.
    QTRY_VERIFY(devicesChanged.size() >= 1);
    QCOMPARE(rig.devices().baseUrl(), u"http://127.0.0.1:9"_s);
    QCOMPARE(rig.devices().connectedDevice()->address(), frameUuid);
}

// Goes through the cases in turn: no record, a record without a scan result, a successful
// connection, one that already exists, a record whose address is a MAC text, and a record of some
// other frame.
void TestBluetoothProvider::ensureConnected()
{
    BleRig rig;
    rig.central->setAdvertisingInterval(std::chrono::milliseconds(10));
    SimulatedBleFrame &frame = rig.addFrame(frameMac);

    QCOMPARE(errorText([&] { await(rig.bluetooth->ensureConnected()); }),
             u"No device to connect"_s);
    // Creates a record without connecting. The provider now knows which device is wanted but has
    // no peripheral to connect to, hence the different error.
    rig.devices().connectDeviceFromPeripheral(frameUuid, u"Kitchen"_s);
    QCOMPARE(errorText([&] { await(rig.bluetooth->ensureConnected()); }),
             u"Device not found in scan results"_s);

    await(rig.bluetooth->startScan());
    QTRY_COMPARE(rig.bluetooth->scanResults().size(), 1);
    // Connecting this way includes the wake pulse and the request for the greeting, which
    // connectToPeripheral() alone does not send.
    await(rig.bluetooth->ensureConnected());
    QVERIFY(rig.bluetooth->isConnected());
    QCOMPARE(frame.wakePulses(), 1);
    QCOMPARE(frame.commandWrites(), QList<QByteArray>{"{\"cmd\":\"getInfo\"}\r\n"});
    // Connected already: nothing is written.
    await(rig.bluetooth->ensureConnected());
    QCOMPARE(frame.commandWrites().size(), 1);

    // Device information read over HTTP makes the record's address the frame's own MAC text;
    // the frame is still recognised by the MAC its peripheral UUID carries.
    sim::FrameIdentity identity;
    // The same MAC as in frameMac, so the HTTP simulator and the Bluetooth frame stand for one
    // device.
    identity.btMac = u"A1:B2:C3:D4:E5:F6"_s;
    sim::FrameSimulator rest(identity);
    QVERIFY(rest.start());
    // Replaces the record's address, until now the peripheral UUID, with the MAC text the frame
    // reports.
    QVERIFY(await(rig.devices().getDeviceInfo(rest.address())));
    QCOMPARE(rig.devices().connectedDevice()->address(), u"A1:B2:C3:D4:E5:F6"_s);
    rig.bluetooth->setOtaInProgress(true); // nothing reconnects by itself meanwhile
    frame.dropLink();
    QTRY_VERIFY(!rig.bluetooth->isConnected());
    rig.bluetooth->setOtaInProgress(false);
    await(rig.bluetooth->ensureConnected());
    QVERIFY(rig.bluetooth->isConnected());
    // One more pulse and one more command than before, so the full set-up ran again for a frame
    // found through its MAC.
    QCOMPARE(frame.wakePulses(), 2);
    QCOMPARE(frame.commandWrites().size(), 2);

    // A record of another frame finds nothing.
    await(rig.bluetooth->manualDisconnect());
    // Differs from the scanned frame only in the last digit, F7 for F6, so a match on part of the
    // address would be noticed.
    rig.devices().connectDeviceFromPeripheral(u"A1:B2:C3:D4:E5:F7"_s, u"Lab"_s);
    QCOMPARE(errorText([&] { await(rig.bluetooth->ensureConnected()); }),
             u"Device not found in scan results"_s);
}

// A boot notice makes the provider read the device information over HTTP. Notices that arrive
// during such a read are combined into a single further one, which still picks up what changed
// after the first began.
void TestBluetoothProvider::repeatedBootNoticesReadOnceMore()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    sim::FrameSimulator rest;
    QVERIFY(rest.start());
    sim::Fault slow;
    // Keeps the first read open long enough for all four notices to arrive during it.
    slow.delay = std::chrono::milliseconds(400);
    rest.setFault(u"/deviceInfo"_s, slow);
    rig.devices().setConnectedDevice(
        rig.devices().connectedDevice()->copyWith({.wifiIP = rest.address()}));
    // Counts the requests that reached the simulator, which shows real reads and not merely what
    // the provider logged.
    const auto reads = [&rest] {
        return std::count_if(rest.requests().cbegin(), rest.requests().cend(),
                             [](const auto &r) { return r.path == u"/deviceInfo"_s; });
    };
    BleLogTail log;

    // Four notices while the first read is under way: one more read after it, not four.
    for (int i = 0; i < 4; ++i)
        frame.announceBooted();
    // All four notices are processed as messages. Only the reads they cause are combined.
    QTRY_COMPARE(log.count(u"Processing System booted message"_s), 4);
    QTRY_COMPARE(reads(), 2);
    // Longer than two of the slowed reads, so a third one started after the second would be seen.
    QTest::qWait(1000);
    QCOMPARE(reads(), 2);

    // Once it is over, the next notice reads again.
    frame.announceBooted();
    QTRY_COMPARE(reads(), 3);
}

// One call has to end everything at once: the scan, the link and the device record, with no
// reconnection afterwards.
void TestBluetoothProvider::disconnectAllDevices()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->startScan());
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    await(rig.bluetooth->disconnectAllDevices());
    QVERIFY(!rig.bluetooth->currentDevice());
    QVERIFY(!rig.bluetooth->isConnected());
    QVERIFY(!rig.bluetooth->isScanning());
    QVERIFY(!frame.isConnected());
    // Polled because the record is cleared by the disconnected event, which may be handled after
    // the awaited call has returned.
    QTRY_VERIFY(!rig.devices().connectedDevice());
    QTest::qWait(2 * TimeScale::scaled(BluetoothProvider::reconnectDelay).count());
    QVERIFY(!rig.bluetooth->isReconnecting());
    QVERIFY(!frame.isConnected());
}

// After dispose() the provider must ignore whatever the central still reports.
void TestBluetoothProvider::disposeStopsListening()
{
    BleRig rig;
    SimulatedBleFrame &frame = rig.addFrame(frameMac);
    await(rig.bluetooth->startScan());
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{frameUuid}));
    rig.bluetooth->dispose();
    // Begins after the disposal, so entries written by dispose() itself do not count against the
    // check for an empty log.
    BleLogTail log;
    frame.sendRawNotification(R"({"msg":"greet","data":{"sip":"1.1.1.1"}})");
    // The provider no longer hears of this loss, which is why its current device is still set at
    // the end of the test.
    frame.dropLink();
    // Gives the scan countdown, which was running before the disposal, time for three more ticks
    // that must leave no entry.
    QTest::qWait(3 * TimeScale::scaled(BluetoothProvider::scanTick).count());
    QVERIFY(log.entries().isEmpty());
    // Disposal does not disconnect.
    QVERIFY(rig.bluetooth->currentDevice());
}

// Creates a QCoreApplication, as the timers and queued signals need an event loop but no window
// system. The moc output is included below because a class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestBluetoothProvider)
#include "tst_bluetooth_provider.moc"
