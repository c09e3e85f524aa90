#pragma once

#include "models/device_model.h"

#include <QString>

namespace quillora {

/// The frame's identity and health as the text the application copies for the user: one
/// "Label: value" line each for serial number, Bluetooth MAC, name, WiFi IP and SSID, signal,
/// screen size, firmware, board, screen type, file system and storage; empty texts read "-".
QString deviceInfoText(const DeviceModel &device);

} // namespace quillora
