// The Bluetooth link against misbehaving frames and a refusing platform, through the simulated
// central: for each fault, what the caller is told and what the frame received (connections,
// wake pulses and commands). The real QtBluetooth backend's share, a write that BlueZ refuses
// after the fact, is in tst_qt_ble_central.

#include "ble_rig.h"
#include "error_text.h"
#include "session/device_session.h"
#include "sim/simulated_frame.h"
#include "task_helpers.h"
#include "utils/time_scale.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillora;
using namespace quillora::test;
using quillora::sim::SimulatedBleFrame;

namespace {

constexpr quint64 kitchenMac = 0xA1B2C3D4E5F6;
constexpr quint64 labMac = 0xA1B2C3D4E5F7;
const QString kitchenUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f6"_s;
const QString labUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f7"_s;

/// What a scenario saw, as "what=value" lines, so that a failing row shows all of it.
using Scenario = std::function<QStringList(BleRig &)>;

QString yesNo(bool value)
{
    return value ? u"yes"_s : u"no"_s;
}

QString failureOf(const std::function<void()> &call)
{
    return errorText(call);
}

void connectTo(BleRig &rig, const QString &uuid)
{
    await(rig.bluetooth->connectToPeripheral(BlePeripheral{uuid}));
}

// 1. A write the platform refuses fails the operation; nothing reaches the frame.
QStringList refusedWrites(BleRig &rig)
{
    SimulatedBleFrame &frame = rig.addFrame(kitchenMac, u"Kitchen"_s);
    connectTo(rig, kitchenUuid);
    frame.setRefusesWrites(true);
    BleLogTail log;
    return {
        u"wake: "_s + failureOf([&] { await(rig.bluetooth->sendWake()); }),
        u"getInfo: "_s + failureOf([&] { await(rig.bluetooth->getGreetInfo()); }),
        u"connWiFi: "_s +
            failureOf([&] { await(rig.bluetooth->connectWiFi(u"Home"_s, u"secret"_s)); }),
        u"wake writes=%1"_s.arg(frame.wakeWrites().size()),
        u"command writes=%1"_s.arg(frame.commandWrites().size()),
        u"logged Write failed=%1"_s.arg(log.count(u"Write failed"_s)),
        u"logged sendWake failed=%1"_s.arg(log.count(u"sendWake failed"_s)),
    };
}

// 2. Once device information read over HTTP has made the record's address the frame's MAC,
// ensureConnected still finds the frame among the scan results.
QStringList frameKnownByItsMac(BleRig &rig)
{
    sim::FrameIdentity identity;
    identity.name = u"Kitchen"_s;
    identity.btMac = u"A1:B2:C3:D4:E5:F6"_s;
    sim::SimulatedFrame whole(kitchenMac, identity);
    if (!whole.start())
        return {u"the frame's REST side did not start"_s};
    whole.joinWifi(u"Home"_s);
    rig.central->addFrame(&whole.ble());
    rig.central->setAdvertisingInterval(10ms);
    await(rig.bluetooth->startScan());
    if (!QTest::qWaitFor([&] { return rig.bluetooth->scanResults().size() == 1; }))
        return {u"the frame was not found"_s};
    connectTo(rig, kitchenUuid);
    await(rig.bluetooth->getGreetInfo());
    if (!QTest::qWaitFor([&] { return !rig.devices().connectedDevice()->wifiIP().isEmpty(); }))
        return {u"no greeting with an address"_s};
    const std::optional<DeviceModel> fresh =
        await(rig.devices().getDeviceInfo(rig.devices().connectedDevice()->wifiIP()));
    const QString address = rig.devices().connectedDevice()->address();

    // The link goes while nothing reconnects it (as during a firmware update).
    rig.bluetooth->setOtaInProgress(true);
    whole.ble().dropLink();
    if (!QTest::qWaitFor([&] { return !rig.bluetooth->isConnected(); }))
        return {u"the link did not drop"_s};
    rig.bluetooth->setOtaInProgress(false);
    const QString shown = failureOf([&] { await(rig.bluetooth->ensureConnected()); });
    QStringList seen{
        u"merged=%1"_s.arg(yesNo(fresh.has_value())),
        u"record=%1"_s.arg(address),
        u"ensureConnected: "_s + shown,
        u"connected=%1"_s.arg(yesNo(rig.bluetooth->isConnected())),
        u"connections=%1"_s.arg(whole.ble().connectionCount()),
        u"wake pulses=%1"_s.arg(whole.ble().wakePulses()),
    };
    rig.central->removeFrame(&whole.ble());
    return seen;
}

// 3. A frame whose link comes up but whose set-up fails is tried three times after the first
// failure, then left; its record does not stay behind.
QStringList setUpKeepsFailing(BleRig &rig)
{
    SimulatedBleFrame &frame = rig.addFrame(kitchenMac, u"Kitchen"_s);
    frame.setHasWriteCharacteristic(false);
    const QString shown = failureOf([&] { connectTo(rig, kitchenUuid); });
    if (!QTest::qWaitFor([&] { return !rig.bluetooth->isReconnecting(); }, 10000))
        return {u"reconnection never gave up"_s, u"connections=%1"_s.arg(frame.connectionCount())};
    // Long enough for several more attempts, were any still armed.
    QTest::qWait(int(6 * TimeScale::scaled(BluetoothProvider::reconnectDelay).count()) + 500);
    return {
        u"connect: "_s + shown.left(12),
        u"connections=%1"_s.arg(frame.connectionCount()),
        u"reconnecting=%1"_s.arg(yesNo(rig.bluetooth->isReconnecting())),
        u"connected=%1"_s.arg(yesNo(rig.bluetooth->isConnected())),
        u"record held=%1"_s.arg(yesNo(rig.devices().connectedDevice().has_value())),
    };
}

// 4. A record left from another frame is not reused: the new frame starts from its own.
QStringList recordOfAnotherFrame(BleRig &rig)
{
    rig.addFrame(kitchenMac, u"Kitchen"_s);
    SimulatedBleFrame &lab = rig.addFrame(labMac, u"Lab"_s);
    lab.setWifiJoined(u"Office"_s);
    rig.devices().connectDeviceFromPeripheral(kitchenUuid, u"Kitchen"_s);
    rig.central->setAdvertisingInterval(10ms);
    await(rig.bluetooth->startScan());
    if (!QTest::qWaitFor([&] { return rig.bluetooth->scanResults().size() == 2; }))
        return {u"the frames were not found"_s};
    connectTo(rig, labUuid);
    await(rig.bluetooth->getGreetInfo());
    if (!QTest::qWaitFor([&] { return !rig.devices().connectedDevice()->wifiSSID().isEmpty(); }))
        return {u"no greeting"_s};
    const DeviceModel record = *rig.devices().connectedDevice();
    return {
        u"record=%1"_s.arg(record.address()),
        u"name=%1"_s.arg(record.name()),
        u"network=%1"_s.arg(record.wifiSSID()),
    };
}

// 5. Leaving a frame while a reconnection attempt is connecting ends that attempt too.
QStringList leavingDuringAnAttempt(BleRig &rig)
{
    SimulatedBleFrame &frame = rig.addFrame(kitchenMac, u"Kitchen"_s);
    connectTo(rig, kitchenUuid);
    rig.central->setLatency(150ms);
    BleLogTail log;
    frame.dropLink();
    if (!QTest::qWaitFor([&] { return log.count(u"Calling centralManager.connect()"_s) == 1; }))
        return {u"no reconnection attempt"_s};
    const int wakes = frame.wakePulses();
    const qsizetype commands = frame.commandWrites().size();
    await(rig.bluetooth->manualDisconnect());
    QTest::qWait(1500);
    return {
        u"connected=%1"_s.arg(yesNo(rig.bluetooth->isConnected())),
        u"reconnecting=%1"_s.arg(yesNo(rig.bluetooth->isReconnecting())),
        u"frame linked=%1"_s.arg(yesNo(frame.isConnected())),
        u"wake pulses after leaving=%1"_s.arg(frame.wakePulses() - wakes),
        u"commands after leaving=%1"_s.arg(frame.commandWrites().size() - commands),
        u"record held=%1"_s.arg(yesNo(rig.devices().connectedDevice().has_value())),
    };
}

// 6. A user's ensureConnected and the reconnection timer do not make each other fail: the
// second waits for the first's attempt.
QStringList racingConnects(BleRig &rig)
{
    SimulatedBleFrame &frame = rig.addFrame(kitchenMac, u"Kitchen"_s);
    rig.central->setAdvertisingInterval(10ms);
    await(rig.bluetooth->startScan());
    if (!QTest::qWaitFor([&] { return rig.bluetooth->scanResults().size() == 1; }))
        return {u"the frame was not found"_s};
    connectTo(rig, kitchenUuid);
    // Slower than the (scaled) reconnection delay: the timer fires while the user connects.
    rig.central->setLatency(150ms);
    frame.dropLink();
    if (!QTest::qWaitFor([&] { return !rig.bluetooth->isConnected(); }))
        return {u"the link did not drop"_s};
    const int connections = frame.connectionCount();
    const QString shown = failureOf([&] { await(rig.bluetooth->ensureConnected()); });
    QTest::qWait(1000);
    return {
        u"ensureConnected: "_s + shown,
        u"connected=%1"_s.arg(yesNo(rig.bluetooth->isConnected())),
        u"new connections=%1"_s.arg(frame.connectionCount() - connections),
        u"reconnecting=%1"_s.arg(yesNo(rig.bluetooth->isReconnecting())),
    };
}

// 7. A user's or frame's text is logged as it is, never taken for a placeholder.
QStringList placeholdersInUserText(BleRig &rig)
{
    rig.addFrame(kitchenMac, u"Kitchen"_s);
    connectTo(rig, kitchenUuid);
    BleLogTail log;
    await(rig.bluetooth->connectWiFi(u"Net%2"_s, u"pw%1"_s));
    const QList<BleLogEntry> sent = log.withMessage(u"CMD: connWiFi"_s);
    return {sent.isEmpty() ? u"(not logged)"_s : sent.first().details().value_or(QString())};
}

// 8. The platform refuses a write some time after the call returned (as BlueZ does): the
// refusal fails the bring-up in the wait it comes in, with the command's message.
QStringList lateRefusalDuringBringUp(BleRig &rig)
{
    TimeScale::setForTesting(1.0);
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(0.02); });
    SimulatedBleFrame &frame = rig.addFrame(kitchenMac, u"Kitchen"_s);
    connectTo(rig, kitchenUuid);
    rig.central->setWriteVerdictDelay(60ms);
    // The pulse goes through; from then on the platform refuses.
    QObject::connect(&frame, &SimulatedBleFrame::woken, &frame,
                     [&frame] { frame.setRefusesWrites(true); });
    BleLogTail log;
    DeviceSession session(*rig.bluetooth, rig.devices(), kitchenUuid);
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf([&] { await(session.bringUp()); });
    const qint64 took = clock.elapsed();
    // The greeting went out 100 ms after the pulse and was refused 60 ms later, inside the
    // first 500 ms poll.
    return {
        u"bring-up: "_s + failure,
        u"failed inside the first poll="_s + yesNo(took >= 160 && took < 100 + 500),
        u"keep-alive="_s + yesNo(session.isKeepAliveRunning()),
        u"command writes="_s + QString::number(frame.commandWrites().size()),
        u"logged Write failed="_s + QString::number(log.count(u"Write failed"_s)),
        u"logged Write successful="_s + QString::number(log.count(u"Write successful"_s)),
    };
}

// 9. A platform that takes longer to refuse than the pauses last changes none of them: the
// greeting follows the pulse after 100 ms, and a frame on WiFi is found at the first poll.
QStringList slowVerdictsKeepThePauses(BleRig &rig)
{
    TimeScale::setForTesting(1.0);
    const auto restore = qScopeGuard([] { TimeScale::setForTesting(0.02); });
    SimulatedBleFrame &frame = rig.addFrame(kitchenMac, u"Kitchen"_s);
    frame.setWifiAddressProvider([] { return u"127.0.0.1:9"_s; });
    frame.setWifiJoined(u"Home"_s);
    connectTo(rig, kitchenUuid);
    rig.central->setWriteVerdictDelay(300ms);
    QElapsedTimer clock;
    qint64 woken = -1;
    qint64 greeted = -1;
    QObject::connect(&frame, &SimulatedBleFrame::woken, &frame, [&] { woken = clock.elapsed(); });
    QObject::connect(&frame, &SimulatedBleFrame::commandReceived, &frame, [&](const QJsonObject &) {
        if (greeted < 0)
            greeted = clock.elapsed();
    });
    DeviceSession session(*rig.bluetooth, rig.devices(), kitchenUuid);
    clock.start();
    const QString failure = failureOf([&] { await(session.bringUp()); });
    const qint64 took = clock.elapsed();
    const qint64 pause = greeted - woken;
    return {
        u"bring-up: "_s + failure,
        // Checks added to the pauses would make these at least 400 and 1200 ms; the bounds leave
        // room for late timers on a busy machine.
        u"pulse to getInfo about 100 ms="_s + yesNo(pause >= 95 && pause < 100 + 200),
        // 100 ms, a poll of 500 ms, and what is left of the greeting's 300 ms check: none.
        u"brought up after about 600 ms="_s + yesNo(took >= 600 && took < 600 + 400),
        u"keep-alive="_s + yesNo(session.isKeepAliveRunning()),
    };
}

} // namespace

class TestLinkFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TimeScale::setForTesting(0.02); }

    void faults_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("write refused by the platform")
            << Scenario(refusedWrites)
            << QStringList{u"wake: Write refused by the device"_s,
                           u"getInfo: Failed to send data: Write refused by the device"_s,
                           u"connWiFi: Failed to send data: Write refused by the device"_s,
                           u"wake writes=0"_s,
                           u"command writes=0"_s,
                           u"logged Write failed=2"_s,
                           u"logged sendWake failed=1"_s};
        QTest::newRow("frame known by its MAC") << Scenario(frameKnownByItsMac)
                                                << QStringList{u"merged=yes"_s,
                                                               u"record=A1:B2:C3:D4:E5:F6"_s,
                                                               u"ensureConnected: (no error)"_s,
                                                               u"connected=yes"_s,
                                                               u"connections=2"_s,
                                                               u"wake pulses=1"_s};
        QTest::newRow("set-up keeps failing")
            << Scenario(setUpKeepsFailing)
            << QStringList{u"connect: 发现服务和特征值失败: "_s, u"connections=4"_s,
                           u"reconnecting=no"_s, u"connected=no"_s, u"record held=no"_s};
        QTest::newRow("record of another frame")
            << Scenario(recordOfAnotherFrame)
            << QStringList{u"record="_s + labUuid, u"name=Lab"_s, u"network=Office"_s};
        QTest::newRow("leaving during a reconnection attempt")
            << Scenario(leavingDuringAnAttempt)
            << QStringList{u"connected=no"_s,
                           u"reconnecting=no"_s,
                           u"frame linked=no"_s,
                           u"wake pulses after leaving=0"_s,
                           u"commands after leaving=0"_s,
                           u"record held=no"_s};
        QTest::newRow("user and timer connect at once")
            << Scenario(racingConnects)
            << QStringList{u"ensureConnected: (no error)"_s, u"connected=yes"_s,
                           u"new connections=1"_s, u"reconnecting=no"_s};
        QTest::newRow("greeting refused after the write returned")
            << Scenario(lateRefusalDuringBringUp)
            << QStringList{u"bring-up: Failed to send data: Write refused by the device"_s,
                           u"failed inside the first poll=yes"_s,
                           u"keep-alive=no"_s,
                           u"command writes=0"_s,
                           u"logged Write failed=1"_s,
                           u"logged Write successful=0"_s};
        QTest::newRow("verdicts slower than the pauses")
            << Scenario(slowVerdictsKeepThePauses)
            << QStringList{u"bring-up: (no error)"_s, u"pulse to getInfo about 100 ms=yes"_s,
                           u"brought up after about 600 ms=yes"_s, u"keep-alive=yes"_s};
        const QByteArray command = "{\"cmd\":\"connWiFi\",\"ssid\":\"Net%2\",\"pwd\":\"pw%1\"}\r\n";
        QTest::newRow("placeholders in user text")
            << Scenario(placeholdersInUserText)
            << QStringList{
                   u"data: {\"cmd\":\"connWiFi\",\"ssid\":\"Net%2\",\"pwd\":\"******\"}\r\n ("_s +
                   QString::number(command.size()) + u" bytes)"_s};
    }

    void faults()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QStringList, expected);
        BleRig rig;
        QCOMPARE(scenario(rig), expected);
    }
};

QTEST_GUILESS_MAIN(TestLinkFaults)
#include "tst_link_faults.moc"
