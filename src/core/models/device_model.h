#pragma once

#include "utils/json.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillora {

/// A frame's state. The application only ever assigns Available.
enum class DeviceStatus { Available, Connecting, Connected, Disconnected };

/// "DeviceStatus.available" …
QString toText(DeviceStatus status);

/// The fields a copy or a merge may replace; every field left empty keeps its value. Members are
/// in the record's declaration order, so designated initializers read `{.wifiIP = ip}`.
struct DeviceModelChanges
{
    std::optional<QString> name{};
    std::optional<QString> address{};
    std::optional<qint64> signalStrength{};
    std::optional<qint64> batteryLevel{};
    std::optional<QString> firmwareVersion{};
    std::optional<QString> wifiSSID{};
    std::optional<QString> wifiIP{};
    std::optional<QString> connectingSSID{};
    std::optional<QString> boardType{};
    std::optional<QString> screenType{};
    std::optional<qint64> screenWidth{};
    std::optional<qint64> screenHeight{};
    std::optional<qint64> totalSize{};
    std::optional<qint64> freeSize{};
    std::optional<QString> serialNumber{};
    std::optional<QString> bluetoothMac{};
    std::optional<QString> deviceType{};
    std::optional<bool> isFileSystemReady{};
    std::optional<qint64> sleepDuration{};
    std::optional<qint64> maxIdleTime{};
    std::optional<qint64> wakeSensitivity{};
    std::optional<QString> currentImage{};
    std::optional<qint64> nextUpdateTime{};
    std::optional<QString> gallery{};
    std::optional<QString> playlist{};
    std::optional<qint64> playType{};
    std::optional<qint64> playDuration{};
    std::optional<bool> beepOn{};
    std::optional<bool> silenceOn{};
    std::optional<QString> silenceBegin{};
    std::optional<QString> silenceEnd{};
    /// Not a field of the frame's: the address the frame reported last when it could not be
    /// used (see DeviceModel::unusableWifiIP).
    std::optional<QString> unusableWifiIP{};
};

/// The connected frame: identity, panel, storage, WiFi, playback and settings. An immutable
/// value; every change makes a new record. Two records are equal when their addresses are.
class DeviceModel
{
public:
    using Changes = DeviceModelChanges;

    DeviceModel(QString name, QString address, const Changes &fields = {});

    /// A record read from a device-information object. Throws JsonError when a key is missing,
    /// null or of the wrong type.
    static DeviceModel fromJson(const QJsonObject &json);

    const QString &name() const { return m_name; }
    const QString &address() const { return m_address; }
    DeviceStatus status() const { return m_status; }
    const QDateTime &lastConnected() const { return m_lastConnected; }
    qint64 signalStrength() const { return m_signalStrength; }
    qint64 batteryLevel() const { return m_batteryLevel; }
    const QString &firmwareVersion() const { return m_firmwareVersion; }
    const QString &wifiSSID() const { return m_wifiSSID; }
    const QString &wifiIP() const { return m_wifiIP; }
    const QString &connectingSSID() const { return m_connectingSSID; }
    const QString &boardType() const { return m_boardType; }
    const QString &screenType() const { return m_screenType; }
    qint64 screenWidth() const { return m_screenWidth; }
    qint64 screenHeight() const { return m_screenHeight; }
    qint64 totalSize() const { return m_totalSize; }
    qint64 freeSize() const { return m_freeSize; }
    const QString &serialNumber() const { return m_serialNumber; }
    const QString &bluetoothMac() const { return m_bluetoothMac; }
    const QString &deviceType() const { return m_deviceType; }
    bool isFileSystemReady() const { return m_isFileSystemReady; }
    qint64 sleepDuration() const { return m_sleepDuration; }
    qint64 maxIdleTime() const { return m_maxIdleTime; }
    qint64 wakeSensitivity() const { return m_wakeSensitivity; }
    const QString &currentImage() const { return m_currentImage; }
    qint64 nextUpdateTime() const { return m_nextUpdateTime; }
    const QString &gallery() const { return m_gallery; }
    const QString &playlist() const { return m_playlist; }
    qint64 playType() const { return m_playType; }
    qint64 playDuration() const { return m_playDuration; }
    bool beepOn() const { return m_beepOn; }
    bool silenceOn() const { return m_silenceOn; }
    const QString &silenceBegin() const { return m_silenceBegin; }
    const QString &silenceEnd() const { return m_silenceEnd; }
    /// The address the frame reported last ("sta_ip" or the greeting's "sip"), white space
    /// trimmed, when it was no usable host[:port]; empty once it reports a usable one. Such an
    /// address never becomes `wifiIP`, which keeps the address it had.
    const QString &unusableWifiIP() const { return m_unusableWifiIP; }

    /// A copy with the given fields replaced; keeps lastConnected, sets status to Available.
    DeviceModel copyWith(const Changes &changes = {}) const;

    /// The 29 keys of the device information, in the frame's order.
    json::OrderedObject toJson() const;

    /// A copy with every field of the device information replaced from `json`. Throws JsonError
    /// (and changes nothing) when a key is missing, null or of the wrong type. An address that
    /// cannot be used keeps the record's and is noted in unusableWifiIP.
    DeviceModel updateFromHttpResponse(const QJsonObject &json) const;

    /// A copy updated from a frame's BLE greeting (the whole "greet" message). Keys of "data"
    /// that are absent or null keep their field, except "connecting", which then becomes "".
    /// Throws JsonError (and changes nothing) when "data" is not an object or a present key has
    /// the wrong type. An address that cannot be used keeps the record's, as above.
    DeviceModel updateFromBluetoothResponse(const QJsonObject &message) const;

    /// Reads every field of a device-information object, strictly.
    static Changes readDeviceInfo(const QJsonObject &json);

    friend bool operator==(const DeviceModel &a, const DeviceModel &b)
    {
        return a.m_address == b.m_address;
    }

private:
    void apply(const Changes &changes);

    QString m_name;
    QString m_address;
    DeviceStatus m_status = DeviceStatus::Available;
    QDateTime m_lastConnected;
    qint64 m_signalStrength = 0;
    qint64 m_batteryLevel = 0;
    QString m_firmwareVersion;
    QString m_wifiSSID;
    QString m_wifiIP;
    QString m_connectingSSID;
    QString m_boardType;
    QString m_screenType;
    qint64 m_screenWidth = 0;
    qint64 m_screenHeight = 0;
    qint64 m_totalSize = 0;
    qint64 m_freeSize = 0;
    QString m_serialNumber;
    QString m_bluetoothMac;
    QString m_deviceType;
    bool m_isFileSystemReady = false;
    qint64 m_sleepDuration = 0;
    qint64 m_maxIdleTime = 0;
    qint64 m_wakeSensitivity = 0;
    QString m_currentImage;
    qint64 m_nextUpdateTime = 0;
    QString m_gallery;
    QString m_playlist;
    qint64 m_playType = 0;
    qint64 m_playDuration = 0;
    bool m_beepOn = true;
    bool m_silenceOn = false;
    QString m_silenceBegin;
    QString m_silenceEnd;
    QString m_unusableWifiIP;
};

/// Whether `text` is a host with an optional port ("192.168.1.20", "frame.local",
/// "127.0.0.1:8080", "[fe80::1]:80") and nothing else: the only form a frame address may take
/// before it becomes the base of request URLs.
bool isNetworkAddress(const QString &text);

/// The address a frame reports, in the form the record keeps: white space around it trimmed and
/// a bare IPv6 address put in brackets ("fe80::1" -> "[fe80::1]"). "" when nothing is left (the
/// frame is on no network); none when the rest is still not a network address
/// (isNetworkAddress).
std::optional<QString> usableFrameAddress(const QString &reported);

inline size_t qHash(const DeviceModel &device, size_t seed = 0) noexcept
{
    return qHash(device.address(), seed);
}

} // namespace quillora
