#pragma once

#include "models/album.h"
#include "models/playlist.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

class DeviceProvider;

/// The playlist editor's state: the playlist's items in playing order, the frame's albums, the
/// first pictures of the album on show, and the display time given to pictures added next (a
/// preset, or a custom time). Widget-free; the editor re-renders on changed().
class PlaylistEditSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistEditSession)

public:
    /// Pictures of an album the editor offers; there is no further paging.
    static constexpr int maxAlbumImages = 100;
    /// The display time of pictures added before another is chosen ("10 min").
    static constexpr qint64 startDuration = 600;

    PlaylistEditSession(DeviceProvider &devices, QString playlistName, QObject *parent = nullptr);

    const QString &playlistName() const { return m_name; }
    /// The pictures as they will be saved, in playing order; items read from the frame keep all
    /// their members. Entries of the list that are no picture are not among them: they are kept
    /// apart and saved back at their places.
    const QList<PlaylistItem> &items() const { return m_items; }
    const QList<Album> &albums() const { return m_albums; }
    const QList<AlbumPicture> &albumImages() const { return m_albumImages; }
    const QString &currentAlbum() const { return m_currentAlbum; }
    qint64 duration() const { return m_duration; }
    qint64 customDuration() const { return m_customDuration; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingImages() const { return m_isLoadingImages; }
    /// The playlist was read: only then may it be saved, or its pictures on the frame would be
    /// replaced by the few picked so far.
    bool canSave() const { return m_loaded && !m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    /// The pictures differ from those the frame holds (as read, or as last saved).
    bool hasUnsavedChanges() const { return m_loaded && m_items != m_savedItems; }

    /// The connected frame's WiFi address, or "".
    QString wifiIP() const;
    /// The thumbnail address of an item's path, or "" without a WiFi address.
    QString itemUrl(const PlaylistItem &item) const;
    /// The thumbnail address of a picture of the album on show, or "" without a WiFi address.
    QString pictureUrl(const QString &file) const;
    /// Grid columns for a window `windowWidth` wide (the grid has 3/5 of it).
    static int crossAxisCount(int windowWidth);

    /// The custom chip is the chosen one: a custom time is held and it is the current one.
    bool isCustomSelected() const;
    /// The preset of `seconds` is the chosen one.
    bool isPresetSelected(qint64 seconds) const;
    /// "Custom", or "Custom: " and the custom time while it is chosen.
    QString customLabel() const;

    /// Reads the albums, the first pictures of the album on show and the playlist, all at once.
    /// Without a WiFi address nothing is asked and the editor stays loading; when any read
    /// fails, the lists stay empty and the playlist cannot be saved.
    QCoro::Task<> loadData();
    /// Shows album `name`'s first pictures; the album on show changes nothing.
    void selectAlbum(const QString &name);

    /// The picture `file` of the album on show is in the playlist.
    bool isSelected(const QString &file) const;
    /// Removes the picture's first item, or appends it with the current display time.
    void toggle(const QString &file);
    void removeItem(int index);
    /// Moves the item at `from` to before the item at `to` (0…count; count is the end).
    void moveItem(int from, int to);

    /// A preset chosen: the custom time is dropped.
    void choosePreset(qint64 seconds);
    /// A custom time entered: it becomes the current one too.
    void chooseCustom(qint64 seconds);

    /// Writes the playlist back with its items as they are now.
    QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    /// Pictures of an album are asked for afresh (the editor opens, or another album is
    /// chosen): whoever draws them asks again for those that failed.
    void listingStarted();

private:
    QCoro::Task<> loadImages();

    DeviceProvider &m_devices;
    QString m_name;
    QList<PlaylistItem> m_items;
    QList<PlaylistItem> m_savedItems;
    QList<Playlist::OtherEntry> m_otherEntries;
    QList<Album> m_albums;
    QList<AlbumPicture> m_albumImages;
    QString m_currentAlbum = QStringLiteral("default");
    qint64 m_duration = startDuration;
    qint64 m_customDuration = 0;
    bool m_isLoading = true;
    bool m_isLoadingImages = false;
    bool m_loaded = false;
    bool m_isSaving = false;
    /// Counts album listings: only the one asked for last is shown.
    quint64 m_listing = 0;
};

} // namespace quillora
