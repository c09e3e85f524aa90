#include "ble_central_factory.h"

#include "ble/qt_ble_central.h"

namespace quillora {

std::unique_ptr<BleCentral> createPlatformBleCentral()
{
    // QtBluetooth covers WinRT, BlueZ and CoreBluetooth behind one API.
    return std::make_unique<QtBleCentral>();
}

} // namespace quillora
