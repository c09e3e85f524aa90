#pragma once

#include "models/device_model.h"
#include "services/transfer.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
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
    /// Limits on movement, not on phases: a request fails for silence only when nothing has
    /// moved in either direction (no byte of its body taken by the frame, no byte of the
    /// answer) for this long. Every request has it, in the window and in the tool alike.
    static constexpr std::chrono::seconds silenceLimit{30};
    /// The log file's limit, the same silence.
    static constexpr std::chrono::seconds logContentReceiveLimit = silenceLimit;
    /// The firmware upload's silence limits while sending and while waiting for the answer
    /// (the frame writes the image to its flash before it answers).
    static constexpr std::chrono::seconds firmwareSendLimit{120};
    static constexpr std::chrono::seconds firmwareReceiveLimit{120};
    /// Deadlines for a whole request, answer included: silence limits alone never end a request
    /// whose answer arrives one byte at a time.
    static constexpr std::chrono::seconds requestDeadline{120};
    static constexpr std::chrono::seconds logContentDeadline{300};
    /// An upload's deadline grows with its size: this floor, plus its body at the slowest rate
    /// a frame is expected to take it, so that a batch of 99 pictures over slow WiFi can end.
    static constexpr std::chrono::seconds uploadDeadlineFloor{120};
    static constexpr qint64 minimumUploadRate = 20 * 1000; ///< bytes per second (20 KB/s)
    /// The firmware upload's floor is its two limits added.
    static constexpr std::chrono::seconds firmwareDeadline =
        firmwareSendLimit + firmwareReceiveLimit;
    /// The deadline of an upload whose body is `bodyBytes` long, over `floor`.
    static std::chrono::milliseconds
    uploadDeadlineFor(qint64 bodyBytes, std::chrono::seconds floor = uploadDeadlineFloor);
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

    /// Silence limits (while sending, while waiting for the answer) for the requests that have
    /// none of their own; silenceLimit for both unless set. Affects later requests.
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
    /// With a `transfer`, the upload reports into it what the frame has taken and ends with
    /// "Request cancelled" (uploadMultipleImages: its usual message) once it is cancelled.
    QCoro::Task<QJsonObject> uploadImageFile(QString file, QString gallery,
                                             QPointer<Transfer> transfer = {});
    QCoro::Task<QJsonObject> uploadMultipleImages(QStringList files, QString gallery,
                                                  QPointer<Transfer> transfer = {});
    QCoro::Task<QList<QJsonObject>> listGalleries();
    QCoro::Task<> createGallery(QString name);
    QCoro::Task<> deleteGallery(QString name);
    QCoro::Task<QList<QJsonObject>> listGalleryImages(QString galleryName, qint64 limit,
                                                      qint64 offset = 0);
    /// The most pictures an album listing takes from the frame; past it a listing stops.
    static constexpr qint64 maxAlbumPictures = 10000;
    /// Every picture entry of an album, read `pageSize` at a time and in order, each name once.
    /// A short page is the last; a page with nothing new ends the listing too (a frame that
    /// ignores the offset). A frame whose pages never end fails the listing once it holds more
    /// than maxAlbumPictures entries or has taken more pages than that many entries need:
    /// "The album {name} lists more than 10000 pictures." Memory stays bounded either way.
    QCoro::Task<QList<QJsonObject>> listAllGalleryImages(QString galleryName, qint64 pageSize);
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
    /// With a `transfer`, the download reports into it what has arrived.
    QCoro::Task<QByteArray> getLogBytes(QString fileName, QPointer<Transfer> transfer = {});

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
        /// Grows the deadline with the body: the floor is `deadline`.
        bool deadlineGrowsWithBody = false;
        QPointer<Transfer> transfer{};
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
    std::chrono::milliseconds m_defaultSendLimit{silenceLimit};
    std::chrono::milliseconds m_defaultReceiveLimit{silenceLimit};
    QNetworkAccessManager *m_network;
};

} // namespace quillora
