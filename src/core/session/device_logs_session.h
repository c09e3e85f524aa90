#pragma once

#include "models/device_settings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

class DeviceProvider;
class HttpService;

/// The frame's own log files as the log screens show them: its logging configuration (on or
/// off, how many days it keeps files) and the list of files, newest first, with the operations
/// that change them. It talks to the frame through an HTTP client of its own, made when the
/// screen opens. Widget-free; the screen re-renders on changed().
class DeviceLogsSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceLogsSession)

public:
    /// Days the frame keeps its files when it does not say.
    static constexpr qint64 defaultKeepDays = 7;

    explicit DeviceLogsSession(DeviceProvider &devices, QObject *parent = nullptr);
    ~DeviceLogsSession() override;

    bool isLoadingConfig() const { return m_loadingConfig; }
    bool isLoadingList() const { return m_loadingList; }
    bool logOn() const { return m_logOn; }
    qint64 keepDays() const { return m_keepDays; }
    const QStringList &files() const { return m_files; }
    /// A message that replaces the whole content, or none.
    const std::optional<QString> &error() const { return m_error; }
    /// The client made when the screen opened; null when the frame was not on WiFi then.
    HttpService *service() const;

    /// The retention choices, in the picker's order ("Forever" is 0).
    static const QList<device_settings::Option> &retentionOptions();
    /// The retention row's subtitle: "n days", or "Keep forever" for 0.
    static QString retentionText(qint64 keepDays);
    /// Names sorted by plain character codes, descending: date-named files newest first.
    static QStringList newestFirst(QStringList names);

    /// The screen opened: makes the client for the held frame's WiFi address and loads, or
    /// sets the error "Device not connected".
    QCoro::Task<> open();
    /// Reads the configuration and the list together; ends when both have.
    QCoro::Task<> loadData();
    /// "Retry": clears the error and loads again.
    QCoro::Task<> retry();
    QCoro::Task<> loadLogConfig();
    QCoro::Task<> loadLogList();
    /// Sends the configuration; once the frame took it, the state holds it. Throws
    /// UserError("Failed to update settings") when it did not (or there is no client).
    QCoro::Task<> updateLogConfig(bool logOn, qint64 keepDays);
    /// Deletes every log file on the frame; the list is then empty. Throws
    /// UserError("Failed to delete logs") when it did not.
    QCoro::Task<> deleteAllLogs();

Q_SIGNALS:
    void changed();

private:
    DeviceProvider &m_devices;
    QPointer<HttpService> m_service;
    bool m_loadingConfig = true;
    bool m_loadingList = true;
    bool m_logOn = false;
    qint64 m_keepDays = defaultKeepDays;
    QStringList m_files;
    std::optional<QString> m_error;
};

/// One log file of the frame as the detail screen shows it: its text once fetched, or the
/// error of the fetch.
class LogDetailSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogDetailSession)

public:
    LogDetailSession(HttpService *service, QString fileName, QObject *parent = nullptr);

    const QString &fileName() const { return m_fileName; }
    bool isLoading() const { return m_loading; }
    /// The text shown (see displayText), once fetched.
    const std::optional<QString> &content() const { return m_content; }
    /// The file's own text, for the clipboard (see fileText), once fetched.
    const std::optional<QString> &fileContent() const { return m_fileContent; }
    const std::optional<QString> &error() const { return m_error; }

    /// Fetches the file (when the screen opens and on "Retry").
    QCoro::Task<> loadContent();

    /// The text to show for a log file's bytes: UTF-8, with a replacement character for every
    /// malformed sequence; control characters other than tab and line breaks become visible
    /// symbols (C0 and DEL their control pictures, C1 "<XX>" in hexadecimal) so that nothing in
    /// the file is interpreted; "\r\n" and a lone "\r" become "\n".
    static QString displayText(const QByteArray &bytes);
    /// A log file's own text, as copied for support: its bytes decoded as UTF-8 with a
    /// replacement character for every malformed sequence, and nothing else changed.
    static QString fileText(const QByteArray &bytes);

Q_SIGNALS:
    void changed();

private:
    QPointer<HttpService> m_service;
    QString m_fileName;
    bool m_loading = true;
    std::optional<QString> m_content;
    std::optional<QString> m_fileContent;
    std::optional<QString> m_error;
};

} // namespace quillora
