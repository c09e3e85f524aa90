#include "thumbnail_service.h"

#include "imaging/picture_decoder.h"
#include "imaging/resampler.h"
#include "imaging/serial_image_loader.h"
#include "utils/async.h"

#include <QFile>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// Adds `entry` to one of the service's sets of what it knows about addresses. They hold one
/// line per picture seen, so a window open for days could fill them without end; past the
/// limit a set starts afresh, which costs at most a check of the disk or one more request.
void remember(QSet<QString> &known, const QString &entry)
{
    if (known.size() >= ThumbnailService::knownLimit && !known.contains(entry))
        known.clear();
    known.insert(entry);
}

/// The size a picture of `full` pixels is drawn at for `box`, never enlarged.
QSize fittedSize(QSize full, QSize box, ThumbnailService::Fit fit)
{
    if (full.isEmpty() || box.isEmpty())
        return full;
    const double sx = double(box.width()) / full.width();
    const double sy = double(box.height()) / full.height();
    const double scale =
        std::min(1.0, fit == ThumbnailService::Fit::Contain ? std::min(sx, sy) : std::max(sx, sy));
    return {std::max(1, int(std::lround(full.width() * scale))),
            std::max(1, int(std::lround(full.height() * scale)))};
}

/// What a decode of a cached file came to: a drawing, or no file to read.
struct DiskDecode
{
    QImage image{};
    bool missing = false;
};

} // namespace

ThumbnailService::ThumbnailService(QObject *parent)
    : QObject(parent)
    , m_images(cacheKiB)
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    connect(&loader, &SerialImageLoader::downloadStarted, this,
            &ThumbnailService::onDownloadStarted);
    connect(&loader, &SerialImageLoader::pictureArrived, this, &ThumbnailService::onArrived);
    connect(&loader, &SerialImageLoader::pictureFailed, this, &ThumbnailService::onFailed);
    connect(&loader, &SerialImageLoader::requestCancelled, this, &ThumbnailService::onCancelled);
}

ThumbnailService::~ThumbnailService() = default;

QString ThumbnailService::keyOf(const QString &url, QSize pixels, Fit fit)
{
    return url + u'@' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) +
           u'/' + QString::number(int(fit));
}

QImage ThumbnailService::decode(const QByteArray &bytes, QSize box, Fit fit)
{
    try {
        const imaging::DecodedPicture picture = imaging::decodePicture(
            bytes, [box, fit](QSize full) { return fittedSize(full, box, fit); });
        const QSize size = fittedSize(picture.fullSize, box, fit);
        QImage image;
        if (fit == Fit::Crop && !box.isEmpty()) {
            // Resized and cut in one pass: only the part of the box is ever made.
            const QSize cut = box.boundedTo(size);
            const QRect region(
                QPoint((size.width() - cut.width()) / 2, (size.height() - cut.height()) / 2), cut);
            image =
                picture.image.size() == size && region.size() == size
                    ? picture.image
                    : imaging::resampleRegion(imaging::PixelSource(picture.image), size, region);
        } else {
            image = picture.image.size() == size ? picture.image
                                                 : imaging::resample(picture.image, size);
        }
        // The formats a painter draws without converting on every paint.
        if (image.format() == QImage::Format_RGB888)
            image.convertTo(QImage::Format_RGB32);
        return image;
    } catch (const std::exception &) {
        return {}; // not a picture, over the size limit, or no memory for it
    }
}

QImage ThumbnailService::thumbnail(const QString &url, QSize pixels, Fit fit)
{
    if (url.isEmpty() || pixels.isEmpty())
        return {};
    const QString key = keyOf(url, pixels, fit);
    if (const QImage *image = m_images.object(key))
        return *image;
    if (m_decoding.contains(key) || m_unreadable.contains(key) || m_failed.contains(url))
        return {};
    if (m_requests.contains(url)) {
        want(url, key, pixels, fit); // drawn once it arrives
    } else if (m_onDisk.contains(url) || QFile::exists(SerialImageLoader::cacheFilePath(url))) {
        remember(m_onDisk, url);
        decodeFromDisk(url, key, pixels, fit);
    } else {
        want(url, key, pixels, fit);
        request(url);
    }
    return {};
}

void ThumbnailService::want(const QString &url, const QString &key, QSize pixels, Fit fit)
{
    QList<Wanted> &wanted = m_wanted[url];
    if (std::none_of(wanted.cbegin(), wanted.cend(), [&](const Wanted &w) { return w.key == key; }))
        wanted.append({key, pixels, fit});
}

ThumbnailService::Status ThumbnailService::status(const QString &url, QSize pixels, Fit fit) const
{
    const QString key = keyOf(url, pixels, fit);
    if (m_images.contains(key))
        return Status::Ready;
    if (m_decoding.contains(key))
        return Status::Decoding;
    if (m_unreadable.contains(key))
        return Status::Unreadable;
    return status(url);
}

ThumbnailService::Status ThumbnailService::status(const QString &url) const
{
    // A picture whose name has no exact address is never asked for: a failed tile.
    if (url.isEmpty())
        return Status::Failed;
    if (const auto it = m_requests.constFind(url); it != m_requests.cend())
        return it->loading ? Status::Loading : Status::Waiting;
    if (m_failed.contains(url))
        return Status::Failed;
    return m_onDisk.contains(url) ? Status::Arrived : Status::Missing;
}

std::optional<double> ThumbnailService::progress(const QString &url) const
{
    const auto it = m_requests.constFind(url);
    return it != m_requests.cend() ? it->progress : std::nullopt;
}

ThumbnailService::Status ThumbnailService::fetch(const QString &url)
{
    if (m_requests.contains(url))
        return status(url);
    m_failed.remove(url);
    if (QFile::exists(SerialImageLoader::cacheFilePath(url))) {
        remember(m_onDisk, url);
        return Status::Arrived;
    }
    m_onDisk.remove(url);
    request(url);
    return status(url); // the loader may have answered already
}

void ThumbnailService::forgetFailures()
{
    const QSet<QString> failed = std::exchange(m_failed, {});
    for (const QString &url : failed)
        Q_EMIT changed(url); // views on show ask again as they repaint
}

bool ThumbnailService::retry(const QString &url)
{
    if (!m_failed.remove(url))
        return false;
    Q_EMIT changed(url); // asked again as its views repaint
    return true;
}

QImage ThumbnailService::thumbnailOf(const QString &key, const QByteArray &bytes, QSize pixels,
                                     Fit fit)
{
    if (key.isEmpty() || pixels.isEmpty())
        return {};
    const QString drawing = keyOf(key, pixels, fit);
    if (const QImage *image = m_images.object(drawing))
        return *image;
    if (!m_decoding.contains(drawing) && !m_unreadable.contains(drawing))
        decodeBytes(key, drawing, bytes, pixels, fit);
    return {};
}

void ThumbnailService::request(const QString &url)
{
    // Noted first: the loader may answer before loadImage() returns (a cache hit).
    m_requests.insert(url, Request{});
    // What becomes of it comes through the loader's signals; the answer itself is not needed.
    startDetached(SerialImageLoader::instance().loadImage(url), u"thumbnail"_s);
}

void ThumbnailService::decodeFromDisk(const QString &url, const QString &key, QSize pixels, Fit fit)
{
    m_decoding.insert(key);
    const QString path = SerialImageLoader::cacheFilePath(url);
    startDetached(
        [](QPointer<ThumbnailService> self, QString url, QString key, QString path, QSize pixels,
           Fit fit) -> QCoro::Task<> {
            // The file is read and decoded on a worker: a grid full of cached pictures never
            // waits on the disk or the decoder.
            QCoro::Task<DiskDecode> decoding = runInPool<DiskDecode>([path, pixels, fit] {
                DiskDecode result;
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    result.missing = true;
                else
                    result.image = decode(file.readAll(), pixels, fit);
                return result;
            });
            DiskDecode result = co_await std::move(decoding);
            if (!self)
                co_return;
            if (!result.missing) {
                self->settle(url, key, std::move(result.image));
                co_return;
            }
            // Gone from the disk cache meanwhile: asked of the loader again.
            self->m_decoding.remove(key);
            self->m_onDisk.remove(url);
            if (!self->m_failed.contains(url)) {
                self->want(url, key, pixels, fit);
                if (!self->m_requests.contains(url))
                    self->request(url);
            }
            Q_EMIT self->changed(url);
        }(this, url, key, path, pixels, fit),
        u"thumbnail"_s);
}

void ThumbnailService::decodeBytes(const QString &url, const QString &key, const QByteArray &bytes,
                                   QSize pixels, Fit fit)
{
    m_decoding.insert(key);
    startDetached(
        [](QPointer<ThumbnailService> self, QString url, QString key, QByteArray bytes,
           QSize pixels, Fit fit) -> QCoro::Task<> {
            QCoro::Task<QImage> decoding =
                runInPool<QImage>([bytes, pixels, fit] { return decode(bytes, pixels, fit); });
            QImage image = co_await std::move(decoding);
            if (self)
                self->settle(url, key, std::move(image));
        }(this, url, key, bytes, pixels, fit),
        u"thumbnail"_s);
}

void ThumbnailService::settle(const QString &url, const QString &key, QImage image)
{
    m_decoding.remove(key);
    if (image.isNull()) {
        remember(m_unreadable, key);
    } else {
        // A drawing larger than the whole bound (a picture filling an enormous window) still
        // goes in, alone: refused, it would be asked for again on every paint.
        const qsizetype cost = std::clamp<qsizetype>(image.sizeInBytes() / 1024, 1, cacheKiB);
        m_images.insert(key, new QImage(std::move(image)), cost);
    }
    Q_EMIT changed(url);
}

void ThumbnailService::onDownloadStarted(const QString &url)
{
    const auto it = m_requests.find(url);
    if (it == m_requests.end())
        return;
    it->loading = true;
    it->progress.reset();
    it->channel = SerialImageLoader::instance().getProgressStream(url);
    if (ImageLoadProgressChannel *channel = it->channel) {
        connect(channel, &ImageLoadProgressChannel::progress, this,
                [this, url](ImageLoadProgress event) {
                    const auto request = m_requests.find(url);
                    // Without a Content-Length the share is unknown: the ring spins on.
                    if (request == m_requests.end() || event.total <= 0)
                        return;
                    request->progress = event.ratio();
                    Q_EMIT changed(url);
                });
        connect(channel, &ImageLoadProgressChannel::closed, this, [this, url] {
            // Closed while still asked for: the attempt failed and waits for its retry.
            const auto request = m_requests.find(url);
            if (request == m_requests.end() || !request->loading)
                return;
            request->loading = false;
            request->progress.reset();
            Q_EMIT changed(url);
        });
    }
    Q_EMIT changed(url);
}

void ThumbnailService::onArrived(const QString &url, const QByteArray &bytes)
{
    const bool asked = m_requests.remove(url);
    m_failed.remove(url);
    remember(m_onDisk, url);
    const QList<Wanted> wanted = m_wanted.take(url);
    for (const Wanted &w : wanted) {
        if (!m_images.contains(w.key) && !m_decoding.contains(w.key))
            decodeBytes(url, w.key, bytes, w.pixels, w.fit);
    }
    if (asked || !wanted.isEmpty())
        Q_EMIT changed(url);
}

void ThumbnailService::onFailed(const QString &url)
{
    if (!m_requests.remove(url))
        return;
    m_wanted.remove(url);
    remember(m_failed, url);
    Q_EMIT changed(url);
}

void ThumbnailService::onCancelled(const QString &url)
{
    // Dropped before it was tried to its end: nothing is known against the picture. A view that
    // still shows it asks again; one that went away (an album no longer shown) does not.
    if (!m_requests.remove(url))
        return;
    m_wanted.remove(url);
    Q_EMIT changed(url);
}

} // namespace quillora
