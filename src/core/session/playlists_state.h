#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace quillora {

class DeviceProvider;

/// The device screen's playlists: the frame's playlist records as last loaded, and whether a
/// load is running. Widget-free; the playlist section shows it and re-renders on changed().
class PlaylistsState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistsState)

public:
    explicit PlaylistsState(DeviceProvider &devices, QObject *parent = nullptr);

    /// The records as the frame sent them, in its order; empty until a load succeeds.
    const QList<QJsonObject> &playlists() const { return m_playlists; }
    bool isLoadingPlaylists() const { return m_isLoadingPlaylists; }

    /// Reads the frame's playlist list. A load asked for while one runs is dropped; a failure
    /// keeps the old list and says nothing.
    QCoro::Task<> loadPlaylists();

Q_SIGNALS:
    void changed();

private:
    DeviceProvider &m_devices;
    QList<QJsonObject> m_playlists;
    bool m_isLoadingPlaylists = false;
};

} // namespace quillora
