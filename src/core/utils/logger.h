#pragma once

#include "utils/announcements.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <optional>

namespace quillora {

enum class LogLevel { Debug, Info, Warning, Error };
enum class LogType { Http, Ble, App, Image };

/// "LogLevel.debug" …
QString toText(LogLevel level);
/// "D", "I", "W", "E".
QString code(LogLevel level);
/// "LogType.http" …
QString toText(LogType type);
/// "HTTP", "BLE", "APP", "IMG".
QString code(LogType type);

/// One application-log record.
class LogEntry
{
public:
    LogEntry() = default;
    LogEntry(QDateTime timestamp, LogLevel level, LogType type, QString tag, QString message,
             std::optional<QString> details);

    const QDateTime &timestamp() const { return m_timestamp; }
    LogLevel level() const { return m_level; }
    LogType type() const { return m_type; }
    const QString &tag() const { return m_tag; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &details() const { return m_details; }

    /// "HH:mm:ss.zzz" in local time.
    QString formattedTime() const;
    /// "[09:05:03.007][I][HTTP][REQ] GET http://… | details".
    QString toString() const;

private:
    QDateTime m_timestamp;
    LogLevel m_level = LogLevel::Info;
    LogType m_type = LogType::App;
    QString m_tag;
    QString m_message;
    std::optional<QString> m_details;
};

/// The application log: the last 1000 entries of HTTP traffic and Bluetooth events, in memory.
/// One instance for the process; every operation is static. Debug entries are dropped.
class Logger final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Logger)

public:
    static constexpr qsizetype maxEntries = 1000;

    /// The process-wide log, made on first use.
    static Logger &instance();

    /// The entries, oldest first.
    static const std::deque<LogEntry> &entries() { return instance().m_entries; }

    /// Off: nothing goes to the console. When on, entries are written to the debug output.
    static inline bool enableConsole = false;

    static void httpRequest(const QString &method, const QString &url,
                            const std::optional<QString> &details = std::nullopt);
    static void httpResponse(const QString &method, const QString &url, int statusCode,
                             const std::optional<QString> &details = std::nullopt,
                             std::optional<qint64> elapsedMs = std::nullopt);
    static void httpError(const QString &method, const QString &url,
                          const std::optional<QString> &details = std::nullopt,
                          std::optional<int> statusCode = std::nullopt);
    static void bleSent(const QString &message, const std::optional<QString> &details);
    static void bleReceived(const QString &message, const std::optional<QString> &details);
    static void bleError(const QString &message, const std::optional<QString> &details);
    static void bleConnection(const QString &message, const std::optional<QString> &details);
    static void i(const QString &tag, const QString &message,
                  const std::optional<QString> &details = std::nullopt);
    static void d(const QString &tag, const QString &message,
                  const std::optional<QString> &details = std::nullopt);
    /// Something from outside the application (a frame's answer) that cannot be used.
    static void w(const QString &tag, const QString &message,
                  const std::optional<QString> &details = std::nullopt);

Q_SIGNALS:
    /// Every stored entry, delivered later on the event loop, never inside the logging call.
    void entryAdded(const quillora::LogEntry &entry);

private:
    Logger() = default;
    static void log(LogLevel level, LogType type, const QString &tag, const QString &message,
                    const std::optional<QString> &details);

    std::deque<LogEntry> m_entries;
    Announcements<LogEntry> m_announcements;
};

} // namespace quillora
