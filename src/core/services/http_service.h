#pragma once

#include "models/device_model.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace quillora {

/// The client of one frame's local REST API: one operation per request, each request and its
/// answer or failure written to the application log.
class HttpService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpService)

public:
    /// The frame's own limits for the two slow requests; the client sets no others.
    static constexpr std::chrono::seconds logContentReceiveLimit{30};
    static constexpr std::chrono::seconds firmwareSendLimit{120};
    static constexpr std::chrono::seconds firmwareReceiveLimit{120};
    /// Deadlines for a whole request, answer included: silence limits alone never end a request
    /// whose answer arrives one byte at a time. The firmware upload's is its two limits added.
    static constexpr std::chrono::seconds requestDeadline{120};
    static constexpr std::chrono::seconds uploadDeadline{600};
    static constexpr std::chrono::seconds logContentDeadline{300};
    static constexpr std::chrono::seconds firmwareDeadline =
        firmwareSendLimit + firmwareReceiveLimit;
    /// The largest answers read: a JSON answer, and the content of one log file. A larger answer
    /// fails the request.
    static constexpr qint64 jsonAnswerLimit = 4 * 1024 * 1024;
    static constexpr qint64 logContentLimit = 16 * 1024 * 1024;
    /// At most this much of a failed request's answer reaches its description.
    static constexpr qsizetype errorBodyLimit = 200;

    explicit HttpService(QString baseUrl = {}, QObject *parent = nullptr);
    /// Requests still under way end with "Request cancelled".
    ~HttpService() override;

    const QString &baseUrl() const { return m_baseUrl; }
    /// Later requests go to `url` ("" or "http://" + address); requests under way keep theirs.
    void updateBaseUrl(const QString &url);

    /// Send and receive limits for the requests that have none of their own. The application
    /// sets none (a request waits as long as the network stack lets it); a run that has to end
    /// by itself, such as the command-line tool's, does. Affects later requests.
    void setDefaultLimits(std::chrono::milliseconds send, std::chrono::milliseconds receive);

    // Device and settings
    QCoro::Task<DeviceModel> getDeviceInfo();
    QCoro::Task<> whistle();
    QCoro::Task<> sleep();
    QCoro::Task<> clearScreen();
    QCoro::Task<> writeSettings(json::OrderedObject settings);
    QCoro::Task<> restore();
    QCoro::Task<bool> otaUpdate(QByteArray bytes);

    // Pictures and albums ("galleries" on the wire)
    QCoro::Task<QJsonObject> uploadImageFile(QString file, QString gallery);
    QCoro::Task<QJsonObject> uploadMultipleImages(QStringList files, QString gallery);
    QCoro::Task<QList<QJsonObject>> listGalleries();
    QCoro::Task<> createGallery(QString name);
    QCoro::Task<> deleteGallery(QString name);
    QCoro::Task<QList<QJsonObject>> listGalleryImages(QString galleryName, qint64 limit,
                                                      qint64 offset = 0);
    QCoro::Task<> deleteImage(QString image, QString gallery);
    QCoro::Task<> playImage(QString image, QString gallery);
    QCoro::Task<> playGallery(QString gallery, qint64 duration, QString image);

    // Playlists
    QCoro::Task<QList<QJsonObject>> listPlaylists();
    QCoro::Task<QJsonObject> getPlaylist(QString name);
    QCoro::Task<> createPlaylist(QJsonObject playlist);
    QCoro::Task<> updatePlaylist(QString name, QJsonObject playlist);
    QCoro::Task<> deletePlaylist(QString name);
    QCoro::Task<> playPlaylist(QString playlist, QString image);
    QCoro::Task<> stopPlaylist();

    // The frame's own log files
    QCoro::Task<QStringList> getLogList();
    QCoro::Task<QString> getLogContent(QString fileName);
    QCoro::Task<QJsonObject> getLogConfig();
    QCoro::Task<bool> updateLogConfig(qint64 keepDays, bool logOn);
    QCoro::Task<bool> deleteAllLogs();
    /// The log file's bytes exactly as the frame sent them (same request and limits as
    /// getLogContent), for callers that decode or store them themselves.
    QCoro::Task<QByteArray> getLogBytes(QString fileName);

private:
    using Query = QList<std::pair<QString, QString>>;

    /// One file part of a multipart form body: a file on disk, or bytes.
    struct FilePart
    {
        QByteArray field{};
        QString fileName{};
        QString contentType{};
        QString path{};     ///< read from disk when not empty
        QByteArray bytes{}; ///< otherwise
    };

    struct Request
    {
        const char *method = "GET";
        QString path{}; ///< already percent-encoded
        Query query{};
        std::optional<QByteArray> jsonBody{};
        QList<FilePart> multipart{}; ///< a multipart form body when not empty
        std::chrono::milliseconds sendLimit{0};
        std::chrono::milliseconds receiveLimit{0};
        std::chrono::milliseconds deadline{requestDeadline};
        qint64 maxAnswerBytes = jsonAnswerLimit;
    };

    struct Answer
    {
        int status = 0;
        QByteArray body{};
    };

    /// A file part named `field` for the file at `path`, with the file's name and media type.
    static FilePart filePartOf(const QByteArray &field, const QString &path);

    /// Sends one request and logs it, its answer or its failure. Throws RequestError for
    /// every failure, including an answer outside 200…299.
    QCoro::Task<Answer> send(Request request);

    QCoro::Task<> post(QString path, Query query = {});
    /// Posts a play command to "/show". A refusal with 500 (the frame is busy playing) and any
    /// other request failure become user errors, the latter with `failure`.
    QCoro::Task<> show(QByteArray body, QString failure);

    /// "abc…" cut to 200 UTF-16 code units followed by "...".
    static QString truncate(const QString &text);
    /// truncate() of bytes taken as UTF-8, decoding no more of them than the cut needs.
    static QString truncatedText(const QByteArray &bytes);
    /// The one-line description of a failed request in the failure log line.
    static QString formatDioError(const RequestError &error);

    QString m_baseUrl;
    std::chrono::milliseconds m_defaultSendLimit{0};
    std::chrono::milliseconds m_defaultReceiveLimit{0};
    QNetworkAccessManager *m_network;
};

} // namespace quillora
