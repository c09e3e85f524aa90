#pragma once

#include "models/playlist.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

class DeviceProvider;

/// The playlists screen's state: the frame's playlists as a grid of cards, whether they load,
/// and what went wrong when they could not be read. Widget-free; the screen re-renders on
/// changed(). Its actions throw what fails; the screen words each failure its own way.
class PlaylistsPageSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistsPageSession)

public:
    explicit PlaylistsPageSession(DeviceProvider &devices, QObject *parent = nullptr);

    const QList<Playlist> &playlists() const { return m_playlists; }
    bool isLoading() const { return m_isLoading; }
    /// Why the list cannot be shown; none while it can.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    /// Grid columns for a window `windowWidth` wide (2, 3, 4 or 6).
    static int crossAxisCount(int windowWidth);
    /// The text a card gives the playlist's timing mode: its "type", or "time" without one.
    static QString typeText(const Playlist &playlist);
    /// The number of pictures a card shows, when the record has a "list".
    static std::optional<qsizetype> imageCount(const Playlist &playlist);
    /// A play failure as this screen words it: without a leading "Exception: ", and with every
    /// "Failed to" read as "Unable to".
    static QString playFailureText(const QString &errorText);

    /// Reads the list again; without a WiFi address of the frame, says so instead.
    QCoro::Task<> loadPlaylists();
    /// Creates an empty playlist named `name` as typed, then reloads the list (waited for).
    QCoro::Task<> createPlaylist(QString name);
    /// Deletes playlist `name` (the screen reloads the list once it has said so).
    QCoro::Task<> deletePlaylist(QString name);
    /// Plays playlist `name` from its first picture; throws PlaylistEmpty when it has none.
    QCoro::Task<> playPlaylist(QString name);

Q_SIGNALS:
    void changed();

private:
    DeviceProvider &m_devices;
    QList<Playlist> m_playlists;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
};

} // namespace quillora
