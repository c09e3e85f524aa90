/*
 * Reads a playlist together with the frame's albums and one album's pictures, lets its items be
 * picked, dropped and reordered in memory, and writes them back on request. A successful
 * loadData() has to come before save(), since it supplies the items, the copy they are compared
 * with and the other entries that are merged back in. Edits change just the item list and emit
 * changed(); the frame sees them when save() runs. The session may be destroyed while a coroutine
 * waits, so each one holds a QPointer and tests it before touching members again.
 */
#include "playlist_edit_session.h"

#include "models/picture_address.h"
#include "models/playlist.h"
#include "providers/device_provider.h"
#include "utils/async.h"

#include <QPointer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace quillora {

PlaylistEditSession::PlaylistEditSession(DeviceProvider &devices, QString playlistName,
                                         QObject *parent)
    : QObject(parent)
    , m_devices(devices)
    , m_name(std::move(playlistName))
{}

QString PlaylistEditSession::wifiIP() const
{
    const auto &device = m_devices.connectedDevice();
    return device ? device->wifiIP() : QString();
}

QString PlaylistEditSession::itemUrl(const PlaylistItem &item) const
{
    return picture_address::ofPath(wifiIP(), item.path());
}

QString PlaylistEditSession::pictureUrl(const QString &file) const
{
    const QString host = wifiIP();
    return host.isEmpty() ? QString() : picture_address::of(host, m_currentAlbum, file);
}

int PlaylistEditSession::crossAxisCount(int windowWidth)
{
    // The grid's share of the window decides, and the bounds are exclusive: a window of 1600 gives
    // 960 and so 5 columns, while 1500 gives 900 and stays at 4.
    const double x = 0.6 * windowWidth;
    if (x > 1200)
        return 6;
    if (x > 900)
        return 5;
    if (x > 600)
        return 4;
    if (x > 400)
        return 3;
    return 2;
}

bool PlaylistEditSession::isCustomSelected() const
{
    // Zero means that no custom time is held, so it cannot count as chosen.
    return m_customDuration > 0 && m_customDuration == m_duration;
}

bool PlaylistEditSession::isPresetSelected(qint64 seconds) const
{
    // The custom choice wins over an equal preset: after chooseCustom(600) the preset of 600 is
    // not marked, although the duration matches.
    return !isCustomSelected() && m_duration == seconds;
}

QString PlaylistEditSession::customLabel() const
{
    return isCustomSelected() ? tr("Custom: %1").arg(playlist::formatDuration(m_customDuration))
                              : tr("Custom");
}

QCoro::Task<> PlaylistEditSession::loadData()
{
    m_isLoading = true;
    Q_EMIT changed();
    // m_isLoading stays true on this path, which also keeps canSave() false.
    if (wifiIP().isEmpty())
        co_return; // nothing to ask: the editor waits on its spinner
    Q_EMIT listingStarted();

    QPointer<PlaylistEditSession> self(this);
    DeviceProvider *devices = &m_devices; // the holder outlives every screen's state
    // The three reads run together; each is waited for, so none is left behind.
    QCoro::Task<QList<QJsonObject>> albumsRead = devices->listGalleries();
    QCoro::Task<QList<QJsonObject>> imagesRead =
        devices->listGalleryImages(m_currentAlbum, maxAlbumImages, 0);
    QCoro::Task<QJsonObject> playlistRead = devices->getPlaylist(m_name);
    // Each read gets a try of its own, so that one failing does not skip the waits for the others.
    // A later failure overwrites an earlier one, which is enough because only its presence is
    // tested below.
    std::exception_ptr failure;
    QList<QJsonObject> albums;
    QList<QJsonObject> images;
    QJsonObject record;
    try {
        albums = co_await std::move(albumsRead);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        images = co_await std::move(imagesRead);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        record = co_await std::move(playlistRead);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // All or nothing: a single failed read leaves the lists and m_loaded as they were. The failure
    // is not rethrown, so the caller sees a normal return.
    if (!failure) {
        m_albums = Album::listFromJson(albums);
        if (images.size() > maxAlbumImages)
            images.resize(maxAlbumImages);
        m_albumImages = AlbumPicture::listFromJson(images);
        const Playlist read = Playlist::fromJson(std::move(record));
        m_items = read.items();
        // Equal copies make hasUnsavedChanges() false right after the read.
        m_savedItems = m_items;
        m_otherEntries = read.otherEntries();
        m_loaded = true;
    }
    m_isLoading = false;
    Q_EMIT changed();
}

void PlaylistEditSession::selectAlbum(const QString &name)
{
    if (name == m_currentAlbum)
        return;
    m_currentAlbum = name;
    startDetached(loadImages(), u"load album pictures"_s);
}

QCoro::Task<> PlaylistEditSession::loadImages()
{
    // The number marks this request as the latest. With requests 1 and 2 under way, m_listing is
    // 2, so answer 1 is dropped even when it arrives last, and request 2 alone ends the loading
    // state.
    const quint64 listing = ++m_listing;
    m_isLoadingImages = true;
    Q_EMIT listingStarted();
    Q_EMIT changed();
    QPointer<PlaylistEditSession> self(this);
    DeviceProvider *devices = &m_devices;
    // A local copy, because m_currentAlbum may change, or go with the session, while the request
    // runs.
    const QString album = m_currentAlbum;
    try {
        QList<QJsonObject> images = co_await devices->listGalleryImages(album, maxAlbumImages, 0);
        if (self && listing == m_listing) {
            if (images.size() > maxAlbumImages)
                images.resize(maxAlbumImages);
            m_albumImages = AlbumPicture::listFromJson(images);
        }
    } catch (const std::exception &) {
        // The grid keeps the pictures it had.
    }
    // An answer for an album no longer on show changes nothing.
    if (!self || listing != m_listing)
        co_return;
    m_isLoadingImages = false;
    Q_EMIT changed();
}

bool PlaylistEditSession::isSelected(const QString &file) const
{
    const QString path = playlist::picturePath(m_currentAlbum, file);
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [&path](const PlaylistItem &item) { return item.path() == path; });
}

void PlaylistEditSession::toggle(const QString &file)
{
    const QString path = playlist::picturePath(m_currentAlbum, file);
    // A path may stand in the list more than once. With a, b, a, toggling a leaves b, a, and
    // isSelected() still reports it as chosen.
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&path](const PlaylistItem &i) { return i.path() == path; });
    if (found != m_items.end())
        m_items.erase(found);
    else
        m_items.append(PlaylistItem(path, m_duration));
    Q_EMIT changed();
}

void PlaylistEditSession::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    Q_EMIT changed();
}

void PlaylistEditSession::moveItem(int from, int to)
{
    const int count = int(m_items.size());
    // The two bounds differ: `from` must name an item, while `to` may equal count, the gap after
    // the last one.
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    // `to` counts positions before the move: past the moved item it is one less after it.
    if (from < to)
        --to;
    // With a, b, c, moving 0 to 2 becomes index 1 and gives b, a, c. Moving 0 to 1 becomes 0: an
    // item dropped into the gap right behind itself stays put, and nothing is emitted.
    if (from == to)
        return;
    m_items.move(from, to);
    Q_EMIT changed();
}

// Affects later additions only; items already in the list keep their times.
void PlaylistEditSession::choosePreset(qint64 seconds)
{
    m_customDuration = 0;
    m_duration = seconds;
    Q_EMIT changed();
}

void PlaylistEditSession::chooseCustom(qint64 seconds)
{
    // Both fields get the same value, which is what isCustomSelected() tests.
    m_customDuration = seconds;
    m_duration = seconds;
    Q_EMIT changed();
}

QCoro::Task<> PlaylistEditSession::save()
{
    if (!canSave())
        throw std::runtime_error("the playlist has not been read");
    QJsonObject record = playlist::saved(m_name, playlist::listOf(m_items, m_otherEntries));
    // The items as sent. Edits made while the request runs go to m_items, and recording this copy
    // as saved keeps them counted as unsaved.
    const QList<PlaylistItem> saving = m_items;
    QPointer<PlaylistEditSession> self(this);
    m_isSaving = true;
    Q_EMIT changed();
    DeviceProvider *devices = &m_devices;
    std::exception_ptr failure;
    try {
        co_await devices->updatePlaylist(m_name, std::move(record));
    } catch (...) {
        failure = std::current_exception();
    }
    // The saving state ends before a failure is passed on. A failure leaves m_savedItems alone, so
    // the changes still count as unsaved.
    if (self) {
        m_isSaving = false;
        if (!failure)
            m_savedItems = saving;
        Q_EMIT changed();
    }
    // Outside the check above, so the caller learns of the failure even when the session is gone.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quillora
