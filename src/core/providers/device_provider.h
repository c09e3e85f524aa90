#pragma once

#include "models/device_model.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

/// The frame the user is working with: its record, the HTTP client pointed at its WiFi address,
/// and the frame's REST operations for the screens. Announces every change with changed().
class DeviceProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceProvider)

public:
    /// The name of a frame that advertises none.
    static QString defaultDeviceName() { return QStringLiteral("Quillora Panora"); }

    explicit DeviceProvider(QObject *parent = nullptr);
    ~DeviceProvider() override;

    const std::optional<DeviceModel> &connectedDevice() const { return m_connectedDevice; }
    /// Stores the record (or none) and points the HTTP client at its WiFi address ("" when it
    /// has none). Always announces.
    void setConnectedDevice(std::optional<DeviceModel> device);

    /// A record is held and it has a WiFi address.
    bool isWifiConnected() const;

    /// The HTTP client's base URL: "" or "http://" + the frame's address.
    QString baseUrl() const;

    /// A fresh record for a frame that has just connected over BLE; the base URL is untouched.
    void connectDeviceFromPeripheral(const QString &peripheralId, const QString &name);
    /// Forgets the frame when `id` is the held record's address.
    void disconnectDevice(const QString &id);

    /// Reads the device information from `ip` and merges it into the held record. Never throws:
    /// a failure gives no record and leaves the held one as it was.
    QCoro::Task<std::optional<DeviceModel>> getDeviceInfo(QString ip);

Q_SIGNALS:
    void changed();

private:
    void setBaseUrl(const QString &url);

    std::optional<DeviceModel> m_connectedDevice;
    QString m_baseUrl; // replaced by the HTTP client's own base URL
};

} // namespace quillora
