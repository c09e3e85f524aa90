#pragma once

#include "models/playlist.h"
#include "utils/errors.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

/// A playlist that cannot be played: it has no pictures, or its first item no path. Nothing was
/// sent to the frame; each face words it its own way.
class PlaylistEmpty final : public Notice
{
public:
    PlaylistEmpty()
        : Notice(QStringLiteral("Playlist is empty"))
    {}
};

/// Plays playlist `name` from its first picture: reads the playlist, then asks the frame to play
/// it. `Client` is the frame's HTTP client or the device holder (the same operations). Throws
/// PlaylistEmpty without asking to play when there is no first picture, and whatever the client
/// throws.
template <typename Client> QCoro::Task<> playPlaylist(Client &client, QString name)
{
    const Playlist record = Playlist::fromJson(co_await client.getPlaylist(name));
    const std::optional<QString> first = record.firstPicture();
    if (!first)
        throw PlaylistEmpty();
    co_await client.playPlaylist(name, *first);
}

} // namespace quillora
