/*
 * Holds the playlist records last read from the frame and passes create, delete, play and stop
 * requests on to it. A successful create or delete starts a detached reload, so its caller resumes
 * without waiting for the fresh list, which is announced by changed(). A failed reload stays
 * silent, while failures of the requests themselves reach the caller.
 */
#include "playlists_session.h"

#include "models/playlist.h"
#include "providers/device_provider.h"
#include "services/playlist_play.h"
#include "utils/async.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace quillora {

PlaylistsSession::PlaylistsSession(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{}

bool PlaylistsSession::isPlaylistPlaying(const DeviceModel &device, const QString &name)
{
    // A record without a name of its own is never the one playing.
    return !name.isEmpty() && device.playType() == playlistPlayType && device.playlist() == name;
}

QString PlaylistsSession::displayName(const Playlist &playlist)
{
    return playlist.name().isEmpty() ? tr("Unknown") : playlist.name();
}

QCoro::Task<> PlaylistsSession::loadPlaylists()
{
    if (m_isLoadingPlaylists)
        co_return;
    m_isLoadingPlaylists = true;
    Q_EMIT changed();

    QPointer<PlaylistsSession> self(this);
    DeviceProvider *devices = &m_devices; // the holder outlives every screen's state
    try {
        const QList<QJsonObject> answer = co_await devices->listPlaylists();
        if (self) {
            m_playlists = Playlist::listFromJson(answer);
            // Listeners run here with the loading flag still set; a second changed() follows once
            // it is cleared.
            Q_EMIT changed();
        }
    } catch (const std::exception &) {
        // A list that cannot be read is a background failure: the old one stays on show.
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; were the flag left set, every later load would be
    // turned away at the top.
    m_isLoadingPlaylists = false;
    Q_EMIT changed();
}

QCoro::Task<> PlaylistsSession::createPlaylist(QString name)
{
    QPointer<PlaylistsSession> self(this);
    QJsonObject record = playlist::create(name);
    co_await m_devices.createPlaylist(std::move(record));
    // A failed request throws past this line, so the reload follows success only.
    if (self)
        startDetached(loadPlaylists(), u"load playlists"_s);
}

QCoro::Task<> PlaylistsSession::deletePlaylist(QString name)
{
    QPointer<PlaylistsSession> self(this);
    co_await m_devices.deletePlaylist(name);
    if (self)
        startDetached(loadPlaylists(), u"load playlists"_s);
}

QCoro::Task<> PlaylistsSession::playPlaylist(QString name)
{
    DeviceProvider *devices = &m_devices;
    // Qualified to reach the free function, which this member's name hides.
    co_await quillora::playPlaylist(*devices, std::move(name));
}

QCoro::Task<> PlaylistsSession::stopPlaylist()
{
    DeviceProvider *devices = &m_devices;
    co_await devices->stopPlaylist();
}

} // namespace quillora
