#include "playlists_state.h"

#include "providers/device_provider.h"

#include <QPointer>

namespace quillora {

PlaylistsState::PlaylistsState(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
{}

QCoro::Task<> PlaylistsState::loadPlaylists()
{
    if (m_isLoadingPlaylists)
        co_return;
    m_isLoadingPlaylists = true;
    Q_EMIT changed();

    QPointer<PlaylistsState> self(this);
    DeviceProvider *devices = &m_devices; // the holder outlives every screen's state
    try {
        QList<QJsonObject> answer = co_await devices->listPlaylists();
        if (self) {
            m_playlists = std::move(answer);
            Q_EMIT changed();
        }
    } catch (const std::exception &) {
        // A list that cannot be read is a background failure: the old one stays on show.
    }
    if (!self)
        co_return;
    m_isLoadingPlaylists = false;
    Q_EMIT changed();
}

} // namespace quillora
