/*
 * Plays a BLE frame in memory: written bytes become JSON commands, and replies leave as
 * notificationSent() signals. receiveWrite() cuts the byte stream into lines and handleCommand()
 * picks the reply, which a timer sends later through sendRawNotification(). That last step drops
 * the bytes unless the link is up and notifications are on, so linkUp() and then
 * setNotifying(true) must come before a command whose reply matters. WiFi state is shared by
 * startJoin(), setWifiJoined() and clearWifi(), with a generation counter deciding which of them
 * has the last word.
 */
#include "simulated_ble_frame.h"

#include "ble/frame_gatt.h"
#include "utils/debug_lines.h"
#include "utils/json.h"

#include <QBluetoothAddress>
#include <QLoggingCategory>
#include <QTimer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSimBle, "quillora.sim.ble", quillora::debugLinesFrom)

namespace quillora::sim {

// The random generator is seeded from the address folded to 32 bits, so the same address gives the
// same RSSI jitter in every run.
SimulatedBleFrame::SimulatedBleFrame(quint64 macAddress, std::optional<QString> name,
                                     QObject *parent)
    : QObject(parent)
    , m_peripheralUuid(blePeripheralUuidFromMac(macAddress))
    , m_mac(macAddress & 0xFFFFFFFFFFFFULL)
    , m_name(std::move(name))
    , m_random(quint32(macAddress ^ (macAddress >> 32)))
    , m_identity{u"QP-B1"_s, 87, u"1.0.0"_s, u"QP-73C"_s, 800, 480}
{}

SimulatedBleFrame::~SimulatedBleFrame() = default;

QString SimulatedBleFrame::macAddress() const
{
    return QBluetoothAddress(m_mac).toString();
}

void SimulatedBleFrame::setRssi(int base, int jitter, int unavailableEvery)
{
    m_rssiBase = base;
    // Negative values become 0, which nextAdvertisement() reads as "switched off".
    m_rssiJitter = qMax(0, jitter);
    m_unavailableEvery = qMax(0, unavailableEvery);
}

// Does not look at m_poweredOn; the caller has to check isPoweredOn() first.
BleDiscovery SimulatedBleFrame::nextAdvertisement()
{
    ++m_advertisementCount;
    BleDiscovery event;
    event.peripheral = BlePeripheral{m_peripheralUuid};
    // The counter is raised before this test, so an interval of 3 makes advertisements 3, 6 and 9
    // report 127, whatever the jitter. Otherwise a jitter of 5 draws 0 to 10 and subtracts 5, so a
    // base of -60 yields -65 to -55, both ends included.
    if (m_unavailableEvery > 0 && m_advertisementCount % m_unavailableEvery == 0)
        event.rssi = 127;
    else if (m_rssiJitter > 0)
        event.rssi = m_rssiBase + int(m_random.bounded(2 * m_rssiJitter + 1)) - m_rssiJitter;
    else
        event.rssi = m_rssiBase;
    event.localName = m_name;
    if (m_advertising == Advertising::ServiceAndManufacturer ||
        m_advertising == Advertising::ServiceOnly)
        event.serviceUuids.append(frame_gatt::mainServiceUuid());
    if (m_advertising == Advertising::ServiceAndManufacturer ||
        m_advertising == Advertising::ManufacturerOnly)
        event.manufacturerData.append(
            BleManufacturerData{m_companyId, QByteArrayLiteral("\x01\x02")});
    return event;
}

void SimulatedBleFrame::setPoweredOn(bool on)
{
    if (m_poweredOn == on)
        return;
    // Set before the link drops, so that a slot on linkDropped() already sees the frame switched
    // off.
    m_poweredOn = on;
    if (!on && m_connected)
        dropLink();
}

void SimulatedBleFrame::setWifiAddressProvider(std::function<QString()> provider)
{
    m_wifiAddressProvider = std::move(provider);
}

void SimulatedBleFrame::setWifiJoined(const QString &ssid, int rssi)
{
    m_wifiSsid = ssid;
    m_wifiRssi = rssi;
    m_connectingSsid.clear();
    // Makes a join timer that is still running stale; otherwise it would overwrite this network
    // when it fires.
    ++m_joinGeneration;
}

QString SimulatedBleFrame::wifiAddress() const
{
    if (m_wifiSsid.isEmpty() || !m_wifiAddressProvider)
        return QString();
    return m_wifiAddressProvider();
}

void SimulatedBleFrame::clearWifi()
{
    m_wifiSsid.clear();
    m_connectingSsid.clear();
    ++m_joinGeneration;
}

void SimulatedBleFrame::setNeedsWake(bool needs)
{
    m_needsWake = needs;
    // Passing false also wakes the frame at once, without a pulse and without woken().
    m_asleep = needs;
}

QList<SimulatedBleFrame::GattService> SimulatedBleFrame::gattLayout() const
{
    QList<GattService> layout;
    // Services a real peripheral also shows; the application skips them.
    layout.append(GattService{QBluetoothUuid(quint16(0x1800)),
                              {QBluetoothUuid(quint16(0x2A00)), QBluetoothUuid(quint16(0x2A01))}});
    GattService main{frame_gatt::mainServiceUuid(), {frame_gatt::notifyCharacteristicUuid()}};
    if (m_hasWriteCharacteristic)
        main.characteristics.append(frame_gatt::writeCharacteristicUuid());
    layout.append(main);
    if (m_hasWakeService)
        layout.append(
            GattService{frame_gatt::wakeServiceUuid(), {frame_gatt::wakeCharacteristicUuid()}});
    return layout;
}

bool SimulatedBleFrame::canNotify(const QBluetoothUuid &characteristic) const
{
    return characteristic == frame_gatt::notifyCharacteristicUuid();
}

void SimulatedBleFrame::linkUp()
{
    ++m_connectionCount;
    m_connected = true;
    m_notifying = false;
    m_pending.clear();
}

// Resets the link state without a signal; dropLink() adds linkDropped() for a link the frame ends
// itself. m_bootPending is left alone, so a boot message that is still owed survives until the
// next connection.
void SimulatedBleFrame::linkDown()
{
    m_connected = false;
    m_notifying = false;
    // Half a command from this link must not be glued to the first bytes of the next one.
    m_pending.clear();
    if (m_needsWake)
        m_asleep = true;
}

void SimulatedBleFrame::dropLink()
{
    if (!m_connected)
        return;
    linkDown();
    Q_EMIT linkDropped();
}

void SimulatedBleFrame::setNotifying(bool on)
{
    m_notifying = on;
    if (on && m_bootPending) {
        // Cleared before the call because announceBooted() sets it again if the link turns out to
        // be down.
        m_bootPending = false;
        announceBooted();
    }
}

void SimulatedBleFrame::announceBooted()
{
    if (!m_connected || !m_notifying) {
        m_bootPending = true;
        return;
    }
    answerLater([this] { notifyJson(R"({"msg":"System booted"})"); });
}

void SimulatedBleFrame::reboot(std::chrono::milliseconds downtime)
{
    setPoweredOn(false);
    m_bootPending = true;
    // linkDown() does this only when a link was up; a frame that reboots unconnected needs it
    // here.
    if (m_needsWake)
        m_asleep = true;
    QTimer::singleShot(downtime, this, [this] { setPoweredOn(true); });
}

void SimulatedBleFrame::sendGreeting()
{
    notifyJson(greeting());
}

void SimulatedBleFrame::sendRawNotification(const QByteArray &value)
{
    // m_silent is not checked here, so a direct call still sends from a silent frame.
    if (m_connected && m_notifying)
        Q_EMIT notificationSent(frame_gatt::notifyCharacteristicUuid(), value);
}

void SimulatedBleFrame::notifyJson(const QByteArray &json)
{
    sendRawNotification(json);
}

// The link and m_silent are tested when the timer fires, not when it is armed, so an answer is
// lost if the link has gone by then.
void SimulatedBleFrame::answerLater(std::function<void()> answer)
{
    QTimer::singleShot(m_answerDelay, this, [this, answer = std::move(answer)] {
        if (m_connected && !m_silent)
            answer();
    });
}

void SimulatedBleFrame::receiveWrite(const QBluetoothUuid &characteristic, const QByteArray &value)
{
    if (characteristic == frame_gatt::wakeCharacteristicUuid()) {
        m_wakeWrites.append(value);
        if (m_wakeWrites.size() > maxRecordedWrites)
            m_wakeWrites.removeFirst();
        // A pulse is 0x01 followed by 0x00, and it counts on the falling step. A 0x00 with no 0x01
        // before it does nothing, and other values leave the level as it was.
        if (value == QByteArray(1, '\x01')) {
            m_wakeHigh = true;
        } else if (value == QByteArray(1, '\x00') && m_wakeHigh) {
            m_wakeHigh = false;
            ++m_wakePulses;
            m_asleep = false;
            Q_EMIT woken();
        }
        return;
    }
    if (characteristic != frame_gatt::writeCharacteristicUuid())
        return;
    m_commandWrites.append(value);
    if (m_commandWrites.size() > maxRecordedWrites)
        m_commandWrites.removeFirst();
    m_pending += value;
    qsizetype end;
    // A command may span several writes, and one write may hold several commands: `{"cmd":"get`
    // followed by `Info"}\r\n` gives one line. The line and its two-byte ending are removed before
    // handleCommand() runs, because a slot it triggers may drop the link and clear m_pending.
    while ((end = m_pending.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 2);
        handleCommand(line);
    }
}

void SimulatedBleFrame::handleCommand(const QByteArray &line)
{
    // The line has already left the buffer, so a command sent to a sleeping frame is lost, not
    // replayed after the wake pulse.
    if (m_asleep || m_silent)
        return;
    QJsonObject command;
    try {
        command = json::parseObject(line);
    } catch (const std::exception &) {
        qCDebug(lcSimBle) << "frame" << m_peripheralUuid << "ignored a malformed command";
        return;
    }
    // Emitted before the dispatch, so commands the frame does not know are reported too.
    Q_EMIT commandReceived(command);
    const QString cmd = command.value(u"cmd").toString();
    if (cmd == u"getInfo") {
        answerLater([this] { sendGreeting(); });
    } else if (cmd == u"scanWiFi") {
        answerLater([this] { sendWifiScan(); });
    } else if (cmd == u"connWiFi") {
        startJoin(command.value(u"ssid").toString(), command.value(u"pwd").toString());
    } else {
        qCDebug(lcSimBle) << "frame" << m_peripheralUuid << "ignored command" << cmd;
    }
}

void SimulatedBleFrame::sendWifiScan()
{
    // A long list goes out in several messages, as a frame with a small MTU sends it.
    qsizetype sent = 0;
    // The body runs at least once, so an empty network list still gets an answer with an empty
    // "list". Five networks at two per message go out as 2, 2 and 1. The step is at least 1, which
    // guarantees the loop ends.
    do {
        json::OrderedArray list;
        for (qsizetype i = sent; i < m_networks.size() && i < sent + m_networksPerMessage; ++i) {
            json::OrderedObject entry;
            entry.insert(u"s", m_networks.at(i).ssid).insert(u"r", m_networks.at(i).rssi);
            list.append(entry);
        }
        sent += m_networksPerMessage;
        json::OrderedObject message;
        message.insert(u"msg", u"scanWiFi").insert(u"list", list);
        notifyJson(message.toJson());
    } while (sent < m_networks.size());
}

void SimulatedBleFrame::startJoin(const QString &ssid, const QString &password)
{
    // The old network is given up at once; a greeting during the attempt shows an empty "ssid" and
    // the new name under "connecting".
    m_wifiSsid.clear();
    m_connectingSsid = ssid;
    // Each attempt keeps its own number. If a second "connWiFi" arrives before the first timer
    // fires, the first finds a higher counter and leaves without touching the state.
    const quint64 generation = ++m_joinGeneration;
    if (m_joinBehaviour == JoinBehaviour::Never)
        return;

    const auto network = std::find_if(m_networks.cbegin(), m_networks.cend(),
                                      [&](const Network &n) { return n.ssid == ssid; });
    const bool known = network != m_networks.cend();
    // The outcome is settled now and captured by value, so changing the networks or the behaviour
    // during the delay does not alter it. `known` must be tested before `network` is dereferenced,
    // as an unlisted name leaves it at the end iterator.
    const bool accepted = m_joinBehaviour == JoinBehaviour::Join && known &&
                          (network->password.isEmpty() || network->password == password);
    const int rssi = known ? network->rssi : -60;
    QTimer::singleShot(m_joinDelay, this, [this, generation, ssid, accepted, rssi] {
        if (generation != m_joinGeneration)
            return; // a later command or a reset took over
        m_connectingSsid.clear();
        // wifiJoined() goes out before the greeting because SimulatedFrame puts its REST side on
        // the network in that slot, and the greeting then asks for the address. After a failure
        // both names are empty, which is how the greeting shows it.
        if (accepted) {
            m_wifiSsid = ssid;
            m_wifiRssi = rssi;
            Q_EMIT wifiJoined(ssid);
        } else {
            Q_EMIT wifiJoinFailed(ssid);
        }
        // The frame tells the application what became of the attempt.
        if (!m_silent)
            sendGreeting();
    });
}

QByteArray SimulatedBleFrame::greeting() const
{
    json::OrderedObject data;
    // "ssid" is present even when empty, while "sip", "rssi" and "connecting" appear only when
    // they have something to report.
    data.insert(u"ssid", m_wifiSsid);
    if (const QString address = wifiAddress(); !address.isEmpty())
        data.insert(u"sip", address);
    if (!m_wifiSsid.isEmpty())
        data.insert(u"rssi", qint64(m_wifiRssi));
    if (!m_connectingSsid.isEmpty())
        data.insert(u"connecting", m_connectingSsid);
    data.insert(u"board", m_identity.board)
        .insert(u"batt", m_identity.battery)
        .insert(u"ver", m_identity.firmware)
        .insert(u"screen", m_identity.screen)
        .insert(u"w", m_identity.width)
        .insert(u"h", m_identity.height);
    json::OrderedObject message;
    message.insert(u"msg", u"greet").insert(u"data", data);
    return message.toJson();
}

} // namespace quillora::sim
