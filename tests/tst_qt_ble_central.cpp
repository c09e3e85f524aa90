// The QtBluetooth backend end to end against a mocked BlueZ: a private D-Bus daemon stands in
// for the system bus, python3-dbusmock's bluez5 template plays bluetoothd, and
// support/bluez_frame_mock.py populates it with an adapter and a frame with the real GATT layout.

#include "ble/frame_gatt.h"
#include "ble/qt_ble_central.h"
#include "bluez_mock.h"
#include "error_text.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/ble_log_service.h"
#include "session/device_session.h"
#include "task_helpers.h"
#include "utils/time_scale.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace quillora::test;

namespace {

const QString frameUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f6"_s;
const QString mfgOnlyUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f7"_s;
const QString framePath = u"/org/bluez/hci0/dev_A1_B2_C3_D4_E5_F6"_s;
const QString notifyPath = framePath + u"/service0010/char0011"_s;
const QString writePath = framePath + u"/service0010/char0014"_s;
const QString wakePath = framePath + u"/service0020/char0021"_s;

} // namespace

class TestQtBleCentral : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // In this order: they share one mocked BlueZ.
    void noAdapterIsAClearError();
    void discoversFramesByServiceAndByManufacturerData();
    void connectsAndSetsUpGatt();
    void wakeAndCommandsReachTheFrame();
    void notificationsReachTheHolder();
    void refusedWritesFailLoudly();
    void droppedLinkIsReportedAndReconnected();
    void manualDisconnect();
    // The Part's timings with the platform's refusal checks running alongside.
    void bringUpKeepsItsTiming();
    void wakeConfirmsOnTime();
    void lateRefusalFailsTheOperationInProgress_data();
    void lateRefusalFailsTheOperationInProgress();
    void adapterSwitchedOffIsAClearError();

private:
    QStringList mock(const QStringList &arguments) { return m_bluez.run(arguments); }
    /// When each write to `path` reached the mocked BlueZ, in milliseconds since the epoch.
    QList<double> writeTimes(const QString &path);
    /// Connects to the frame again when the last test let it go.
    void connectFrame();

    BluezMock m_bluez;
    std::unique_ptr<ProviderRegistry> m_registry;
    std::unique_ptr<BluetoothProvider> m_bluetooth;
    QList<BleDiscovery> m_heard;
};

void TestQtBleCentral::initTestCase()
{
    TimeScale::setForTesting(0.02);
    QString why;
    switch (m_bluez.start(QFINDTESTDATA("support/bluez_frame_mock.py"), &why)) {
    case BluezMock::Outcome::Started:
        break;
    case BluezMock::Outcome::NoDbus:
        QSKIP(qPrintable(why));
    case BluezMock::Outcome::Failed:
        QFAIL(qPrintable(why));
    }

    m_registry = std::make_unique<ProviderRegistry>();
    m_bluetooth =
        std::make_unique<BluetoothProvider>(*m_registry, std::make_unique<QtBleCentral>());
    connect(&m_bluetooth->centralManager(), &BleCentral::discovered, this,
            [this](const BleDiscovery &event) { m_heard.append(event); });
}

void TestQtBleCentral::cleanupTestCase()
{
    m_bluetooth.reset();
    m_registry.reset();
    m_bluez.stop();
}

void TestQtBleCentral::noAdapterIsAClearError()
{
    QCOMPARE(errorText([&] { await(m_bluetooth->startScan()); }),
             u"Scan failed: No Bluetooth adapter found"_s);
    QVERIFY(!m_bluetooth->isScanning());
    QCOMPARE(mock({u"adapter"_s}), QStringList());
}

void TestQtBleCentral::discoversFramesByServiceAndByManufacturerData()
{
    await(m_bluetooth->startScan(), 30000);
    QVERIFY(m_bluetooth->isScanning());
    // Devices appear while discovery runs, as advertisements do.
    QCOMPARE(mock({u"frames"_s}), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(m_bluetooth->scanResults().size(), 2, 15000);

    const QList<ScanResultItem> &results = m_bluetooth->scanResults();
    QCOMPARE(results.at(0).name, QString()); // no name: BlueZ's address alias is not one
    QCOMPARE(results.at(0).peripheral.uuid, mfgOnlyUuid);
    QCOMPARE(results.at(1).name, u"Kitchen"_s);
    QCOMPARE(results.at(1).peripheral.uuid, frameUuid);
    QCOMPARE(results.at(1).rssi, -58);

    // What the central reported for the two kinds of advertisement.
    bool sawService = false;
    bool sawManufacturer = false;
    for (const BleDiscovery &event : std::as_const(m_heard)) {
        if (event.peripheral.uuid == frameUuid &&
            event.serviceUuids.contains(frame_gatt::mainServiceUuid()))
            sawService = true;
        if (event.peripheral.uuid == mfgOnlyUuid) {
            QVERIFY(!event.localName);
            for (const BleManufacturerData &entry : event.manufacturerData)
                sawManufacturer |= entry.companyId == 0x013F && entry.data == QByteArray("\x03");
        }
    }
    QVERIFY(sawService);
    QVERIFY(sawManufacturer);
    await(m_bluetooth->stopScan());
    QVERIFY(!m_bluetooth->isScanning());
}

void TestQtBleCentral::connectsAndSetsUpGatt()
{
    QVERIFY(!m_bluetooth->scanResults().isEmpty());
    await(m_bluetooth->connectToPeripheral(m_bluetooth->scanResults().at(1).peripheral), 60000);
    QVERIFY(m_bluetooth->isConnected());
    const std::optional<DeviceConnectionInfo> &info = m_bluetooth->currentDevice();
    QVERIFY(info);
    QCOMPARE(info->peripheral.uuid, frameUuid);
    QVERIFY(info->notifyCharacteristic);
    QCOMPARE(info->notifyCharacteristic->serviceUuid, frame_gatt::mainServiceUuid());
    QCOMPARE(info->writeCharacteristic->uuid, frame_gatt::writeCharacteristicUuid());
    QCOMPARE(info->wakeCharacteristic->uuid, frame_gatt::wakeCharacteristicUuid());
    QCOMPARE(info->wakeCharacteristic->serviceUuid, frame_gatt::wakeServiceUuid());
    // Notifications on: the client characteristic configuration became StartNotify.
    QCOMPARE(mock({u"calls"_s, notifyPath, u"StartNotify"_s}).size(), 1);
    // The connected event reached the device holder.
    QVERIFY(m_registry->get<DeviceProvider>().connectedDevice());
    QCOMPARE(m_registry->get<DeviceProvider>().connectedDevice()->name(), u"Kitchen"_s);
    QCOMPARE(m_registry->get<DeviceProvider>().connectedDevice()->address(), frameUuid);
}

void TestQtBleCentral::wakeAndCommandsReachTheFrame()
{
    QVERIFY(m_bluetooth->isConnected());
    await(m_bluetooth->sendWake());
    QTRY_COMPARE_WITH_TIMEOUT(mock({u"calls"_s, wakePath, u"WriteValue"_s}),
                              (QStringList{u"01 command"_s, u"00 command"_s}), 10000);

    await(m_bluetooth->connectWiFi(u"Home"_s, u"pw"_s));
    await(m_bluetooth->scanWiFi());
    // Writes without response: BlueZ's "command" type.
    const QString connWiFi =
        QString::fromLatin1(
            QByteArray("{\"cmd\":\"connWiFi\",\"ssid\":\"Home\",\"pwd\":\"pw\"}\r\n").toHex()) +
        u" command"_s;
    const QString scanWiFi =
        QString::fromLatin1(QByteArray("{\"cmd\":\"scanWiFi\"}\r\n").toHex()) + u" command"_s;
    QTRY_COMPARE_WITH_TIMEOUT(mock({u"calls"_s, writePath, u"WriteValue"_s}),
                              (QStringList{connWiFi, scanWiFi}), 10000);
}

void TestQtBleCentral::notificationsReachTheHolder()
{
    QVERIFY(m_bluetooth->isConnected());
    // The mocked frame answers "getInfo" with a greeting on 0xFFF1.
    await(m_bluetooth->getGreetInfo());
    DeviceProvider &devices = m_registry->get<DeviceProvider>();
    QTRY_COMPARE_WITH_TIMEOUT(devices.connectedDevice()->wifiIP(), u"127.0.0.1:8123"_s, 10000);
    QCOMPARE(devices.connectedDevice()->signalStrength(), -48);
    QCOMPARE(devices.baseUrl(), u"http://127.0.0.1:8123"_s);

    const QByteArray scan =
        R"({"msg":"scanWiFi","list":[{"s":"Home","r":-40},{"s":"Lab","r":-70}]})";
    QCOMPARE(mock({u"notify"_s, QString::fromLatin1(scan.toHex())}), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(m_bluetooth->wifiNetworks().size(), 2, 10000);
    QCOMPARE(m_bluetooth->wifiNetworks().first(), WiFiNetwork(u"Home"_s, -40));
}

void TestQtBleCentral::refusedWritesFailLoudly()
{
    // BlueZ answers a refused write after the fact, through the service's error signal; the
    // wake pulse and every command fail with it instead of passing for sent.
    QVERIFY(m_bluetooth->isConnected());
    // The platform's own time to refuse a write, not the shortened one of the other tests.
    TimeScale::setForTesting(1.0);
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(0.02); });
    QCOMPARE(mock({u"refuse-writes"_s, u"on"_s}), QStringList());
    const qsizetype wakesBefore = mock({u"calls"_s, wakePath, u"WriteValue"_s}).size();
    const qsizetype commandsBefore = mock({u"calls"_s, writePath, u"WriteValue"_s}).size();
    QCoreApplication::processEvents();
    QStringList messages;
    QObject listening;
    connect(&BleLogService::instance(), &BleLogService::entryAdded, &listening,
            [&messages](const BleLogEntry &entry) { messages.append(entry.message()); });

    QCOMPARE(errorText([&] { await(m_bluetooth->sendWake(), 20000); }),
             u"Write refused by the device"_s);
    QCOMPARE(errorText([&] { await(m_bluetooth->getGreetInfo(), 20000); }),
             u"Failed to send data: Write refused by the device"_s);
    QCOMPARE(errorText([&] { await(m_bluetooth->connectWiFi(u"Home"_s, u"pw"_s), 20000); }),
             u"Failed to send data: Write refused by the device"_s);

    // Each write was attempted once and refused once.
    QCOMPARE(mock({u"calls"_s, wakePath, u"WriteValue"_s}).size(), wakesBefore + 2);
    QCOMPARE(mock({u"calls"_s, writePath, u"WriteValue"_s}).size(), commandsBefore + 2);
    QCoreApplication::processEvents();
    QCOMPARE(messages.count(u"sendWake failed"_s), 1);
    QCOMPARE(messages.count(u"Write failed"_s), 2);
    QCOMPARE(messages.count(u"Write successful"_s), 0);
    QCOMPARE(messages.count(u"WAKE command complete"_s), 0);

    // Writes that go through still succeed.
    QCOMPARE(mock({u"refuse-writes"_s, u"off"_s}), QStringList());
    await(m_bluetooth->sendWake(), 20000);
    await(m_bluetooth->getGreetInfo(), 20000);
    QVERIFY(m_bluetooth->isConnected());
}

void TestQtBleCentral::droppedLinkIsReportedAndReconnected()
{
    QVERIFY(m_bluetooth->isConnected());
    QCOMPARE(mock({u"drop"_s}), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(!m_bluetooth->isConnected(), 10000);
    QVERIFY(m_bluetooth->isReconnecting());
    // The frame is still there: the first attempt brings it back, woken and greeted again.
    QTRY_VERIFY_WITH_TIMEOUT(m_bluetooth->isConnected() && m_bluetooth->currentDevice() &&
                                 m_bluetooth->currentDevice()->writeCharacteristic,
                             30000);
    QVERIFY(!m_bluetooth->isReconnecting());
    QTRY_COMPARE_WITH_TIMEOUT(mock({u"calls"_s, wakePath, u"WriteValue"_s}).size(), 8, 10000);
}

void TestQtBleCentral::manualDisconnect()
{
    QVERIFY(m_bluetooth->isConnected());
    await(m_bluetooth->manualDisconnect(), 30000);
    QVERIFY(!m_bluetooth->isConnected());
    QVERIFY(!m_bluetooth->currentDevice());
    QTRY_VERIFY_WITH_TIMEOUT(!m_registry->get<DeviceProvider>().connectedDevice(), 10000);
    QVERIFY(mock({u"calls"_s, framePath, u"Disconnect"_s}).size() >= 1);
    QTest::qWait(300);
    QVERIFY(!m_bluetooth->isReconnecting());
}

QList<double> TestQtBleCentral::writeTimes(const QString &path)
{
    QList<double> times;
    for (const QString &line : mock({u"write-times"_s, path}))
        times.append(line.toDouble() * 1000.0);
    return times;
}

void TestQtBleCentral::connectFrame()
{
    // A session of the test before lets the frame go as it ends: wait until it has.
    DeviceProvider &devices = m_registry->get<DeviceProvider>();
    QTRY_VERIFY_WITH_TIMEOUT(!m_bluetooth->isConnected() || devices.connectedDevice(), 10000);
    if (!m_bluetooth->isConnected())
        await(m_bluetooth->connectToPeripheral(BlePeripheral{frameUuid}), 60000);
    QVERIFY(m_bluetooth->isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(devices.connectedDevice(), 10000);
}

void TestQtBleCentral::bringUpKeepsItsTiming()
{
    // A frame on no network: the wake pulse, 100 ms, "getInfo", then ten polls of 500 ms that ask
    // again on every second one. The platform's time to refuse each write (250 ms) runs
    // alongside; it must not lengthen any of these pauses.
    TimeScale::setForTesting(1.0);
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(0.02); });
    connectFrame();
    QCOMPARE(mock({u"greeting"_s, u"bare"_s}), QStringList());
    const auto fullGreeting = qScopeGuard([this] { mock({u"greeting"_s, u"full"_s}); });
    const qsizetype wakesBefore = writeTimes(wakePath).size();
    const qsizetype commandsBefore = writeTimes(writePath).size();

    DeviceSession session(*m_bluetooth, m_registry->get<DeviceProvider>(), frameUuid);
    QElapsedTimer clock;
    clock.start();
    await(session.bringUp(), 20000);
    const qint64 took = clock.elapsed();
    QVERIFY(session.isKeepAliveRunning());

    const QList<double> wakes = writeTimes(wakePath).mid(wakesBefore);
    const QList<double> commands = writeTimes(writePath).mid(commandsBefore);
    QCOMPARE(wakes.size(), 2);
    QCOMPARE(commands.size(), 6); // once, then at polls 1, 3, 5, 7 and 9
    // Every step waits for the one before, so a late timer on a busy machine shifts the rest;
    // the bounds leave room for that, and none lets an added 250 ms check through.
    const double pause = commands.at(0) - wakes.at(1);
    QVERIFY2(pause >= 80 && pause < 100 + 200,
             qPrintable(u"wake pulse to getInfo: %1 ms"_s.arg(QString::number(pause))));
    for (qsizetype i = 1; i < commands.size(); ++i) {
        const double poll = commands.at(i) - commands.at(i - 1);
        QVERIFY2(poll >= 1000 - 30 && poll < 1000 + 200,
                 qPrintable(u"getInfo %1 to %2: %3 ms"_s.arg(
                     QString::number(i - 1), QString::number(i), QString::number(poll))));
    }
    const double polling = commands.constLast() - wakes.at(0);
    QVERIFY2(polling >= 5100 - 30 && polling < 5100 + 500,
             qPrintable(u"wake to the last getInfo: %1 ms"_s.arg(QString::number(polling))));
    // The operation itself ends once the last greeting's check is over.
    const qint64 check = QtBleCentral::writeRefusalWindow.count();
    QVERIFY2(took >= 5100 && took < 5100 + check + 500,
             qPrintable(u"bring-up: %1 ms"_s.arg(QString::number(took))));
}

void TestQtBleCentral::wakeConfirmsOnTime()
{
    // "Wake": the pulse, then 1.5 s for the frame to come to; the refusal check runs inside it.
    TimeScale::setForTesting(1.0);
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(0.02); });
    connectFrame();
    const qsizetype wakesBefore = writeTimes(wakePath).size();
    DeviceSession session(*m_bluetooth, m_registry->get<DeviceProvider>(), frameUuid);
    QElapsedTimer clock;
    clock.start();
    await(session.wake(), 20000);
    const qint64 took = clock.elapsed();
    QCOMPARE(writeTimes(wakePath).size(), wakesBefore + 2);
    QVERIFY2(took >= 1500 && took < 1500 + 200,
             qPrintable(u"wake: %1 ms"_s.arg(QString::number(took))));
}

void TestQtBleCentral::lateRefusalFailsTheOperationInProgress_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("commandsWritten");
    // BlueZ refuses 50 ms after the call returned: the pulse's refusal comes during the 100 ms
    // pause and no "getInfo" follows; the greeting's during the first poll.
    QTest::newRow("wake pulse") << u"wake"_s << u"Write refused by the device"_s
                                << u"sendWake failed"_s << 0;
    QTest::newRow("greeting") << u"commands"_s
                              << u"Failed to send data: Write refused by the device"_s
                              << u"Write failed"_s << 1;
}

void TestQtBleCentral::lateRefusalFailsTheOperationInProgress()
{
    QFETCH(QString, refused);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    QFETCH(int, commandsWritten);
    TimeScale::setForTesting(1.0);
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(0.02); });
    connectFrame();
    QCOMPARE(mock({u"refuse-writes"_s, u"on"_s, refused, u"0.05"_s}), QStringList());
    const auto accept = qScopeGuard([this] { mock({u"refuse-writes"_s, u"off"_s}); });
    const qsizetype commandsBefore = writeTimes(writePath).size();
    QCoreApplication::processEvents();
    QStringList messages;
    QObject listening;
    connect(&BleLogService::instance(), &BleLogService::entryAdded, &listening,
            [&messages](const BleLogEntry &entry) { messages.append(entry.message()); });

    DeviceSession session(*m_bluetooth, m_registry->get<DeviceProvider>(), frameUuid);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorText([&] { await(session.bringUp(), 20000); }), error);
    const qint64 took = clock.elapsed();
    QVERIFY(!session.isKeepAliveRunning());
    // Failed when the refusal came, inside the pause it came in.
    const qint64 pauseEnds = refused == u"wake" ? 100 : 100 + 500;
    QVERIFY2(took >= 50 && took < pauseEnds,
             qPrintable(u"failed after %1 ms"_s.arg(QString::number(took))));
    QCOMPARE(writeTimes(writePath).size(), commandsBefore + commandsWritten);
    QTest::qWait(QtBleCentral::writeRefusalWindow.count()); // every verdict is in
    QCOMPARE(messages.count(logged), 1);
    QCOMPARE(messages.count(u"Write successful"_s), 0);
    QCOMPARE(messages.count(u"WAKE command complete"_s), refused == u"wake" ? 0 : 1);
}

void TestQtBleCentral::adapterSwitchedOffIsAClearError()
{
    QCOMPARE(mock({u"adapter-off"_s}), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(errorText([&] { await(m_bluetooth->startScan()); }),
                              u"Scan failed: Bluetooth is switched off"_s, 10000);
}

QTEST_GUILESS_MAIN(TestQtBleCentral)
#include "tst_qt_ble_central.moc"
