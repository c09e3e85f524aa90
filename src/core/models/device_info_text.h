#pragma once

#include "models/device_model.h"

#include <QList>
#include <QString>

#include <utility>

namespace quillora {

/// The frame's identity and health as label and value: serial number, Bluetooth MAC, name,
/// WiFi IP and SSID, signal, screen size, firmware, board, screen type, file system and storage;
/// empty texts read "-" (the name stays as it is). With `storagePercentage` the storage value
/// ends with the share in use, as the settings screen shows it.
QList<std::pair<QString, QString>> deviceInfoRows(const DeviceModel &device,
                                                  bool storagePercentage = false);

/// The same as the text the application copies for the user: one "Label: value" line each.
QString deviceInfoText(const DeviceModel &device);

} // namespace quillora
