#pragma once

#include "ble/ble_central.h"

#include <QString>

namespace quillora {

/// One frame found by a scan.
struct ScanResultItem
{
    BlePeripheral peripheral{};
    /// The advertised local name, "" when the latest advertisement carried none.
    QString name{};
    /// dBm.
    int rssi{};

    friend bool operator==(const ScanResultItem &, const ScanResultItem &) = default;
};

} // namespace quillora
