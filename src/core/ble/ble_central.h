#pragma once

#include "utils/errors.h"

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillora {

/// A failure of the BLE central: adapter missing or off, a connection that could not be made or
/// was lost, a GATT operation the peripheral refused.
class BleError : public Error
{
public:
    using Error::Error;
};

/// The central's handle of a peripheral. `uuid` is its identity as text: lower-case hexadecimal
/// in 8-4-4-4-12 groups, "00000000-0000-0000-0000-" + the MAC where the platform gives a MAC.
/// It stays the same for a peripheral across scans and connections.
struct BlePeripheral
{
    QString uuid{};

    friend bool operator==(const BlePeripheral &, const BlePeripheral &) = default;
};

/// One manufacturer-specific entry of an advertisement.
struct BleManufacturerData
{
    quint16 companyId{};
    QByteArray data{};
};

/// One advertisement as the central received it.
struct BleDiscovery
{
    BlePeripheral peripheral{};
    int rssi{};
    /// The advertised local name; none when the advertisement carries none.
    std::optional<QString> localName{};
    QList<QBluetoothUuid> serviceUuids{};
    QList<BleManufacturerData> manufacturerData{};
};

/// A characteristic found by GATT discovery. The indexes locate it in the central's GATT
/// database, so two characteristics with the same UUID stay apart.
struct BleCharacteristic
{
    BlePeripheral peripheral{};
    QBluetoothUuid serviceUuid{};
    QBluetoothUuid uuid{};
    int serviceIndex{};
    int index{};

    friend bool operator==(const BleCharacteristic &, const BleCharacteristic &) = default;
};

/// A service found by GATT discovery, with its characteristics in the order reported.
struct BleService
{
    QBluetoothUuid uuid{};
    QList<BleCharacteristic> characteristics{};
};

/// The platform's answer to one write without response. Nothing confirms such a write, but the
/// platform can refuse it a little after it was handed over (BlueZ answers the D-Bus call after
/// the write went out): the check settles with that refusal, or passes once the platform's time
/// to refuse has gone by. Made and settled by the central; whoever wrote waits for it while its
/// own sequence goes on (BleWriteWatch).
class BleWriteCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BleWriteCheck)

public:
    BleWriteCheck() = default;
    ~BleWriteCheck() override = default;

    bool isSettled() const { return m_settled; }
    bool isRefused() const { return m_settled && !m_refusal.isEmpty(); }
    /// Why the platform refused the write; empty while open and when it went through.
    const QString &refusal() const { return m_refusal; }

    /// The platform's time to refuse went by: the write went through. Only the first verdict
    /// counts.
    void pass();
    /// The platform refused the write for `reason`.
    void refuse(const QString &reason);

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    QString m_refusal;
};

enum class BleConnectionState { Disconnected, Connected };

/// "connected" / "disconnected".
QString toText(BleConnectionState state);

/// The lower-case 8-4-4-4-12 text of a UUID.
QString bleUuidText(const QBluetoothUuid &uuid);
/// The peripheral UUID text of a peripheral known by its 48-bit address.
QString blePeripheralUuidFromMac(quint64 address);
/// The 48-bit address a peripheral UUID text made by blePeripheralUuidFromMac carries; nothing
/// for any other UUID text.
std::optional<quint64> bleMacFromPeripheralUuid(QStringView uuid);

/// What the application needs from a BLE central: discovery of advertisements, connections,
/// GATT discovery, notifications and writes without response. Operations that fail throw
/// BleError. Events arrive as signals on the owner's event loop.
class BleCentral : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BleCentral)

public:
    using QObject::QObject;
    ~BleCentral() override = default;

    /// Starts listening to every advertisement (no service filter). Throws when the adapter is
    /// missing, switched off or refuses.
    virtual QCoro::Task<> startDiscovery() = 0;
    virtual QCoro::Task<> stopDiscovery() = 0;

    /// Completes once the link is up. The connected event is emitted as well.
    virtual QCoro::Task<> connectPeripheral(BlePeripheral peripheral) = 0;
    /// Drops the link; the disconnected event follows. Nothing happens for an unknown or
    /// unconnected peripheral.
    virtual QCoro::Task<> disconnectPeripheral(BlePeripheral peripheral) = 0;
    /// Asks for an ATT MTU; returns the MTU in force afterwards. Throws when the platform or the
    /// peripheral refuses.
    virtual QCoro::Task<int> requestMtu(BlePeripheral peripheral, int mtu) = 0;
    /// The whole GATT database: services in the order reported, with their characteristics.
    virtual QCoro::Task<QList<BleService>> discoverGatt(BlePeripheral peripheral) = 0;
    /// Switches notifications of a characteristic on or off (client characteristic
    /// configuration).
    virtual QCoro::Task<> setNotifyValue(BleCharacteristic characteristic, bool enable) = 0;
    /// Hands `value` to the platform as a write without response and completes at once; throws
    /// when it cannot even be handed over (no link, no such characteristic). Whether the
    /// platform refused it comes later, through the returned check.
    virtual QCoro::Task<std::shared_ptr<BleWriteCheck>>
    writeWithoutResponse(BleCharacteristic characteristic, QByteArray value) = 0;

Q_SIGNALS:
    void discovered(const quillora::BleDiscovery &event);
    void connectionStateChanged(const quillora::BlePeripheral &peripheral,
                                quillora::BleConnectionState state);
    void characteristicValueReceived(const quillora::BleCharacteristic &characteristic,
                                     const QByteArray &value);
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::BleDiscovery)
Q_DECLARE_METATYPE(quillora::BlePeripheral)
Q_DECLARE_METATYPE(quillora::BleCharacteristic)
