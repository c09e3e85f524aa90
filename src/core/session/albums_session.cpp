#include "albums_session.h"

#include "imaging/serial_image_loader.h"
#include "models/device_model.h"
#include "models/picture_address.h"
#include "providers/device_provider.h"
#include "services/http_service.h"
#include "utils/async.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

bool hasAlbum(const QList<Album> &albums, const QString &name)
{
    return std::any_of(albums.cbegin(), albums.cend(),
                       [&name](const Album &album) { return album.name() == name; });
}

/// The album to show from a fresh list: "default" when present, else the first album, else
/// "default" all the same.
QString chooseAlbum(const QList<Album> &albums)
{
    if (hasAlbum(albums, AlbumsSession::defaultAlbum()) || albums.isEmpty())
        return AlbumsSession::defaultAlbum();
    return albums.first().name();
}

} // namespace

AlbumsSession::AlbumsSession(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{
    connect(&devices, &DeviceProvider::picturesAdded, this, [this](const QString &album) {
        // An album the list does not hold yet (made on the send screen) comes with a new list.
        if (hasAlbum(m_albums, album))
            startDetached(loadAlbumImages(album), u"album pictures"_s);
        else
            startDetached(loadAlbums(album), u"load albums"_s);
    });
}

QString AlbumsSession::pictureUrl(const QString &album, const QString &file) const
{
    const auto &device = m_devices.connectedDevice();
    if (!device || device->wifiIP().isEmpty())
        return {};
    return picture_address::of(device->wifiIP(), album, file);
}

int AlbumsSession::galleryCrossAxisCount(int windowWidth)
{
    if (windowWidth > 1600)
        return 6;
    if (windowWidth > 1200)
        return 5;
    if (windowWidth > 900)
        return 4;
    if (windowWidth > 600)
        return 3;
    return 2;
}

bool AlbumsSession::isPlayingAlbum(const DeviceModel &device, const QString &album)
{
    return device.playType() == albumPlayType && device.gallery() == album;
}

AlbumsSession::Picked AlbumsSession::capPicked(const QStringList &files)
{
    Picked picked;
    picked.files = files;
    if (files.size() > maxPickedImages) {
        picked.files = files.first(maxPickedImages);
        picked.notice =
            tr("Max 99 images. Selected first 99 of %1.").arg(QString::number(files.size()));
    }
    return picked;
}

QCoro::Task<> AlbumsSession::loadAlbums(QString select)
{
    if (!select.isEmpty())
        m_selectNext = select;
    if (m_isLoadingAlbums)
        co_return;
    m_isLoadingAlbums = true;
    Q_EMIT changed();

    QPointer<AlbumsSession> self(this);
    DeviceProvider *devices = &m_devices; // the holder outlives every screen's state
    std::optional<QString> chosen;
    try {
        QList<Album> albums = Album::listFromJson(co_await devices->listGalleries());
        if (!hasAlbum(albums, defaultAlbum())) {
            try {
                co_await devices->createGallery(defaultAlbum());
            } catch (const std::exception &) {
                // Without it the next listing simply lacks "default"; the choice copes.
            }
            albums = Album::listFromJson(co_await devices->listGalleries());
        }
        if (self) {
            chosen = !m_selectNext.isEmpty() && hasAlbum(albums, m_selectNext)
                         ? m_selectNext
                         : chooseAlbum(albums);
            m_selectNext.clear();
            m_selectedAlbum = *chosen;
            m_albums = std::move(albums);
            Q_EMIT changed();
        }
    } catch (const std::exception &) {
        // A list that cannot be read is a background failure: the old one stays on show.
    }
    if (!self)
        co_return;
    m_isLoadingAlbums = false;
    Q_EMIT changed();
    // The chosen album's first page, without waiting for it.
    if (chosen)
        startDetached(loadAlbumImages(*chosen), u"album pictures"_s);
}

QCoro::Task<> AlbumsSession::loadAlbumImages(QString name)
{
    m_wantedAlbum = name;
    if (m_isLoadingImages) {
        // One listing at a time: the album chosen last is loaded once the running one ends,
        // and shown selected (and empty) meanwhile.
        m_selectedAlbum = name;
        m_albumImages.clear();
        Q_EMIT changed();
        co_return;
    }
    QPointer<AlbumsSession> self(this);
    DeviceProvider *devices = &m_devices;
    m_isLoadingImages = true;
    while (m_wantedAlbum) {
        const QString album = *std::exchange(m_wantedAlbum, std::nullopt);
        // Thumbnails still queued for the album before are not wanted any more.
        SerialImageLoader::instance().cancelAll();
        ++m_listing;
        m_imagePage = 0;
        m_hasMoreImages = true;
        m_albumImages.clear();
        m_selectedAlbum = album;
        Q_EMIT listingStarted(album);
        Q_EMIT changed();
        QList<AlbumPicture> page;
        try {
            page =
                AlbumPicture::listFromJson(co_await devices->listGalleryImages(album, pageSize, 0));
        } catch (const std::exception &) {
            page.clear(); // the album shows empty; a refresh may try again
        }
        if (!self)
            co_return;
        if (m_wantedAlbum)
            continue; // another album was chosen meanwhile: this answer is not shown
        m_albumImages = std::move(page);
        m_hasMoreImages = m_albumImages.size() == pageSize;
        m_imagePage = 1;
    }
    m_isLoadingImages = false;
    Q_EMIT changed();
}

QCoro::Task<> AlbumsSession::loadMoreAlbumImages()
{
    if (!m_hasMoreImages || m_isLoadingMore || m_isLoadingImages)
        co_return;
    m_isLoadingMore = true;
    Q_EMIT changed();
    QPointer<AlbumsSession> self(this);
    DeviceProvider *devices = &m_devices;
    const quint64 listing = m_listing;
    const QString album = m_selectedAlbum;
    const qint64 offset = qint64(m_imagePage) * pageSize;
    try {
        const QList<AlbumPicture> page = AlbumPicture::listFromJson(
            co_await devices->listGalleryImages(album, pageSize, offset));
        // A page of an album that is no longer shown (or was reloaded meanwhile) is dropped.
        if (self && listing == m_listing) {
            // An album whose pages never end stops at the bound: the grid's memory stays bounded.
            const qsizetype room = HttpService::maxAlbumPictures - m_albumImages.size();
            m_hasMoreImages = page.size() == pageSize && room > page.size();
            m_albumImages.append(page.first(std::clamp<qsizetype>(room, 0, page.size())));
            ++m_imagePage;
        }
    } catch (const std::exception &) {
        // The grid stays as it was; the next scroll may try again.
    }
    if (!self)
        co_return;
    m_isLoadingMore = false;
    Q_EMIT changed();
}

QCoro::Task<> AlbumsSession::createAlbum(QString name)
{
    QPointer<AlbumsSession> self(this);
    co_await m_devices.createGallery(name);
    if (self)
        startDetached(loadAlbums(name), u"load albums"_s);
}

QCoro::Task<> AlbumsSession::playAlbum(QString album, qint64 duration)
{
    DeviceProvider *devices = &m_devices;
    const QList<AlbumPicture> first =
        AlbumPicture::listFromJson(co_await devices->listGalleryImages(album, 1, 0));
    if (first.isEmpty())
        throw AlbumNotice(tr("Album is empty"));
    co_await devices->playGallery(album, duration, first.first().name());
}

QCoro::Task<> AlbumsSession::stopGalleryPlay()
{
    co_await m_devices.stopPlaylist();
}

QCoro::Task<> AlbumsSession::deleteAlbum(QString name)
{
    QPointer<AlbumsSession> self(this);
    co_await m_devices.deleteGallery(name);
    if (self)
        startDetached(loadAlbums(), u"load albums"_s);
}

QCoro::Task<> AlbumsSession::playImage(QString name, QString album)
{
    co_await m_devices.playImage(name, album);
}

QCoro::Task<> AlbumsSession::deleteImage(QString name, QString album)
{
    QPointer<AlbumsSession> self(this);
    co_await m_devices.deleteImage(name, album);
    if (self)
        startDetached(loadAlbumImages(m_selectedAlbum), u"album pictures"_s);
}

} // namespace quillora
