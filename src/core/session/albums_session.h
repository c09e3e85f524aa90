#pragma once

#include "models/album.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "utils/errors.h"

#include <optional>

namespace quillora {

class DeviceModel;
class DeviceProvider;

/// A refusal of the album browser's own (not the frame's): its text form is the whole text to
/// show, without the "Exception: " of the frame's failures ("Album is empty").
class AlbumNotice final : public Notice
{
public:
    using Notice::Notice;
};

/// The device screen's albums: the frame's album records, the selected album's pictures as far
/// as they are loaded (pages of ten), and the actions on albums and pictures. Widget-free; both
/// layouts of the album section show it and re-render on changed(). Every operation that talks
/// to the frame throws what fails; its text is the one to show.
class AlbumsSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlbumsSession)

public:
    /// The album the application keeps on every frame, and selects after every reload.
    static QString defaultAlbum() { return QStringLiteral("default"); }
    /// Pictures asked for per listing.
    static constexpr int pageSize = 10;
    /// A scroll position this close to the end loads the next page.
    static constexpr int loadMoreDistance = 200;
    /// The frame's play type while it shows an album as a slideshow.
    static constexpr qint64 albumPlayType = 1;
    /// The slideshow's seconds per picture: the dialog's start and its slider's ends.
    static constexpr int defaultPlayDuration = 60;
    static constexpr int minPlayDuration = 10;
    static constexpr int maxPlayDuration = 300;
    /// The most pictures the file dialog hands on at once.
    static constexpr int maxPickedImages = 99;

    /// Pictures the frame takes into an album (a send, an upload) show: that album is read
    /// again and shown.
    explicit AlbumsSession(DeviceProvider &devices, QObject *parent = nullptr);

    /// The frame's albums in its order; empty until a load succeeds.
    const QList<Album> &albums() const { return m_albums; }
    /// The selected album's pictures, in the frame's order, as far as loaded.
    const QList<AlbumPicture> &albumImages() const { return m_albumImages; }
    const QString &selectedAlbum() const { return m_selectedAlbum; }
    bool isLoadingAlbums() const { return m_isLoadingAlbums; }
    bool isLoadingImages() const { return m_isLoadingImages; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    int imagePage() const { return m_imagePage; }
    bool hasMoreImages() const { return m_hasMoreImages; }

    /// Where the connected frame serves `file` of `album` ("" without a WiFi address).
    QString pictureUrl(const QString &album, const QString &file) const;
    /// Grid columns for a window `windowWidth` wide.
    static int galleryCrossAxisCount(int windowWidth);
    /// The frame (as `device` describes it) plays `album` as a slideshow.
    static bool isPlayingAlbum(const DeviceModel &device, const QString &album);
    /// A scroll at `position` of `maximum` is close enough to the end to load more.
    static bool isNearEnd(int position, int maximum)
    {
        return position >= maximum - loadMoreDistance;
    }

    /// What the file dialog's choice hands on: at most 99 files, and the notice when more were
    /// chosen ("" otherwise).
    struct Picked
    {
        QStringList files{};
        QString notice{};
    };
    static Picked capPicked(const QStringList &files);

    /// Reads the frame's album list, creates "default" when the frame lacks it, selects `select`
    /// when the list has it, else "default" (or, when it still lacks it, the first album), and
    /// loads its first page. A load asked for while one runs is dropped (its `select` is taken
    /// over by the running one); a failure keeps the old list and says nothing.
    QCoro::Task<> loadAlbums(QString select = {});
    /// Shows album `name` from its first page; queued thumbnails of the album before are dropped.
    /// Asked while another first page loads, the album asked for last is the one loaded next
    /// and shown (the answer for the earlier one is not). A failure shows the album empty.
    QCoro::Task<> loadAlbumImages(QString name);
    /// Appends the next page of the selected album, when there may be one and nothing loads.
    QCoro::Task<> loadMoreAlbumImages();

    /// Creates album `name` as typed, then reloads the list (without waiting) and shows the new
    /// album.
    QCoro::Task<> createAlbum(QString name);
    /// Plays `album` on the frame, `duration` seconds a picture, from its first picture. Throws
    /// AlbumNotice("Album is empty") for an album without pictures; nothing is then sent.
    QCoro::Task<> playAlbum(QString album, qint64 duration);
    QCoro::Task<> stopGalleryPlay();
    /// Deletes album `name` and its pictures, then reloads the list (without waiting).
    QCoro::Task<> deleteAlbum(QString name);
    QCoro::Task<> playImage(QString name, QString album);
    /// Deletes picture `name` of `album`, then reloads the selected album from its first page
    /// (started, not waited for).
    QCoro::Task<> deleteImage(QString name, QString album);

Q_SIGNALS:
    void changed();
    /// The first page of `album` is asked for afresh (another album chosen, or the one on show
    /// reloaded by Refresh, a deletion, an upload, a new album): whoever draws its pictures
    /// asks again for those that failed.
    void listingStarted(const QString &album);

private:
    DeviceProvider &m_devices;
    QList<Album> m_albums;
    QList<AlbumPicture> m_albumImages;
    QString m_selectedAlbum = defaultAlbum();
    bool m_isLoadingAlbums = false;
    bool m_isLoadingImages = false;
    bool m_isLoadingMore = false;
    int m_imagePage = 0;
    bool m_hasMoreImages = true;
    /// The album asked for while a first page loads: loaded once that one ends.
    std::optional<QString> m_wantedAlbum;
    /// Counts first-page loads: a further page of an album no longer shown is not appended.
    quint64 m_listing = 0;
    /// The album the album list being read selects, when it has it.
    QString m_selectNext;
};

} // namespace quillora
