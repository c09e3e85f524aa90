#include "ble_central.h"

using namespace Qt::StringLiterals;

namespace quillora {

QString toText(BleConnectionState state)
{
    switch (state) {
    case BleConnectionState::Connected:
        return u"connected"_s;
    case BleConnectionState::Disconnected:
        return u"disconnected"_s;
    }
    return {};
}

QBluetoothUuid bleUuid16(quint16 value)
{
    return QBluetoothUuid(value);
}

QString bleUuidText(const QBluetoothUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

QString blePeripheralUuidFromMac(quint64 address)
{
    return u"00000000-0000-0000-0000-"_s +
           QString::number(address & 0xFFFFFFFFFFFFULL, 16).rightJustified(12, u'0');
}

} // namespace quillora
