#include "serial_image_loader.h"

#include "imaging/picture_cache.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/time_scale.h"

#include "utils/debug_lines.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

Q_LOGGING_CATEGORY(lcLoader, "quillora.images", quillora::debugLinesFrom)

namespace detail {

/// The one result that every caller of a URL and every retry of its task share.
class PendingImage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingImage)

public:
    PendingImage() = default;
    ~PendingImage() override = default;

    void complete(const QByteArray &value)
    {
        if (m_done)
            return;
        m_done = true;
        m_value = value; // shared, not copied
        Q_EMIT completed();
    }

    void completeWithNone()
    {
        if (m_done)
            return;
        m_done = true;
        m_value.reset();
        Q_EMIT completed();
    }

    /// Whoever awaits this keeps the shared pointer alive meanwhile. Waiters resume inside
    /// complete(), so every waiter has its answer before the loader reports the URL completed.
    static QCoro::Task<std::optional<QByteArray>> wait(std::shared_ptr<PendingImage> self)
    {
        if (!self->m_done)
            co_await signalOnce(self.get(), &PendingImage::completed);
        // A copy for each waiter: co_return may move from what it is given.
        std::optional<QByteArray> value = self->m_value;
        co_return value;
    }

Q_SIGNALS:
    void completed();

private:
    bool m_done = false;
    std::optional<QByteArray> m_value;
};

} // namespace detail

namespace {

/// The part of the URL after its last "/", as the console lines name a picture.
QString fileNameOf(const QString &url)
{
    return url.mid(url.lastIndexOf(u'/') + 1);
}

/// One GET whose head must arrive within the head limit; the body is read as it comes, and
/// fails once nothing of it has arrived for the silence limit.
class Download final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Download)

public:
    using Progress = std::function<void(qint64 loaded, qint64 total)>;

    Download(QNetworkAccessManager &network, const QUrl &url, Progress onProgress)
        : m_onProgress(std::move(onProgress))
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(0);
        // A picture comes from the frame itself, never from wherever an answer points.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        m_reply = network.get(request);
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Download::headArrived);
        connect(m_reply, &QNetworkReply::readyRead, this, &Download::readBody);
        connect(m_reply, &QNetworkReply::finished, this, &Download::replyFinished);
        m_headTimer.setSingleShot(true);
        connect(&m_headTimer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        m_headTimer.start(TimeScale::scaled(SerialImageLoader::headLimit));
    }
    ~Download() override = default;

    bool isDone() const { return m_done; }
    std::exception_ptr error() const { return m_error; }
    QByteArray takeBytes() { return std::move(m_bytes); }

Q_SIGNALS:
    void done();

private:
    void headArrived()
    {
        if (m_headSeen || m_done)
            return;
        const QVariant code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return; // announced before the status line was read
        m_headSeen = true;
        m_headTimer.start(TimeScale::scaled(SerialImageLoader::silenceLimit));
        const int status = code.toInt();
        if (status != 200) {
            fail(std::make_exception_ptr(
                RequestError(RequestError::Kind::BadStatus, u"HTTP %1"_s.arg(status), status)));
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
        if (m_total > SerialImageLoader::maxPictureBytes)
            failTooLarge();
    }

    void failTooLarge()
    {
        m_bytes.clear();
        fail(std::make_exception_ptr(RequestError(
            RequestError::Kind::BadBody,
            u"Picture larger than %1 bytes"_s.arg(SerialImageLoader::maxPictureBytes))));
    }

    void readBody()
    {
        if (!m_headSeen)
            headArrived();
        if (m_done || !m_headSeen)
            return;
        // What has arrived, up to one byte past the limit (read(limit) would allocate the whole
        // limit for every piece of the picture).
        const qint64 room = SerialImageLoader::maxPictureBytes - m_bytes.size() + 1;
        const QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), room));
        if (chunk.isEmpty())
            return;
        if (m_headTimer.isActive())
            m_headTimer.start(); // silence starts again with every piece of the body
        m_bytes += chunk;
        if (m_bytes.size() > SerialImageLoader::maxPictureBytes) {
            failTooLarge();
            return;
        }
        m_onProgress(m_bytes.size(), m_total);
    }

    void replyFinished()
    {
        if (m_done)
            return;
        m_headTimer.stop();
        if (m_timedOut) {
            const int limit = int(m_headSeen ? SerialImageLoader::silenceLimit.count()
                                             : SerialImageLoader::headLimit.count());
            const QString text = m_headSeen ? u"Nothing of the picture arrived for %1 seconds"_s
                                            : u"No answer within %1 seconds"_s;
            fail(std::make_exception_ptr(RequestError(RequestError::Kind::Timeout,
                                                      text.arg(limit / 1000), 0, {},
                                                      RequestError::TimeoutPhase::Receive, limit)));
            return;
        }
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            readBody(); // checks the head first, then takes what is left of the body
        if (m_done)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(std::make_exception_ptr(
                RequestError(RequestError::Kind::Connection, m_reply->errorString())));
            return;
        }
        // A picture cut short (or padded) is no picture: the attempt failed.
        if (m_total > 0 && m_bytes.size() != m_total) {
            const qint64 got = m_bytes.size();
            m_bytes.clear();
            fail(std::make_exception_ptr(RequestError(
                RequestError::Kind::BadBody, u"Incomplete picture: %1 of %2 bytes"_s.arg(
                                                 QString::number(got), QString::number(m_total)))));
            return;
        }
        m_done = true;
        Q_EMIT done();
    }

    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        m_done = true;
        m_headTimer.stop();
        // The reply ends with this object; aborting it from inside its own signals upsets Qt.
        m_reply->disconnect(this);
        Q_EMIT done();
    }

    QNetworkReply *m_reply = nullptr;
    Progress m_onProgress;
    QTimer m_headTimer;
    QByteArray m_bytes;
    qint64 m_total = 0;
    bool m_headSeen = false;
    bool m_timedOut = false;
    bool m_done = false;
    std::exception_ptr m_error;
};

} // namespace

// ---------------------------------------------------------------------------------------------

double ImageLoadProgress::ratio() const
{
    if (total < 1)
        return 0.0;
    return std::clamp(double(loaded) / double(total), 0.0, 1.0);
}

void ImageLoadProgressChannel::close()
{
    Q_EMIT closed();
    deleteLater();
}

// ---------------------------------------------------------------------------------------------

SerialImageLoader &SerialImageLoader::instance()
{
    // Owned by the application object, so that its network access ends before Qt does.
    static QPointer<SerialImageLoader> loader;
    if (!loader) {
        loader = new SerialImageLoader;
        loader->setParent(QCoreApplication::instance());
    }
    return *loader;
}

SerialImageLoader::SerialImageLoader() = default;

SerialImageLoader::~SerialImageLoader()
{
    for (const ImageTask &task : std::as_const(m_queue))
        task.completer->completeWithNone();
}

QString SerialImageLoader::cacheDirectory()
{
    return PictureCache::directory();
}

QString SerialImageLoader::cacheFilePath(const QString &url)
{
    return PictureCache::filePath(instance().frameIdentity(), url);
}

QNetworkAccessManager &SerialImageLoader::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setTransferTimeout(0);
    }
    return *m_network;
}

QCoro::Task<std::optional<QByteArray>> SerialImageLoader::loadImage(QString url, Keep keep)
{
    std::shared_ptr<detail::PendingImage> pending;
    const auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const ImageTask &t) { return t.url == url; });
    if (queued != m_queue.end()) {
        pending = queued->completer;
        if (keep == Keep::InCache)
            queued->keep = Keep::InCache; // one of its callers wants it kept
    } else {
        // Deleted later: the last waiter may let go while the result is being announced.
        pending = std::shared_ptr<detail::PendingImage>(new detail::PendingImage,
                                                        [](QObject *o) { o->deleteLater(); });
        m_queue.append(ImageTask{url, pending, 0, keep});
        processQueue();
    }
    auto wait = detail::PendingImage::wait(pending);
    co_return co_await std::move(wait);
}

QCoro::Task<std::optional<QByteArray>> SerialImageLoader::getCachedImage(QString url)
{
    co_return PictureCache::read(m_frameIdentity, url);
}

ImageLoadStatus SerialImageLoader::getLoadStatus(const QString &url) const
{
    if (m_currentUrl == url)
        return ImageLoadStatus::Loading;
    const bool queued = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                    [&](const ImageTask &t) { return t.url == url; });
    return queued ? ImageLoadStatus::Pending : ImageLoadStatus::Completed;
}

ImageLoadProgressChannel *SerialImageLoader::getProgressStream(const QString &url) const
{
    return m_progressControllers.value(url).data();
}

void SerialImageLoader::cancelAll()
{
    // Taken out first: a caller resumed by complete() may queue again at once.
    const QList<ImageTask> queue = std::exchange(m_queue, {});
    m_currentUrl.reset();
    const auto channels = std::exchange(m_progressControllers, {});
    for (const ImageTask &task : queue) {
        task.completer->completeWithNone();
        Q_EMIT requestCancelled(task.url);
    }
    for (const QPointer<ImageLoadProgressChannel> &channel : channels) {
        if (channel)
            channel->close();
    }
}

void SerialImageLoader::processQueue()
{
    if (m_isProcessing || m_queue.isEmpty())
        return;
    m_isProcessing = true;
    startDetached(processNext(), u"serial image loader"_s);
}

QCoro::Task<> SerialImageLoader::processNext()
{
    // The loader lives as long as the application: no guard is needed after the waits.
    for (;;) {
        if (m_queue.isEmpty()) {
            m_isProcessing = false;
            m_currentUrl.reset();
            co_return;
        }
        const ImageTask task = m_queue.takeFirst();
        m_currentUrl = task.url;
        const QString file = fileNameOf(task.url);

        const QString frame = m_frameIdentity;
        if (std::optional<QByteArray> cached = PictureCache::read(frame, task.url)) {
            qCDebug(lcLoader).noquote() << u"📷 [Cache] "_s + file;
            task.completer->complete(*cached);
            Q_EMIT pictureArrived(task.url, *cached);
            m_currentUrl.reset();
            continue; // no pause after a cache hit
        }

        auto *channel = new ImageLoadProgressChannel(this);
        m_progressControllers.insert(task.url, channel);
        Q_EMIT downloadStarted(task.url);
        qCDebug(lcLoader).noquote() << u"📷 [Load] %1 (queue: %2, retry: %3)"_s.arg(
            file, QString::number(m_queue.size()), QString::number(task.retryCount));

        std::exception_ptr error;
        std::optional<QByteArray> bytes;
        try {
            auto download = downloadWithProgress(task.url);
            QByteArray body = co_await std::move(download);
            // Kept only when whole and a picture; an answer that is none is still handed out.
            if (task.keep == Keep::InCache)
                PictureCache::store(frame, task.url, body);
            bytes = std::move(body);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            task.completer->complete(*bytes);
            Q_EMIT pictureArrived(task.url, *bytes);
        } else {
            qCDebug(lcLoader).noquote() << u"📷 [Error] %1 - %2"_s.arg(file, errorText(error));
            if (task.retryCount < maxRetries && isRetryable(error)) {
                qCDebug(lcLoader).noquote() << u"📷 [Retry] "_s + file;
                m_queue.append(ImageTask{task.url, task.completer, task.retryCount + 1, task.keep});
            } else {
                task.completer->completeWithNone();
                Q_EMIT pictureFailed(task.url);
            }
        }

        if (const auto it = m_progressControllers.find(task.url);
            it != m_progressControllers.end()) {
            const QPointer<ImageLoadProgressChannel> open = it.value();
            m_progressControllers.erase(it);
            if (open)
                open->close();
        }
        m_currentUrl.reset();
        co_await QCoro::sleepFor(TimeScale::scaled(pause));
    }
}

QCoro::Task<QByteArray> SerialImageLoader::downloadWithProgress(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative())
        throw RequestError(RequestError::Kind::Connection, u"Invalid URL: "_s + url);

    const QPointer<SerialImageLoader> self(this);
    auto onProgress = [self, url](qint64 loaded, qint64 total) {
        if (!self)
            return;
        if (ImageLoadProgressChannel *channel = self->getProgressStream(url))
            Q_EMIT channel->progress(ImageLoadProgress{loaded, total});
    };
    // Deleted later: the download resumes this coroutine from inside its reply's signals.
    const std::shared_ptr<Download> download(new Download(network(), parsed, onProgress),
                                             [](QObject *o) { o->deleteLater(); });
    if (!download->isDone())
        co_await qCoro(download.get(), &Download::done);
    if (download->error())
        std::rethrow_exception(download->error());
    co_return download->takeBytes();
}

bool SerialImageLoader::isRetryable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RequestError &e) {
        // A picture over the size cap would only be downloaded again, to the same end.
        if (e.kind() == RequestError::Kind::BadBody)
            return false;
        if (e.kind() != RequestError::Kind::BadStatus)
            return true;
        const QString message = e.message().toLower();
        return message.contains(u"502"_s) || message.contains(u"503"_s) ||
               message.contains(u"504"_s) || message.contains(u"connection"_s);
    } catch (...) {
        return true; // time-outs, broken connections, cache failures…
    }
}

} // namespace quillora

#include "serial_image_loader.moc"
