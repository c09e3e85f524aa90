#pragma once

#include "ble/ble_central.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QPointer>

#include <chrono>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

namespace quillora {

/// The BLE central on QtBluetooth: low-energy discovery, one QLowEnergyController per connected
/// peripheral, services and characteristics discovered on demand, notifications through the
/// client characteristic configuration descriptor, writes without response.
class QtBleCentral final : public BleCentral
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtBleCentral)

public:
    explicit QtBleCentral(QObject *parent = nullptr);
    ~QtBleCentral() override;

    /// The peripheral UUID text of a discovered device: from its address where the platform
    /// gives one, else the platform's own device UUID.
    static QString peripheralUuid(const QBluetoothDeviceInfo &info);

    /// How long one platform operation (connect, service discovery, descriptor write) may take
    /// before it counts as failed.
    static constexpr std::chrono::seconds operationLimit{30};
    /// How long the check of a write without response stays open for the platform to refuse
    /// the write. The platform confirms nothing for such a write; a refusal arrives within a
    /// D-Bus round trip. The caller goes on meanwhile.
    static constexpr std::chrono::milliseconds writeRefusalWindow{250};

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
    struct Link
    {
        QPointer<QLowEnergyController> controller{};
        QList<QPointer<QLowEnergyService>> services{};
        bool connected{};
    };

    void handleDeviceInfo(const QBluetoothDeviceInfo &info);
    QBluetoothDeviceInfo deviceInfoFor(const BlePeripheral &peripheral) const;
    /// The connected controller of a peripheral, or throws "Not connected".
    QLowEnergyController *connectedController(const QString &uuid) const;
    QLowEnergyService *serviceFor(const BleCharacteristic &characteristic) const;
    /// Forgets the link and announces the disconnection when it was connected.
    void closeLink(const BlePeripheral &peripheral);
    void dropLink(const QString &uuid);

    QPointer<QBluetoothDeviceDiscoveryAgent> m_agent;
    QHash<QString, QBluetoothDeviceInfo> m_known; // by peripheral UUID text
    QHash<QString, Link> m_links;                 // by peripheral UUID text
};

} // namespace quillora
