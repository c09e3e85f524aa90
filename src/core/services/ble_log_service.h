#pragma once

#include "utils/announcements.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <optional>

namespace quillora {

enum class BleLogType { Info, Sent, Received, Error, Connection, Discovery };

/// "BleLogType.info" …
QString toText(BleLogType type);

/// One BLE-log record.
class BleLogEntry
{
public:
    BleLogEntry() = default;
    BleLogEntry(QDateTime timestamp, BleLogType type, QString message,
                std::optional<QString> details);

    const QDateTime &timestamp() const { return m_timestamp; }
    BleLogType type() const { return m_type; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &details() const { return m_details; }

private:
    QDateTime m_timestamp;
    BleLogType m_type = BleLogType::Info;
    QString m_message;
    std::optional<QString> m_details;
};

/// The BLE log: the last 500 steps of scanning, connecting, writing and receiving, in memory.
/// Every call is mirrored into the application log (Logger), except discovery lines, which go
/// there as debug entries and are dropped.
class BleLogService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BleLogService)

public:
    static constexpr qsizetype maxEntries = 500;

    /// The process-wide log, made on first use.
    static BleLogService &instance();

    /// The entries, oldest first.
    const std::deque<BleLogEntry> &entries() const { return m_entries; }

    void info(const QString &message);
    void sent(const QString &message, const std::optional<QString> &details = std::nullopt);
    void received(const QString &message, const std::optional<QString> &details = std::nullopt);
    void error(const QString &message, const std::optional<QString> &details = std::nullopt);
    void connection(const QString &message, const std::optional<QString> &details = std::nullopt);
    void discovery(const QString &message, const std::optional<QString> &details);

Q_SIGNALS:
    /// Every entry, delivered later on the event loop, never inside the logging call.
    void entryAdded(const quillora::BleLogEntry &entry);

private:
    BleLogService() = default;
    void addLog(BleLogType type, const QString &message, const std::optional<QString> &details);

    std::deque<BleLogEntry> m_entries;
    Announcements<BleLogEntry> m_announcements;
};

} // namespace quillora
