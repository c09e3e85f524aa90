#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quillora {

/// Base of every error the application raises: one message, shown as "Exception: " + message.
/// Every operation of a screen's session throws an Error (or one derived from it) when it fails;
/// the screen shows it through its operation helper.
class Error : public std::exception
{
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    /// The text form screens show whole: "Exception: " followed by the message (a Notice's is
    /// its message alone).
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    /// An error whose text form is `textForm`.
    Error(QString message, const QString &textForm);

private:
    QString m_message;
    QByteArray m_what;
};

/// A refusal of the application's own, not a failure of the frame or the link: nothing was sent
/// ("Album is empty"). Its text form is the message alone.
class Notice : public Error
{
public:
    explicit Notice(QString message);
};

/// An operation failed with a message meant for the user ("Unable to … Please try again later.").
class UserError : public Error
{
public:
    using Error::Error;
};

/// A JSON value was missing, null or of the wrong type where a strict read needed it.
class JsonError : public Error
{
public:
    using Error::Error;
};

/// A request to the frame or a web service that did not complete with a success status.
class RequestError : public Error
{
public:
    enum class Kind {
        Connection, ///< no connection, refused, reset or dropped mid-answer
        Timeout,    ///< one of the request's time limits ran out
        BadStatus,  ///< an answer arrived with a status outside 200…299
        Cancelled,  ///< the caller cancelled the request
        BadBody,    ///< the answer arrived but could not be read as expected
    };
    /// Which limit ran out, for Kind::Timeout. Deadline: the request as a whole took too long.
    enum class TimeoutPhase { None, Connect, Send, Receive, Deadline };

    RequestError(Kind kind, QString message, int status = 0, QByteArray body = {},
                 TimeoutPhase phase = TimeoutPhase::None, int limitMs = 0);

    Kind kind() const noexcept { return m_kind; }
    /// The HTTP status of a Kind::BadStatus answer, 0 when none arrived.
    int status() const noexcept { return m_status; }
    const QByteArray &body() const noexcept { return m_body; }
    TimeoutPhase timeoutPhase() const noexcept { return m_phase; }
    int limitMs() const noexcept { return m_limitMs; }

private:
    Kind m_kind;
    int m_status;
    QByteArray m_body;
    TimeoutPhase m_phase;
    int m_limitMs;
};

/// The text form of a failure as screens show it: "Exception: " + message for the application's
/// own errors (their what()), what() for any other exception.
QString errorText(const std::exception &error);
/// The same for a captured failure; a fixed text when it is no std::exception.
QString errorText(const std::exception_ptr &failure);

} // namespace quillora
