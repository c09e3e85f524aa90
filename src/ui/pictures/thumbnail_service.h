#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

namespace quillora {

class ImageLoadProgressChannel;

/// The window's one source of pictures to draw: drawings of pictures on the frame (and of the
/// computer's own pictures) decoded at the size they are shown, off the window's thread, with
/// the core's picture decoder (a JPEG shrinks in the DCT domain while it decodes), and kept in
/// one in-memory cache keyed by address, size and fit. Pictures not on disk yet are asked of the
/// SerialImageLoader, whose signals say when one starts downloading, arrives or fails: nothing
/// polls. Every view of a picture (grids, lists, the viewer, the device card, the upload batch,
/// the editor's filter tiles) draws from here and repaints on changed().
class ThumbnailService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailService)

public:
    /// How a drawing fills a box of the size asked for; it is never larger than the picture.
    enum class Fit {
        Crop,    ///< covers the box and is cut to it (tiles: only what is shown is kept)
        Cover,   ///< covers the box, whole (a view that crops while it paints)
        Contain, ///< lies whole inside the box
    };
    /// Where a picture (an address) or one drawing of it (address, size, fit) stands.
    enum class Status {
        Missing,    ///< never asked for, or its failure forgotten
        Waiting,    ///< queued with the loader
        Loading,    ///< its download runs (progress() tells how far)
        Arrived,    ///< its bytes are at hand; no drawing of that size is made yet
        Decoding,   ///< the drawing is being made
        Ready,      ///< the drawing is in memory
        Failed,     ///< the loader gave up on it (a cancelled request is Missing again)
        Unreadable, ///< its bytes are no picture
    };

    /// The bound of the in-memory cache: drawings are dropped least recently used first beyond
    /// it. 128 MiB holds several screens of tiles even at twice the pixels (a 300-pixel tile
    /// at a device pixel ratio of 2 takes 1.4 MiB) and a full-window picture of the viewer.
    static constexpr qsizetype cacheKiB = 128 * 1024;
    /// The bound of each set of addresses the service knows something about (on disk, failed,
    /// unreadable): past it the set is emptied and learnt again.
    static constexpr qsizetype knownLimit = 4096;

    explicit ThumbnailService(QObject *parent = nullptr);
    ~ThumbnailService() override;

    /// The drawing of the picture at `url`, `pixels` large (device pixels) as `fit` says, or a
    /// null image while it is not made; asks for it (from the disk cache, else the loader) when
    /// it is neither there nor coming. A picture that failed is not asked for again until
    /// retry() or forgetFailures(): views ask on every paint.
    QImage thumbnail(const QString &url, QSize pixels, Fit fit = Fit::Crop);
    Status status(const QString &url, QSize pixels, Fit fit = Fit::Crop) const;
    /// The picture at `url` itself: Waiting, Loading, Failed, Arrived (its bytes are on disk),
    /// or Missing.
    Status status(const QString &url) const;
    /// The share of the download of `url` received, while it runs and its size is known.
    std::optional<double> progress(const QString &url) const;

    /// Makes sure the picture at `url` comes, asking again for one that failed; says where it
    /// stands (Arrived when the disk cache has it). A view does this when it is given an address.
    Status fetch(const QString &url);
    /// Pictures that failed are asked for again when next drawn. A reload of what is on show
    /// does this (Refresh, and every listing of an album afresh).
    void forgetFailures();
    /// The picture at `url` that failed is asked for again when next drawn (a tile's retry).
    /// False when it had not failed.
    bool retry(const QString &url);

    /// A drawing of `bytes`, a picture of the computer's known by `key` (a name that changes
    /// whenever the bytes do), made by the same decoder and kept in the same cache. Null while
    /// it is being made; status(key, pixels, fit) tells it from an unreadable picture.
    QImage thumbnailOf(const QString &key, const QByteArray &bytes, QSize pixels, Fit fit);

    /// The one decoder of drawings: `bytes` decoded upright (EXIF orientation applied) for a box
    /// of `box` pixels as `fit` says, a JPEG shrunk in the DCT domain on the way; never larger
    /// than the picture. Null for bytes that are no picture. Safe on any thread.
    static QImage decode(const QByteArray &bytes, QSize box, Fit fit);

Q_SIGNALS:
    /// Something about `url` (or a key of thumbnailOf()) changed: a drawing was made or failed,
    /// its download started, moved on or ended.
    void changed(const QString &url);

private:
    struct Request
    {
        bool loading = false;
        std::optional<double> progress{};
        QPointer<ImageLoadProgressChannel> channel{};
    };
    struct Wanted
    {
        QString key;
        QSize pixels;
        Fit fit;
    };

    static QString keyOf(const QString &url, QSize pixels, Fit fit);
    void want(const QString &url, const QString &key, QSize pixels, Fit fit);
    void request(const QString &url);
    void decodeFromDisk(const QString &url, const QString &key, QSize pixels, Fit fit);
    void decodeBytes(const QString &url, const QString &key, const QByteArray &bytes, QSize pixels,
                     Fit fit);
    void settle(const QString &url, const QString &key, QImage image);

    void onDownloadStarted(const QString &url);
    void onArrived(const QString &url, const QByteArray &bytes);
    void onFailed(const QString &url);
    void onCancelled(const QString &url);

    QCache<QString, QImage> m_images;
    QSet<QString> m_decoding;               ///< keys
    QSet<QString> m_unreadable;             ///< keys
    QHash<QString, Request> m_requests;     ///< addresses asked of the loader, not answered yet
    QHash<QString, QList<Wanted>> m_wanted; ///< drawings to make of an address once it arrives
    QSet<QString> m_failed;                 ///< addresses
    QSet<QString> m_onDisk;                 ///< addresses whose bytes the disk cache holds
};

} // namespace quillora
