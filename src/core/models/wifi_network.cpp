/*
 * Formats a network as text.
 */
#include "wifi_network.h"

using namespace Qt::StringLiterals;

namespace quillora {

QString WiFiNetwork::toString() const
{
    // Both values go in at once, so "%2" inside an SSID stays literal.
    return u"WiFiNetwork(ssid: %1, rssi: %2)"_s.arg(m_ssid, QString::number(m_rssi));
}

} // namespace quillora
