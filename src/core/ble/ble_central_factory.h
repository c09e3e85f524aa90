#pragma once

#include "ble/ble_central.h"

#include <memory>

namespace quillora {

/// The BLE central of the platform the application runs on. The one place that picks a
/// backend; everything else sees only BleCentral.
std::unique_ptr<BleCentral> createPlatformBleCentral();

} // namespace quillora
