#include "simulated_frame.h"

#include "utils/time_scale.h"

namespace quillora::sim {

SimulatedFrame::SimulatedFrame(quint64 mac, const FrameIdentity &identity, QObject *parent)
    : QObject(parent)
    , m_rest(std::make_unique<FrameSimulator>(identity))
    , m_ble(std::make_unique<SimulatedBleFrame>(mac, identity.name))
{
    m_ble->setWifiAddressProvider([this] { return m_rest->address(); });
    refreshGreetingIdentity();

    // Joining over BLE brings the REST side onto the network.
    connect(m_ble.get(), &SimulatedBleFrame::wifiJoined, this,
            [this](const QString &ssid) { m_rest->joinWifi(ssid); });
    // The wake pulse wakes the whole frame.
    connect(m_ble.get(), &SimulatedBleFrame::woken, this, [this] { m_rest->wake(); });
    // New firmware: the frame restarts, dropping the link, and reports its boot afterwards.
    connect(m_rest.get(), &FrameSimulator::firmwareUploaded, this, [this] {
        refreshGreetingIdentity();
        m_ble->reboot(TimeScale::scaled(rebootDowntime));
    });
    // Asleep, the frame answers BLE commands again only after a wake pulse.
    connect(m_rest.get(), &FrameSimulator::wentToSleep, this,
            [this] { m_ble->setNeedsWake(true); });
    // An erase forgets the network on both sides.
    connect(m_rest.get(), &FrameSimulator::restored, this, [this] {
        m_rest->leaveWifi();
        m_ble->clearWifi();
        m_ble->setName(m_rest->identity().name);
        refreshGreetingIdentity();
    });
    connect(m_rest.get(), &FrameSimulator::changed, this, &SimulatedFrame::refreshGreetingIdentity);
}

SimulatedFrame::~SimulatedFrame() = default;

bool SimulatedFrame::start()
{
    return m_rest->start();
}

void SimulatedFrame::joinWifi(const QString &ssid, int rssi)
{
    m_rest->joinWifi(ssid);
    m_ble->setWifiJoined(ssid, rssi);
}

void SimulatedFrame::refreshGreetingIdentity()
{
    const FrameIdentity &id = m_rest->identity();
    m_ble->setIdentity({.board = id.boardModel,
                        .battery = m_rest->battery(),
                        .firmware = m_rest->version(),
                        .screen = id.screenModel,
                        .width = id.width,
                        .height = id.height});
}

} // namespace quillora::sim
