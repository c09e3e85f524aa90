/*
 * Builds the application's errors; the text form is encoded to UTF-8 once, at construction, so
 * what() can return a pointer into the error itself, and toString() and errorText() only decode it
 * again.
 */
#include "errors.h"

using namespace Qt::StringLiterals;

namespace quillora {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_what((u"Exception: "_s + m_message).toUtf8())
{}

Error::Error(QString message, const QString &textForm)
    : m_message(std::move(message))
    , m_what(textForm.toUtf8())
{}

QString Error::toString() const
{
    return QString::fromUtf8(m_what);
}

Notice::Notice(QString message)
    : Error(message, message)
{}

RequestError::RequestError(Kind kind, QString message, int status, QByteArray body,
                           TimeoutPhase phase, int limitMs)
    : Error(std::move(message))
    , m_kind(kind)
    , m_status(status)
    , m_body(std::move(body))
    , m_phase(phase)
    , m_limitMs(limitMs)
{}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &failure)
{
    // Rethrowing is how the type behind an exception_ptr is found, so `failure` must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return u"Exception: unknown error"_s;
    }
}

} // namespace quillora
