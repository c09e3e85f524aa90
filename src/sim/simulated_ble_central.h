#pragma once

#include "ble/ble_central.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace quillora::sim {

class SimulatedBleFrame;

/// A BLE central whose air holds simulated frames: it hears their advertisements while
/// discovering, connects to them, discovers their GATT layout and carries writes and
/// notifications. Frames are not owned; one that is destroyed simply leaves the air.
class SimulatedBleCentral final : public BleCentral
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedBleCentral)

public:
    enum class AdapterState { Ready, Absent, PoweredOff };

    explicit SimulatedBleCentral(QObject *parent = nullptr);
    ~SimulatedBleCentral() override;

    void addFrame(SimulatedBleFrame *frame);
    void removeFrame(SimulatedBleFrame *frame);
    QList<SimulatedBleFrame *> frames() const;
    SimulatedBleFrame *frame(const QString &peripheralUuid) const;

    /// An absent or switched-off adapter fails discovery and connections with a clear error.
    void setAdapterState(AdapterState state) { m_adapterState = state; }
    /// How often each frame in range advertises while discovery runs.
    void setAdvertisingInterval(std::chrono::milliseconds interval);
    /// The time every central operation takes.
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    /// How long a connection attempt to a frame that is off or gone takes to fail.
    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    /// How long after a write without response was handed over its verdict comes: a refusal
    /// (setRefusesWrites on the frame) then, as BlueZ refuses after the call has returned, and
    /// otherwise the write's pass, as the platform's time to refuse runs out.
    void setWriteVerdictDelay(std::chrono::milliseconds delay) { m_writeVerdictDelay = delay; }
    /// Makes stopDiscovery() fail (it still stops).
    void setStopDiscoveryFails(bool fails) { m_stopDiscoveryFails = fails; }

    bool isDiscovering() const { return m_discovering; }
    bool isConnected(const QString &peripheralUuid) const;
    /// Delivers an advertisement as if heard now (only while discovering), for crafted cases.
    void injectAdvertisement(const BleDiscovery &event);
    /// Delivers a connection-state event as if the platform had reported it.
    void injectConnectionState(const BlePeripheral &peripheral, BleConnectionState state);

    QCoro::Task<> startDiscovery() override;
    QCoro::Task<> stopDiscovery() override;
    QCoro::Task<> connectPeripheral(BlePeripheral peripheral) override;
    QCoro::Task<> disconnectPeripheral(BlePeripheral peripheral) override;
    QCoro::Task<int> requestMtu(BlePeripheral peripheral, int mtu) override;
    QCoro::Task<QList<BleService>> discoverGatt(BlePeripheral peripheral) override;
    QCoro::Task<> setNotifyValue(BleCharacteristic characteristic, bool enable) override;
    QCoro::Task<std::shared_ptr<BleWriteCheck>>
    writeWithoutResponse(BleCharacteristic characteristic, QByteArray value) override;

private:
    void advertise();
    void checkAdapter() const;
    /// The connected frame of a peripheral, or throws "Not connected".
    SimulatedBleFrame *connectedFrame(const QString &peripheralUuid) const;
    /// The connected frame after the simulated air latency.
    QCoro::Task<SimulatedBleFrame *> connectedFrameAfterLatency(QString peripheralUuid);
    void handleLinkDropped(SimulatedBleFrame *frame);
    void forwardNotification(SimulatedBleFrame *frame, const QBluetoothUuid &characteristic,
                             const QByteArray &value);

    QList<QPointer<SimulatedBleFrame>> m_frames;
    QHash<QString, bool> m_connected;       // peripheral UUID text -> link up
    QHash<QString, quint64> m_connectCalls; // peripheral UUID text -> connects asked for
    QTimer m_advertisingTimer;
    AdapterState m_adapterState = AdapterState::Ready;
    std::chrono::milliseconds m_latency{2};
    std::chrono::milliseconds m_connectTimeout{30};
    std::chrono::milliseconds m_writeVerdictDelay{5};
    bool m_discovering = false;
    bool m_stopDiscoveryFails = false;
};

} // namespace quillora::sim
