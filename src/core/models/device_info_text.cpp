#include "device_info_text.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? u"-"_s : text;
}

} // namespace

QString deviceInfoText(const DeviceModel &device)
{
    QString storage = u"-"_s;
    if (device.isFileSystemReady()) {
        constexpr double gib = 1024.0 * 1024.0 * 1024.0;
        const double total = double(device.totalSize()) / gib;
        const double used = total - double(device.freeSize()) / gib;
        storage = u"%1 / %2 GB"_s.arg(used, 0, 'f', 2).arg(total, 0, 'f', 2);
    }
    const QStringList lines{
        u"Serial Number: "_s + orDash(device.serialNumber()),
        u"Bluetooth MAC: "_s + orDash(device.bluetoothMac()),
        u"Name: "_s + device.name(),
        u"WiFi IP: "_s + orDash(device.wifiIP()),
        u"WiFi SSID: "_s + orDash(device.wifiSSID()),
        u"Signal Strength: %1 dBm"_s.arg(device.signalStrength()),
        u"Screen Size: %1 x %2"_s.arg(device.screenWidth()).arg(device.screenHeight()),
        u"Firmware: "_s + orDash(device.firmwareVersion()),
        u"Board Type: "_s + orDash(device.boardType()),
        u"Screen Type: "_s + orDash(device.screenType()),
        u"File System: "_s + (device.isFileSystemReady() ? u"Ready"_s : u"Not Ready"_s),
        u"Storage: "_s + storage,
    };
    return lines.join(u'\n');
}

} // namespace quillora
