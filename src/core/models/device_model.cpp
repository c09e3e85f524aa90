/*
 * Turns the frame's HTTP and Bluetooth answers into device records and writes a record back out as
 * JSON. Both readers first collect a Changes value, whose unset members mean "leave as is", and
 * apply() then merges it into a new or copied record. The existing record is never altered by an
 * update: callers get a fresh copy. Addresses reported by the frame pass through
 * usableFrameAddress() on either route before they can replace the stored one.
 */
#include "device_model.h"

#include "utils/errors.h"
#include "utils/json.h"

#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillora {

QString toText(DeviceStatus status)
{
    switch (status) {
    case DeviceStatus::Available:
        return u"DeviceStatus.available"_s;
    case DeviceStatus::Connecting:
        return u"DeviceStatus.connecting"_s;
    case DeviceStatus::Connected:
        return u"DeviceStatus.connected"_s;
    case DeviceStatus::Disconnected:
        return u"DeviceStatus.disconnected"_s;
    }
    // A value that matches no case ends here and gives a null string.
    return {};
}

DeviceModel::DeviceModel(QString name, QString address, const Changes &fields)
    : m_name(std::move(name))
    , m_address(std::move(address))
    , m_lastConnected(QDateTime::currentDateTime())
{
    // Runs after the initialisers, so a name or address set in `fields` wins over the first two
    // arguments.
    apply(fields);
}

namespace {
template <typename T> void assign(T &field, const std::optional<T> &change)
{
    // Tests whether a change is present, not whether it is empty: a set but empty string, a 0 or a
    // false does overwrite the field.
    if (change)
        field = *change;
}
} // namespace

// Status and last-connected time are not part of this merge. A member added to Changes needs its
// own line here, or its value is silently dropped.
void DeviceModel::apply(const Changes &c)
{
    assign(m_name, c.name);
    assign(m_address, c.address);
    assign(m_signalStrength, c.signalStrength);
    assign(m_batteryLevel, c.batteryLevel);
    assign(m_firmwareVersion, c.firmwareVersion);
    assign(m_wifiSSID, c.wifiSSID);
    assign(m_wifiIP, c.wifiIP);
    assign(m_connectingSSID, c.connectingSSID);
    assign(m_boardType, c.boardType);
    assign(m_screenType, c.screenType);
    assign(m_screenWidth, c.screenWidth);
    assign(m_screenHeight, c.screenHeight);
    assign(m_totalSize, c.totalSize);
    assign(m_freeSize, c.freeSize);
    assign(m_serialNumber, c.serialNumber);
    assign(m_bluetoothMac, c.bluetoothMac);
    assign(m_deviceType, c.deviceType);
    assign(m_isFileSystemReady, c.isFileSystemReady);
    assign(m_sleepDuration, c.sleepDuration);
    assign(m_maxIdleTime, c.maxIdleTime);
    assign(m_wakeSensitivity, c.wakeSensitivity);
    assign(m_currentImage, c.currentImage);
    assign(m_nextUpdateTime, c.nextUpdateTime);
    assign(m_gallery, c.gallery);
    assign(m_playlist, c.playlist);
    assign(m_playType, c.playType);
    assign(m_playDuration, c.playDuration);
    assign(m_beepOn, c.beepOn);
    assign(m_silenceOn, c.silenceOn);
    assign(m_silenceBegin, c.silenceBegin);
    assign(m_silenceEnd, c.silenceEnd);
    assign(m_unusableWifiIP, c.unusableWifiIP);
}

DeviceModel DeviceModel::copyWith(const Changes &changes) const
{
    DeviceModel copy = *this;
    copy.apply(changes);
    // The copy starts as Available whatever status this record had, so a caller that wants
    // Connected kept must set it again afterwards. The last-connected time is carried over
    // unchanged.
    copy.m_status = DeviceStatus::Available;
    return copy;
}

namespace {

/// A usable address becomes the record's; one that cannot be used leaves the record's address
/// as it is and is kept aside for the device holder to report.
void readReportedAddress(const QString &reported, DeviceModel::Changes &c)
{
    if (const std::optional<QString> usable = usableFrameAddress(reported)) {
        c.wifiIP = *usable;
        // Set to an empty string rather than left unset, so that apply() clears a refused address
        // remembered from an earlier answer.
        c.unusableWifiIP = QString();
    } else {
        // `c.wifiIP` stays unset here, which is what makes apply() keep the previous address.
        c.unusableWifiIP = reported.trimmed();
    }
}

} // namespace

DeviceModel::Changes DeviceModel::readDeviceInfo(const QJsonObject &json)
{
    using namespace json;
    // Every read happens before anything is assigned, so a bad key changes nothing.
    Changes c;
    c.name = requireString(json, u"name");
    c.address = requireString(json, u"bt_mac");
    // One key feeds two fields: the record's address and its Bluetooth MAC are the same text after
    // an HTTP answer.
    c.bluetoothMac = c.address;
    c.firmwareVersion = requireString(json, u"version");
    c.deviceType = requireString(json, u"type");
    c.serialNumber = requireString(json, u"sn");
    c.boardType = requireString(json, u"board_model");
    c.screenType = requireString(json, u"screen_model");
    c.wifiSSID = requireString(json, u"sta_ssid");
    // Like the greeting's "sip", this address becomes the base of every request URL.
    readReportedAddress(requireString(json, u"sta_ip"), c);
    c.currentImage = requireString(json, u"image");
    c.gallery = requireString(json, u"gallery");
    c.playlist = requireString(json, u"playlist");
    c.batteryLevel = requireInt(json, u"battery");
    c.totalSize = requireInt(json, u"total_size");
    c.freeSize = requireInt(json, u"free_size");
    c.maxIdleTime = requireInt(json, u"max_idle");
    c.wakeSensitivity = requireInt(json, u"idx_wake_sens");
    c.sleepDuration = requireInt(json, u"sleep_duration");
    c.screenWidth = requireInt(json, u"width");
    c.screenHeight = requireInt(json, u"height");
    c.signalStrength = requireInt(json, u"sta_rssi");
    c.nextUpdateTime = requireInt(json, u"next_time");
    c.playType = requireInt(json, u"play_type");
    c.playDuration = requireInt(json, u"play_duration");
    c.isFileSystemReady = requireBool(json, u"fs_ready");
    // These four fall back to a fixed value instead of staying unset, so an answer without
    // "silence_on" turns silence off in the updated record rather than keeping the old setting.
    c.beepOn = optionalBool(json, u"beep_on").value_or(true);
    c.silenceOn = optionalBool(json, u"silence_on").value_or(false);
    c.silenceBegin = optionalString(json, u"silence_begin").value_or(QString());
    c.silenceEnd = optionalString(json, u"silence_end").value_or(QString());
    return c;
}

DeviceModel DeviceModel::fromJson(const QJsonObject &json)
{
    const Changes c = readDeviceInfo(json);
    // Both dereferences rely on readDeviceInfo() setting name and address whenever it returns;
    // making either one optional there would break this line.
    return DeviceModel(*c.name, *c.address, c);
}

DeviceModel DeviceModel::updateFromHttpResponse(const QJsonObject &json) const
{
    // `connectingSSID` is not read from this answer, so the copy keeps the one it had.
    return copyWith(readDeviceInfo(json));
}

std::optional<QString> usableFrameAddress(const QString &reported)
{
    const QString trimmed = reported.trimmed();
    // Empty text counts as usable: a frame that reports no address clears the stored one instead
    // of having it treated as refused.
    if (trimmed.isEmpty() || isNetworkAddress(trimmed))
        return trimmed;
    // An IPv6 address without brackets: its colons would read as a port.
    const QHostAddress ipv6(trimmed);
    // "fe80::1" fails the pattern above, parses as IPv6 and comes back as "[fe80::1]". An address
    // with a zone, such as "fe80::1%eth0", is refused because of its "%".
    if (!trimmed.contains(u'%') && ipv6.protocol() == QAbstractSocket::IPv6Protocol) {
        const QString bracketed = u'[' + trimmed + u']';
        if (isNetworkAddress(bracketed))
            return bracketed;
    }
    return std::nullopt;
}

bool isNetworkAddress(const QString &text)
{
    // Accepts a host name or IPv4 text that begins and ends with a letter or digit, or a bracketed
    // run of hex digits, colons and dots, each with an optional port. The only capture is the
    // port's digits. Slashes, "@", "?" and spaces match nowhere.
    static const QRegularExpression pattern(
        uR"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    // A port is 1…65535; anything else would make a URL that goes somewhere else or nowhere.
    const QString port = match.captured(1);
    // The pattern lets any one to five digits through, so the range is checked here: "frame:8080"
    // passes, while "frame:0" and "frame:70000" do not. No port at all is fine.
    return port.isEmpty() || (port.toInt() >= 1 && port.toInt() <= 65535);
}

// A greeting carries only part of the record. Whatever it leaves out, and fields it has no key for
// such as name and serial number, keep their values from this record.
DeviceModel DeviceModel::updateFromBluetoothResponse(const QJsonObject &message) const
{
    using namespace json;
    const QJsonObject data = requireObject(message, u"data");
    Changes c;
    c.wifiSSID = optionalString(data, u"ssid");
    // The address becomes the base of every request URL: only a host with an optional port may
    // pass, so a greeting cannot smuggle a path, query or user into those URLs.
    if (const std::optional<QString> sip = optionalString(data, u"sip"))
        readReportedAddress(*sip, c);
    // Unlike its neighbours this one falls back to empty, so a greeting without "connecting" ends
    // a connection attempt recorded earlier.
    c.connectingSSID = optionalString(data, u"connecting").value_or(QString());
    c.signalStrength = optionalInt(data, u"rssi");
    c.boardType = optionalString(data, u"board");
    c.batteryLevel = optionalInt(data, u"batt");
    c.firmwareVersion = optionalString(data, u"ver");
    c.screenType = optionalString(data, u"screen");
    c.screenWidth = optionalInt(data, u"w");
    c.screenHeight = optionalInt(data, u"h");
    return copyWith(c);
}

// Uses the keys readDeviceInfo() reads, so the result can be given back to fromJson(). The status,
// last-connected time, network being joined and refused address are left out and do not survive
// that round trip. A key renamed here must be renamed in the reader too.
json::OrderedObject DeviceModel::toJson() const
{
    json::OrderedObject o;
    o.insert(u"name", m_name)
        .insert(u"bt_mac", m_address)
        .insert(u"version", m_firmwareVersion)
        .insert(u"type", m_deviceType)
        .insert(u"sn", m_serialNumber)
        .insert(u"board_model", m_boardType)
        .insert(u"screen_model", m_screenType)
        .insert(u"battery", m_batteryLevel)
        .insert(u"fs_ready", m_isFileSystemReady)
        .insert(u"total_size", m_totalSize)
        .insert(u"free_size", m_freeSize)
        .insert(u"max_idle", m_maxIdleTime)
        .insert(u"idx_wake_sens", m_wakeSensitivity)
        .insert(u"sleep_duration", m_sleepDuration)
        .insert(u"width", m_screenWidth)
        .insert(u"height", m_screenHeight)
        .insert(u"sta_rssi", m_signalStrength)
        .insert(u"sta_ssid", m_wifiSSID)
        .insert(u"sta_ip", m_wifiIP)
        .insert(u"image", m_currentImage)
        .insert(u"next_time", m_nextUpdateTime)
        .insert(u"gallery", m_gallery)
        .insert(u"playlist", m_playlist)
        .insert(u"play_type", m_playType)
        .insert(u"play_duration", m_playDuration)
        .insert(u"beep_on", m_beepOn)
        .insert(u"silence_on", m_silenceOn)
        .insert(u"silence_begin", m_silenceBegin)
        .insert(u"silence_end", m_silenceEnd);
    return o;
}

} // namespace quillora
