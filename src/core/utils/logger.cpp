/*
 * Builds log records and keeps them in one process-wide queue. The public helpers only choose
 * level, type and tag and compose the message; they all end in log(), which drops debug records,
 * stores the rest, trims the queue, hands the new record over for announcement and, if asked,
 * prints it. LogEntry::toString() joins the time, the short codes, the tag and the message into
 * the line that goes to the console.
 */
#include "logger.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace quillora {

QString toText(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return u"LogLevel.debug"_s;
    case LogLevel::Info:
        return u"LogLevel.info"_s;
    case LogLevel::Warning:
        return u"LogLevel.warning"_s;
    case LogLevel::Error:
        return u"LogLevel.error"_s;
    }
    // Reached only by a value outside the enumerators, which gives a null string. With no default
    // case, compilers can warn when a level is added but not handled here.
    return {};
}

QString code(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return u"D"_s;
    case LogLevel::Info:
        return u"I"_s;
    case LogLevel::Warning:
        return u"W"_s;
    case LogLevel::Error:
        return u"E"_s;
    }
    return {};
}

QString toText(LogType type)
{
    switch (type) {
    case LogType::Http:
        return u"LogType.http"_s;
    case LogType::Ble:
        return u"LogType.ble"_s;
    case LogType::App:
        return u"LogType.app"_s;
    case LogType::Image:
        return u"LogType.image"_s;
    }
    return {};
}

QString code(LogType type)
{
    switch (type) {
    case LogType::Http:
        return u"HTTP"_s;
    case LogType::Ble:
        return u"BLE"_s;
    case LogType::App:
        return u"APP"_s;
    case LogType::Image:
        return u"IMG"_s;
    }
    return {};
}

LogEntry::LogEntry(QDateTime timestamp, LogLevel level, LogType type, QString tag, QString message,
                   std::optional<QString> details)
    : m_timestamp(std::move(timestamp))
    , m_level(level)
    , m_type(type)
    , m_tag(std::move(tag))
    , m_message(std::move(message))
    , m_details(std::move(details))
{}

QString LogEntry::formattedTime() const
{
    // Converts first, so an entry stamped in UTC or another zone still shows local time.
    return m_timestamp.toLocalTime().toString(u"HH:mm:ss.zzz"_s);
}

QString LogEntry::toString() const
{
    QString text = u'[' + formattedTime() + u"]["_s + code(m_level) + u"]["_s + code(m_type) +
                   u"]["_s + m_tag + u"] "_s + m_message;
    // Tests presence, not content: details that are present but empty still add the separator.
    if (m_details)
        text += u" | "_s + *m_details;
    return text;
}

Logger &Logger::instance()
{
    static Logger logger;
    return logger;
}

void Logger::log(LogLevel level, LogType type, const QString &tag, const QString &message,
                 const std::optional<QString> &details)
{
    // Comes before instance(), so a debug call neither creates the log nor touches the queue; d()
    // therefore stores nothing.
    if (level == LogLevel::Debug)
        return;

    Logger &self = instance();
    self.m_entries.emplace_back(QDateTime::currentDateTime(), level, type, tag, message, details);
    // The oldest entry goes when the new one makes 1001, so the queue settles at 1000. Trimming
    // the front leaves back() as the entry just added, which the steps below rely on.
    if (self.m_entries.size() > static_cast<size_t>(maxEntries))
        self.m_entries.pop_front();

    // The callback captures the static instance, not a local object, so the reference stays valid
    // after this call returns.
    self.m_announcements.add(&self, self.m_entries.back(),
                             [&self](const LogEntry &entry) { Q_EMIT self.entryAdded(entry); });

    if (enableConsole)
        qInfo().noquote() << self.m_entries.back().toString();
}

void Logger::httpRequest(const QString &method, const QString &url,
                         const std::optional<QString> &details)
{
    log(LogLevel::Info, LogType::Http, u"REQ"_s, method + u' ' + url, details);
}

void Logger::httpResponse(const QString &method, const QString &url, int statusCode,
                          const std::optional<QString> &details, std::optional<qint64> elapsedMs)
{
    QString message = QString::number(statusCode) + u' ' + method + u' ' + url;
    // Only an absent value leaves the suffix out; a measured zero is shown, as in "200 GET /list
    // (0ms)".
    if (elapsedMs)
        message += u" ("_s + QString::number(*elapsedMs) + u"ms)"_s;
    // The split is at 400: a 304 is stored as Info, a 404 as Error.
    log(statusCode < 400 ? LogLevel::Info : LogLevel::Error, LogType::Http, u"RES"_s, message,
        details);
}

void Logger::httpError(const QString &method, const QString &url,
                       const std::optional<QString> &details, std::optional<int> statusCode)
{
    QString message = method + u' ' + url;
    // A failure may come without a status, so the prefix is optional: 503 gives "[503] GET /list",
    // no status plain "GET /list".
    if (statusCode)
        message = u'[' + QString::number(*statusCode) + u"] "_s + message;
    log(LogLevel::Error, LogType::Http, u"ERR"_s, message, details);
}

void Logger::bleSent(const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Info, LogType::Ble, u"TX"_s, message, details);
}

void Logger::bleReceived(const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Info, LogType::Ble, u"RX"_s, message, details);
}

void Logger::bleError(const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Error, LogType::Ble, u"ERR"_s, message, details);
}

void Logger::bleConnection(const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Info, LogType::Ble, u"CONN"_s, message, details);
}

void Logger::i(const QString &tag, const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Info, LogType::App, tag, message, details);
}

void Logger::d(const QString &tag, const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Debug, LogType::App, tag, message, details);
}

void Logger::w(const QString &tag, const QString &message, const std::optional<QString> &details)
{
    log(LogLevel::Warning, LogType::App, tag, message, details);
}

} // namespace quillora
