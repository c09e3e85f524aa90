/*
 * Reads the frame's playlist records into a list, or sets an error text in its place, and forwards
 * create, delete and play requests to the frame. Loading turns a failed read into that text,
 * whereas failures of the requests reach the caller as exceptions. Creating waits for the reload
 * that follows it; deleting starts none.
 */
#include "playlists_page_session.h"

#include "models/playlist.h"
#include "providers/device_provider.h"
#include "services/playlist_play.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace quillora {

PlaylistsPageSession::PlaylistsPageSession(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{}

int PlaylistsPageSession::crossAxisCount(int windowWidth)
{
    // The bounds are exclusive: a width of exactly 1200 gets 4 columns.
    if (windowWidth > 1200)
        return 6;
    if (windowWidth > 800)
        return 4;
    if (windowWidth > 600)
        return 3;
    return 2;
}

QString PlaylistsPageSession::typeText(const Playlist &playlist)
{
    return playlist.type().value_or(u"time"_s);
}

std::optional<qsizetype> PlaylistsPageSession::imageCount(const Playlist &playlist)
{
    return playlist.entryCount();
}

QString PlaylistsPageSession::playFailureText(const QString &errorText)
{
    QString text = errorText;
    const QString prefix = u"Exception: "_s;
    // The prefix goes only from the start, the phrase everywhere: "Exception: Failed to play" ends
    // as "Unable to play".
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text.replace(u"Failed to"_s, u"Unable to"_s);
}

QCoro::Task<> PlaylistsPageSession::loadPlaylists()
{
    m_isLoading = true;
    m_errorMessage.reset();
    Q_EMIT changed();

    QPointer<PlaylistsPageSession> self(this);
    DeviceProvider *devices = &m_devices; // the holder outlives every screen's state
    if (!devices->isWifiConnected()) {
        m_errorMessage = tr("Device is not connected to WiFi, cannot get content");
    } else {
        try {
            const QList<QJsonObject> answer = co_await devices->listPlaylists();
            if (self)
                m_playlists = Playlist::listFromJson(answer);
        } catch (const std::exception &) {
            // m_playlists keeps what an earlier load put there; the error text alone marks the
            // list as not to be shown.
            if (self)
                m_errorMessage = tr("Unable to load your playlists right now.");
        }
    }
    if (!self)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> PlaylistsPageSession::createPlaylist(QString name)
{
    QPointer<PlaylistsPageSession> self(this);
    QJsonObject record = playlist::create(name);
    co_await m_devices.createPlaylist(std::move(record));
    // loadPlaylists() writes members at once, so it must not start on a session destroyed during
    // the request.
    if (self)
        co_await loadPlaylists();
}

QCoro::Task<> PlaylistsPageSession::deletePlaylist(QString name)
{
    co_await m_devices.deletePlaylist(name);
}

QCoro::Task<> PlaylistsPageSession::playPlaylist(QString name)
{
    DeviceProvider *devices = &m_devices;
    // Unqualified, the name would resolve to this member, which takes no device.
    co_await quillora::playPlaylist(*devices, std::move(name));
}

} // namespace quillora
