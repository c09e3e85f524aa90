#pragma once

#include <QString>

namespace quillora {

/// One network of a frame's WiFi scan.
class WiFiNetwork
{
public:
    WiFiNetwork(QString ssid, qint64 rssi)
        : m_ssid(std::move(ssid))
        , m_rssi(rssi)
    {}

    const QString &ssid() const { return m_ssid; }
    /// Signal strength in dBm.
    qint64 rssi() const { return m_rssi; }

    /// "WiFiNetwork(ssid: Home, rssi: -50)".
    QString toString() const;

    friend bool operator==(const WiFiNetwork &, const WiFiNetwork &) = default;

private:
    QString m_ssid;
    qint64 m_rssi = 0;
};

} // namespace quillora
