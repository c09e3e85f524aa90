/*
 * Settles the verdict on a write and converts between a peripheral's address and its UUID text.
 * Both conversions share one fixed prefix, followed by the address as twelve hexadecimal digits.
 */
#include "ble_central.h"

using namespace Qt::StringLiterals;

namespace quillora {

void BleWriteCheck::pass()
{
    if (m_settled)
        return;
    m_settled = true;
    Q_EMIT settled();
}

void BleWriteCheck::refuse(const QString &reason)
{
    if (m_settled)
        return;
    m_settled = true;
    // isRefused() looks for a non-empty refusal, so an empty reason would read as a write that
    // went through.
    m_refusal = reason.isEmpty() ? u"Write refused"_s : reason;
    Q_EMIT settled();
}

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

QString bleUuidText(const QBluetoothUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

namespace {
constexpr auto macUuidPrefix = u"00000000-0000-0000-0000-";
} // namespace

QString blePeripheralUuidFromMac(quint64 address)
{
    // Address 0x1A2B ends the text as "000000001a2b"; bits above the 48th are dropped.
    return QString::fromUtf16(macUuidPrefix) +
           QString::number(address & 0xFFFFFFFFFFFFULL, 16).rightJustified(12, u'0');
}

std::optional<quint64> bleMacFromPeripheralUuid(QStringView uuid)
{
    const QStringView prefix(macUuidPrefix);
    if (uuid.size() != prefix.size() + 12 || !uuid.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const quint64 address = uuid.mid(prefix.size()).toULongLong(&ok, 16);
    if (!ok || address == 0)
        return std::nullopt;
    return address;
}

} // namespace quillora
