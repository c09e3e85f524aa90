#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace quillora {

namespace detail {
class PendingImage;
}

/// One progress event of a picture download.
struct ImageLoadProgress
{
    qint64 loaded = 0; ///< bytes received so far
    qint64 total = 0;  ///< the answer's Content-Length, 0 when it gave none

    /// loaded / total within 0…1; 0 when the total is unknown.
    double ratio() const;
};

/// Where a picture URL stands in the loader (Error is only ever a view's own state).
enum class ImageLoadStatus { Pending, Loading, Completed, Error };

/// The broadcast channel of one running download: any number of listeners, no replay. It emits
/// closed() once and deletes itself soon after; hold it in a QPointer.
class ImageLoadProgressChannel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageLoadProgressChannel)

public:
    explicit ImageLoadProgressChannel(QObject *parent = nullptr)
        : QObject(parent)
    {}
    ~ImageLoadProgressChannel() override = default;

    void close();

Q_SIGNALS:
    void progress(quillora::ImageLoadProgress event);
    void closed();
};

/// Fetches pictures stored on the frame strictly one at a time, in the order asked, with
/// retries, progress and a persistent cache (PictureCache) keyed by the frame's identity and the
/// URL, so that the frame's small HTTP server is never flooded and a picture is downloaded once.
/// An answer shorter or longer than its Content-Length is a failed attempt. One instance for the
/// process.
class SerialImageLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialImageLoader)

public:
    /// Longest wait for an answer's head, and longest silence within its body: a picture whose
    /// answer stops arriving fails (and is retried behind the others) instead of holding every
    /// picture queued behind it.
    static constexpr std::chrono::milliseconds headLimit{30000};
    static constexpr std::chrono::milliseconds silenceLimit = headLimit;
    /// The largest picture taken from the frame; a larger answer fails the load at once, with
    /// no retry (it would only be downloaded again).
    static constexpr qint64 maxPictureBytes = 32 * 1024 * 1024;
    /// Pause after every network attempt.
    static constexpr std::chrono::milliseconds pause{50};
    /// Network attempts of one request: the first and this many retries.
    static constexpr int maxRetries = 2;

    static SerialImageLoader &instance();
    ~SerialImageLoader() override;

    /// What becomes of a downloaded picture besides being handed out.
    enum class Keep {
        InCache, ///< stored in the cache (when it is whole and decodes)
        Nothing  ///< handed out only: the caller keeps its own copy (`pull`)
    };

    /// Queues `url` (or joins a queued request for it); the picture's bytes, or none on failure.
    QCoro::Task<std::optional<QByteArray>> loadImage(QString url, Keep keep = Keep::InCache);
    /// The cached bytes of `url`, or none; never queues and never touches the network.
    QCoro::Task<std::optional<QByteArray>> getCachedImage(QString url);
    ImageLoadStatus getLoadStatus(const QString &url) const;
    /// The progress channel of `url` while its download runs, else null.
    ImageLoadProgressChannel *getProgressStream(const QString &url) const;
    /// Answers every queued request with none. The running download goes on and is cached.
    void cancelAll();

    bool isProcessing() const { return m_isProcessing; }
    std::optional<QString> currentUrl() const { return m_currentUrl; }
    qsizetype queueLength() const { return m_queue.size(); }

    /// The frame whose pictures are loaded, by its identity (its serial number); empty while
    /// none is known. The cache is read and written for this frame only.
    void setFrameIdentity(const QString &identity) { m_frameIdentity = identity; }
    const QString &frameIdentity() const { return m_frameIdentity; }

    /// The folder of the persistent cache (under the platform's cache location).
    static QString cacheDirectory();
    /// The cache file of `url` for the current frame.
    static QString cacheFilePath(const QString &url);

Q_SIGNALS:
    // What becomes of a request, for whoever shows pictures without waiting on each one: they
    // come after every waiter of the URL has its answer.

    /// The network download of `url` starts; its progress channel is open.
    void downloadStarted(const QString &url);
    /// The picture of `url` arrived (from the frame, or from the cache for a URL asked again).
    void pictureArrived(const QString &url, const QByteArray &bytes);
    /// A request for `url` ended without a picture: the loader gave up on it.
    void pictureFailed(const QString &url);
    /// A request for `url` was dropped by cancelAll() before it was tried to its end: nothing
    /// is known against the picture, and whoever still shows it may ask again.
    void requestCancelled(const QString &url);

private:
    struct ImageTask
    {
        QString url{};
        std::shared_ptr<detail::PendingImage> completer{};
        int retryCount = 0;
        Keep keep = Keep::InCache;
    };

    SerialImageLoader();

    void processQueue();
    QCoro::Task<> processNext();
    QCoro::Task<QByteArray> downloadWithProgress(QString url);
    static bool isRetryable(const std::exception_ptr &error);
    QNetworkAccessManager &network();

    QList<ImageTask> m_queue;
    bool m_isProcessing = false;
    std::optional<QString> m_currentUrl;
    QHash<QString, QPointer<ImageLoadProgressChannel>> m_progressControllers;
    QNetworkAccessManager *m_network = nullptr; // child, made on first download
    QString m_frameIdentity;
};

} // namespace quillora

Q_DECLARE_METATYPE(quillora::ImageLoadProgress)
