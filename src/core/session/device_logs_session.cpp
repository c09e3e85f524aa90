/*
 * Reads and changes a frame's logging settings over HTTP, lists its log files and turns one file's
 * bytes into text. The list session makes its client in open() and sends its requests through it;
 * the detail session borrows the client it is given. A load raises its loading flag, keeps results
 * in locals while it waits, and stores them only after checking that the session still exists,
 * then emits changed(). Loads catch request failures, whereas the update and delete operations
 * throw them to the caller.
 */
#include "device_logs_session.h"

#include "providers/device_provider.h"
#include "services/http_service.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillora {

DeviceLogsSession::DeviceLogsSession(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{}

DeviceLogsSession::~DeviceLogsSession() = default;

HttpService *DeviceLogsSession::service() const
{
    return m_service;
}

const QList<device_settings::Option> &DeviceLogsSession::retentionOptions()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<device_settings::Option> table{
        {0, u"Forever"_s},  {3, u"3 days"_s},   {7, u"7 days"_s},
        {14, u"14 days"_s}, {30, u"30 days"_s},
    };
    return table;
}

QString DeviceLogsSession::retentionText(qint64 keepDays)
{
    return keepDays == 0 ? u"Keep forever"_s : u"%1 days"_s.arg(keepDays);
}

// Takes the list by value, so the caller's order is untouched. The order is textual: "2024-01-10"
// comes before "2024-01-09", but "log9" also comes before "log10", so numbers need zero padding to
// sort by value.
QStringList DeviceLogsSession::newestFirst(QStringList names)
{
    // QString's operator< compares UTF-16 code units: plain character-code order.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    return names;
}

QCoro::Task<> DeviceLogsSession::open()
{
    const std::optional<DeviceModel> &device = m_devices.connectedDevice();
    if (!device || device->wifiIP().isEmpty()) {
        m_error = u"Device not connected"_s;
        Q_EMIT changed();
        co_return;
    }
    // The session is the client's parent and destroys it; m_service only observes it.
    m_service = new HttpService(u"http://"_s + device->wifiIP(), this);
    co_await loadData();
}

QCoro::Task<> DeviceLogsSession::loadData()
{
    // Both requests go out at once; each task runs up to its first wait when made.
    QCoro::Task<> config = loadLogConfig();
    QCoro::Task<> list = loadLogList();
    co_await std::move(config);
    co_await std::move(list);
}

QCoro::Task<> DeviceLogsSession::retry()
{
    // loadLogConfig() sets the error on failure but does not clear it on success, so an old
    // message would outlive a good reload without this.
    m_error.reset();
    Q_EMIT changed();
    co_await loadData();
}

QCoro::Task<> DeviceLogsSession::loadLogConfig()
{
    m_loadingConfig = true;
    Q_EMIT changed();
    // The session may be destroyed during the request; after the wait, members may be touched only
    // while this pointer is still set.
    QPointer<DeviceLogsSession> self(this);
    std::optional<QJsonObject> answer;
    bool logOn = false;
    qint64 keepDays = defaultKeepDays;
    try {
        if (!m_service)
            throw Error(u"No connection to the device"_s);
        QPointer<HttpService> service = m_service;
        answer = co_await service->getLogConfig();
        // Absent or null keeps the defaults; any other wrong type fails the read.
        logOn = json::optionalBool(*answer, u"log_on").value_or(false);
        keepDays = json::optionalInt(*answer, u"log_keep_days").value_or(defaultKeepDays);
    } catch (const std::exception &) {
        // An answer may have arrived and then failed on a field of the wrong type; dropping it
        // sends that case down the failure path too, leaving both stored settings unchanged.
        answer.reset();
    }
    if (!self)
        co_return;
    if (answer) {
        m_logOn = logOn;
        m_keepDays = keepDays;
    } else {
        m_error = u"Failed to connect to device"_s;
    }
    m_loadingConfig = false;
    Q_EMIT changed();
}

QCoro::Task<> DeviceLogsSession::loadLogList()
{
    m_loadingList = true;
    Q_EMIT changed();
    QPointer<DeviceLogsSession> self(this);
    // Stays empty on failure, which keeps it distinct from a successful answer with no files; the
    // latter does clear the list.
    std::optional<QStringList> names;
    try {
        if (!m_service)
            throw Error(u"No connection to the device"_s);
        QPointer<HttpService> service = m_service;
        names = co_await service->getLogList();
    } catch (const std::exception &) {
        // The previous list stays.
    }
    if (!self)
        co_return;
    if (names)
        m_files = newestFirst(std::move(*names));
    m_loadingList = false;
    Q_EMIT changed();
}

QCoro::Task<> DeviceLogsSession::updateLogConfig(bool logOn, qint64 keepDays)
{
    // Fetched before the wait and held locally, so a refusal can be thrown even when the session
    // has gone.
    const QString failed = tr("Failed to update settings");
    if (!m_service)
        throw UserError(failed);
    QPointer<DeviceLogsSession> self(this);
    QPointer<HttpService> service = m_service;
    // The client takes the days first and the switch second, the reverse of this method's
    // parameters.
    if (!co_await service->updateLogConfig(keepDays, logOn))
        throw UserError(failed);
    if (!self)
        co_return;
    m_logOn = logOn;
    m_keepDays = keepDays;
    Q_EMIT changed();
}

QCoro::Task<> DeviceLogsSession::deleteAllLogs()
{
    const QString failed = tr("Failed to delete logs");
    if (!m_service)
        throw UserError(failed);
    QPointer<DeviceLogsSession> self(this);
    QPointer<HttpService> service = m_service;
    if (!co_await service->deleteAllLogs())
        throw UserError(failed);
    if (!self)
        co_return;
    // Emptied locally once the frame accepts, without asking for the list again.
    m_files.clear();
    Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------

LogDetailSession::LogDetailSession(HttpService *service, QString fileName, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_fileName(std::move(fileName))
{}

QCoro::Task<> LogDetailSession::loadContent()
{
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<LogDetailSession> self(this);
    std::optional<QString> text;
    std::optional<QString> own;
    std::optional<QString> failure;
    try {
        if (!m_service)
            throw Error(u"No connection to the device"_s);
        QPointer<HttpService> service = m_service;
        const QByteArray bytes = co_await service->getLogBytes(m_fileName);
        // A log file can run to megabytes: it is made into text away from the window's thread.
        auto work = [bytes] { return std::pair(displayText(bytes), fileText(bytes)); };
        // The work owns its copy of the bytes and calls only static functions, so it stays valid
        // if the session is destroyed while it runs.
        QCoro::Task<std::pair<QString, QString>> decoding =
            runInPool<std::pair<QString, QString>>(std::move(work));
        std::pair<QString, QString> texts = co_await std::move(decoding);
        text = std::move(texts.first);
        own = std::move(texts.second);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    // All three are replaced together: a failed reload also removes the text shown before, and a
    // success leaves no error.
    m_content = std::move(text);
    m_fileContent = std::move(own);
    m_error = std::move(failure);
    m_loading = false;
    Q_EMIT changed();
}

QString LogDetailSession::fileText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QString LogDetailSession::displayText(const QByteArray &bytes)
{
    // U+FFFD in place of every malformed sequence, also one cut short at the end of the file.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    QString out;
    out.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const char16_t c = decoded.at(i).unicode();
        if (c == u'\t' || c == u'\n') {
            out.append(QChar(c));
        } else if (c == u'\r') {
            out.append(u'\n');
            // Skips the second half of a "\r\n" pair so that it gives one line break: "a\r\r\nb"
            // becomes "a\n\nb".
            if (i + 1 < decoded.size() && decoded.at(i + 1) == u'\n')
                ++i;
        } else if (c < 0x20) {
            // The control pictures follow the order of the codes: escape, 0x1b, becomes 0x241b.
            out.append(QChar(char16_t(0x2400 + c))); // SYMBOL FOR NULL …
        } else if (c == 0x7f) {
            out.append(QChar(char16_t(0x2421))); // SYMBOL FOR DELETE
        } else if (c >= 0x80 && c <= 0x9f) {
            // Two hexadecimal digits in capitals: 0x9b becomes "<9B>", four characters for one, so
            // the text can outgrow the reserved size.
            out.append(u"<%1>"_s.arg(int(c), 2, 16, QChar(u'0')).toUpper());
        } else {
            // Surrogate halves also land here and are copied in order, so characters beyond U+FFFF
            // survive intact.
            out.append(QChar(c));
        }
    }
    return out;
}

} // namespace quillora
