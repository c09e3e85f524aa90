/*
 * Keeps a bounded in-memory history of BLE steps and copies each step to the application log. The
 * public methods differ only in the type they hand to addLog(), which stores the entry, queues its
 * announcement and then picks the matching Logger call. The entries and the queue belong to the
 * single instance, so the whole process shares one history.
 */
#include "ble_log_service.h"

#include "utils/logger.h"

using namespace Qt::StringLiterals;

namespace quillora {

QString toText(BleLogType type)
{
    switch (type) {
    case BleLogType::Info:
        return u"BleLogType.info"_s;
    case BleLogType::Sent:
        return u"BleLogType.sent"_s;
    case BleLogType::Received:
        return u"BleLogType.received"_s;
    case BleLogType::Error:
        return u"BleLogType.error"_s;
    case BleLogType::Connection:
        return u"BleLogType.connection"_s;
    case BleLogType::Discovery:
        return u"BleLogType.discovery"_s;
    }
    // Reached only by a value outside the enumerators; with no default label, a compiler can still
    // warn when a new type has no text.
    return {};
}

BleLogEntry::BleLogEntry(QDateTime timestamp, BleLogType type, QString message,
                         std::optional<QString> details)
    : m_timestamp(std::move(timestamp))
    , m_type(type)
    , m_message(std::move(message))
    , m_details(std::move(details))
{}

BleLogService &BleLogService::instance()
{
    static BleLogService service;
    return service;
}

// The order matters: the entry is stored before it is announced, so a listener that hears of it
// can already find it in entries().
void BleLogService::addLog(BleLogType type, const QString &message,
                           const std::optional<QString> &details)
{
    m_entries.emplace_back(QDateTime::currentDateTime(), type, message, details);
    // One entry comes in per call, so dropping one is enough: the 501st pushes out the oldest and
    // 500 remain.
    if (m_entries.size() > static_cast<size_t>(maxEntries))
        m_entries.pop_front();

    m_announcements.add(this, m_entries.back(),
                        [this](const BleLogEntry &entry) { Q_EMIT entryAdded(entry); });

    switch (type) {
    case BleLogType::Info:
        Logger::i(u"BLE"_s, message, details);
        break;
    case BleLogType::Sent:
        Logger::bleSent(message, details);
        break;
    case BleLogType::Received:
        Logger::bleReceived(message, details);
        break;
    case BleLogType::Error:
        Logger::bleError(message, details);
        break;
    case BleLogType::Connection:
        Logger::bleConnection(message, details);
        break;
    case BleLogType::Discovery:
        Logger::d(u"BLE.DISC"_s, message, details);
        break;
    }
}

void BleLogService::info(const QString &message)
{
    addLog(BleLogType::Info, message, std::nullopt);
}

void BleLogService::sent(const QString &message, const std::optional<QString> &details)
{
    addLog(BleLogType::Sent, message, details);
}

void BleLogService::received(const QString &message, const std::optional<QString> &details)
{
    addLog(BleLogType::Received, message, details);
}

void BleLogService::error(const QString &message, const std::optional<QString> &details)
{
    addLog(BleLogType::Error, message, details);
}

void BleLogService::connection(const QString &message, const std::optional<QString> &details)
{
    addLog(BleLogType::Connection, message, details);
}

void BleLogService::discovery(const QString &message, const std::optional<QString> &details)
{
    addLog(BleLogType::Discovery, message, details);
}

} // namespace quillora
