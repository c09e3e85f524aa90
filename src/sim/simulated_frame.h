#pragma once

#include "sim/frame_simulator.h"
#include "sim/simulated_ble_frame.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace quillora::sim {

/// One whole simulated frame: its BLE side (advertising, GATT, the JSON command protocol) and its
/// REST side (the HTTP API on 127.0.0.1), kept in step the way a real frame's two radios are:
/// joining a network over BLE opens the REST side, the greeting carries its address, a firmware
/// upload reboots the frame (the link drops, it comes back and says "System booted"), a put to
/// sleep needs a wake pulse, and an erase forgets the network.
class SimulatedFrame final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedFrame)

public:
    static constexpr std::chrono::milliseconds rebootDowntime{2000};

    /// `identity` names the frame on both sides; `mac` is its Bluetooth address.
    SimulatedFrame(quint64 mac, const FrameIdentity &identity, QObject *parent = nullptr);
    ~SimulatedFrame() override;

    FrameSimulator &rest() { return *m_rest; }
    SimulatedBleFrame &ble() { return *m_ble; }

    /// Starts the REST side; false when it cannot listen.
    bool start();
    /// The frame is on `ssid` from the start (as if set up before).
    void joinWifi(const QString &ssid, int rssi = -50);

private:
    void refreshGreetingIdentity();

    std::unique_ptr<FrameSimulator> m_rest;
    std::unique_ptr<SimulatedBleFrame> m_ble;
};

} // namespace quillora::sim
