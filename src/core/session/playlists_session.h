#pragma once

#include "models/playlist.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace quillora {

class DeviceModel;
class DeviceProvider;

/// The device screen's playlists: the frame's playlist records as last loaded, whether a load is
/// running, and the actions on playlists. Widget-free; both layouts of the playlist section show
/// it and re-render on changed(). Every action that talks to the frame throws what fails; its
/// text is the one to show.
class PlaylistsSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistsSession)

public:
    explicit PlaylistsSession(DeviceProvider &devices, QObject *parent = nullptr);

    /// The frame's playlists in its order; empty until a load succeeds.
    const QList<Playlist> &playlists() const { return m_playlists; }
    bool isLoadingPlaylists() const { return m_isLoadingPlaylists; }

    /// The frame's play type while it plays a playlist.
    static constexpr qint64 playlistPlayType = 2;
    /// The frame (as `device` describes it) plays playlist `name`.
    static bool isPlaylistPlaying(const DeviceModel &device, const QString &name);
    /// The name a row shows for `playlist`: its "name", or "Unknown" when it has none.
    static QString displayName(const Playlist &playlist);

    /// Reads the frame's playlist list. A load asked for while one runs is dropped; a failure
    /// keeps the old list and says nothing.
    QCoro::Task<> loadPlaylists();

    /// Creates an empty playlist named `name` as typed, then reloads the list (without waiting).
    QCoro::Task<> createPlaylist(QString name);
    /// Deletes playlist `name`, then reloads the list (without waiting).
    QCoro::Task<> deletePlaylist(QString name);
    /// Plays playlist `name` from its first picture; throws PlaylistEmpty, with nothing sent,
    /// when it has none.
    QCoro::Task<> playPlaylist(QString name);
    QCoro::Task<> stopPlaylist();

Q_SIGNALS:
    void changed();

private:
    DeviceProvider &m_devices;
    QList<Playlist> m_playlists;
    bool m_isLoadingPlaylists = false;
};

} // namespace quillora
