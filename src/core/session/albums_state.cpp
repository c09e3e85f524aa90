#include "albums_state.h"

#include "providers/device_provider.h"

#include <QPointer>

#include <algorithm>

namespace quillora {

namespace {

bool hasAlbum(const QList<QJsonObject> &albums, const QString &name)
{
    return std::any_of(albums.cbegin(), albums.cend(), [&name](const QJsonObject &album) {
        return album.value(u"name").toString() == name;
    });
}

/// The album to show from a fresh list: "default" when present, else the first album, else
/// "default" all the same.
QString chooseAlbum(const QList<QJsonObject> &albums)
{
    if (hasAlbum(albums, AlbumsState::defaultAlbum()) || albums.isEmpty())
        return AlbumsState::defaultAlbum();
    return albums.first().value(u"name").toString();
}

} // namespace

AlbumsState::AlbumsState(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{}

QCoro::Task<> AlbumsState::loadAlbums()
{
    if (m_isLoadingAlbums)
        co_return;
    m_isLoadingAlbums = true;
    Q_EMIT changed();

    QPointer<AlbumsState> self(this);
    DeviceProvider *devices = &m_devices; // the holder outlives every screen's state
    try {
        QList<QJsonObject> albums = co_await devices->listGalleries();
        if (!hasAlbum(albums, defaultAlbum())) {
            try {
                co_await devices->createGallery(defaultAlbum());
            } catch (const std::exception &) {
                // Without it the next listing simply lacks "default"; the choice copes.
            }
            albums = co_await devices->listGalleries();
        }
        if (self) {
            m_selectedAlbum = chooseAlbum(albums);
            m_albums = std::move(albums);
            Q_EMIT changed();
            // The first page of the selected album's pictures is loaded by the album grid.
        }
    } catch (const std::exception &) {
        // A list that cannot be read is a background failure: the old one stays on show.
    }
    if (!self)
        co_return;
    m_isLoadingAlbums = false;
    Q_EMIT changed();
}

} // namespace quillora
