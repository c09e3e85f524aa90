#include "errors.h"

using namespace Qt::StringLiterals;

namespace quillora {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_what(toString().toUtf8())
{}

QString Error::toString() const
{
    return u"Exception: "_s + m_message;
}

RequestError::RequestError(Kind kind, QString message, int status, QByteArray body,
                           TimeoutPhase phase, int limitMs)
    : Error(std::move(message))
    , m_kind(kind)
    , m_status(status)
    , m_body(std::move(body))
    , m_phase(phase)
    , m_limitMs(limitMs)
{}

} // namespace quillora
