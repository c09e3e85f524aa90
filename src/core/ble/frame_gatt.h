#pragma once

#include <QBluetoothUuid>

namespace quillora::frame_gatt {

// What a frame offers over BLE. The JSON commands and messages spoken over the frame service are
// described in PROTOCOL.md beside this file.

/// The frame service (0xFFF0); advertised by frames and matched during scans.
inline QBluetoothUuid mainServiceUuid()
{
    return QBluetoothUuid(quint16(0xFFF0));
}
/// In the frame service: the frame's messages arrive as notifications here.
inline QBluetoothUuid notifyCharacteristicUuid()
{
    return QBluetoothUuid(quint16(0xFFF1));
}
/// In the frame service: commands are written here without response.
inline QBluetoothUuid writeCharacteristicUuid()
{
    return QBluetoothUuid(quint16(0xFFF2));
}
/// The separate wake service (0xF000) and its characteristic (0xF001).
inline QBluetoothUuid wakeServiceUuid()
{
    return QBluetoothUuid(quint16(0xF000));
}
inline QBluetoothUuid wakeCharacteristicUuid()
{
    return QBluetoothUuid(quint16(0xF001));
}

/// Manufacturer company identifiers that frames advertise.
inline constexpr quint16 companyIdPrimary = 0x1ADF;
inline constexpr quint16 companyIdSecondary = 0x013F;

/// The MTU asked for on every connection, and the size limit of one command.
inline constexpr int requestedMtu = 240;

} // namespace quillora::frame_gatt
