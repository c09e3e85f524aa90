#pragma once

#include "ble/ble_central.h"

#include <optional>

namespace quillora {

/// The connected frame and the characteristics the application speaks through.
struct DeviceConnectionInfo
{
    BlePeripheral peripheral{};
    /// 0xFFF1: the frame's messages arrive here as notifications.
    std::optional<BleCharacteristic> notifyCharacteristic{};
    /// 0xFFF2: commands are written here without response.
    std::optional<BleCharacteristic> writeCharacteristic{};
    /// 0xF001: the wake pulse; none when the frame has no wake service.
    std::optional<BleCharacteristic> wakeCharacteristic{};
};

} // namespace quillora
