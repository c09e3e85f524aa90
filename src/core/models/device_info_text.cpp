/*
 * Lays out a device's details as label and value rows, then joins those rows into plain text, so
 * both forms share one set of labels and one order.
 */
#include "device_info_text.h"

#include "models/device_settings.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? u"-"_s : text;
}

} // namespace

QList<std::pair<QString, QString>> deviceInfoRows(const DeviceModel &device, bool storagePercentage)
{
    // Only texts fall back to "-"; numbers are printed as they are, so a width of 800 and a height
    // of 480 read "800 x 480", and zeros read "0 x 0".
    return {
        {u"Serial Number"_s, orDash(device.serialNumber())},
        {u"Bluetooth MAC"_s, orDash(device.bluetoothMac())},
        {u"Name"_s, device.name()},
        {u"WiFi IP"_s, orDash(device.wifiIP())},
        {u"WiFi SSID"_s, orDash(device.wifiSSID())},
        {u"Signal Strength"_s, u"%1 dBm"_s.arg(device.signalStrength())},
        {u"Screen Size"_s, u"%1 x %2"_s.arg(QString::number(device.screenWidth()),
                                            QString::number(device.screenHeight()))},
        {u"Firmware"_s, orDash(device.firmwareVersion())},
        {u"Board Type"_s, orDash(device.boardType())},
        {u"Screen Type"_s, orDash(device.screenType())},
        {u"File System"_s, device.isFileSystemReady() ? u"Ready"_s : u"Not Ready"_s},
        {u"Storage"_s, device_settings::storageText(device, storagePercentage)},
    };
}

QString deviceInfoText(const DeviceModel &device)
{
    QStringList lines;
    // Leaves `storagePercentage` at its default of false, so the copied text has the storage value
    // without the share in use.
    for (const auto &[label, value] : deviceInfoRows(device))
        lines.append(label + u": "_s + value);
    return lines.join(u'\n');
}

} // namespace quillora
