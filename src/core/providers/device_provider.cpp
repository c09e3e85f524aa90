/*
 * Holds the one record of the frame in use and keeps an HTTP client pointed at that frame. Changes
 * to the record end in changed(), so screens can redraw from it. Work that waits for the frame
 * runs as coroutines: after each wait they check that the provider still exists and then work on
 * the record held at that moment, which may differ from the one at the start. Playback commands
 * change the record before the frame answers, and two counters keep device information read
 * meanwhile from overwriting that change. The remaining operations hand the client's task straight
 * to the caller.
 */
#include "device_provider.h"

#include "ble/ble_central.h"
#include "models/device_settings.h"
#include "models/playlist.h"
#include "models/quiet_hours.h"
#include "services/http_service.h"
#include "utils/logger.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The fields of a record that say what the frame shows and plays.
DeviceModelChanges playbackOf(const DeviceModel &device)
{
    // Every one of the five playback members is set and nothing else, so copyWith with this result
    // replaces the whole playback state and leaves name, address and settings alone.
    DeviceModelChanges playback;
    playback.currentImage = device.currentImage();
    playback.gallery = device.gallery();
    playback.playlist = device.playlist();
    playback.playType = device.playType();
    playback.playDuration = device.playDuration();
    return playback;
}

// Differences outside playback do not count, so a settings save that lands while a command runs
// does not stop that command from being undone.
bool samePlayback(const DeviceModelChanges &a, const DeviceModelChanges &b)
{
    return a.currentImage == b.currentImage && a.gallery == b.gallery && a.playlist == b.playlist &&
           a.playType == b.playType && a.playDuration == b.playDuration;
}

} // namespace

// The client is a QObject child of the provider, which is why the raw pointer is deleted with it
// and nowhere by hand.
DeviceProvider::DeviceProvider(QObject *parent)
    : QObject(parent)
    , m_http(new HttpService(QString(), this))
{}

DeviceProvider::~DeviceProvider() = default;

void DeviceProvider::setConnectedDevice(std::optional<DeviceModel> device)
{
    m_connectedDevice = std::move(device);
    // The record has to be stored first: both isWifiConnected() and the address are read from it.
    setBaseUrl(isWifiConnected() ? u"http://"_s + m_connectedDevice->wifiIP() : QString());
    reportUnusableAddress();
    Q_EMIT changed();
}

void DeviceProvider::reportUnusableAddress()
{
    // Having no record counts as having no unusable address, which clears the remembered one. The
    // sequence A, A, no record, A is therefore reported twice: at the first A and at the last.
    const QString unusable = m_connectedDevice ? m_connectedDevice->unusableWifiIP() : QString();
    if (unusable == m_reportedUnusableAddress)
        return;
    // Remembered before the signal goes out, so a slot that leads back here with the same address
    // returns at the check above.
    m_reportedUnusableAddress = unusable;
    if (unusable.isEmpty())
        return;
    // Once per address, not on every keep-alive tick that reads it again. The frame's text is
    // shortened and its unprintable characters replaced: it is only there to be recognised, and
    // the log may reach a terminal (--verbose).
    QString shown = unusable.left(80);
    for (QChar &c : shown) {
        if (!c.isPrint())
            c = u'?';
    }
    Logger::w(u"DEVICE"_s, u"The frame reported a WiFi address that cannot be used"_s,
              u"address: \""_s + shown + u'"');
    // Listeners get the full text as reported; only the log line is cut and has characters
    // replaced.
    Q_EMIT unusableWifiAddress(unusable);
}

bool DeviceProvider::isWifiConnected() const
{
    return m_connectedDevice && !m_connectedDevice->wifiIP().isEmpty();
}

QString DeviceProvider::baseUrl() const
{
    return m_http->baseUrl();
}

void DeviceProvider::setBaseUrl(const QString &url)
{
    m_http->updateBaseUrl(url);
}

void DeviceProvider::connectDeviceFromPeripheral(const QString &peripheralId, const QString &name)
{
    // Replaces the whole record, so settings and playback of an earlier one are gone. The
    // peripheral id serves as the address, which lets isSameFrame() match it by its first, direct
    // comparison.
    m_connectedDevice = DeviceModel(name.isEmpty() ? defaultDeviceName() : name, peripheralId);
    reportUnusableAddress();
    Q_EMIT changed();
}

bool DeviceProvider::isSameFrame(const DeviceModel &record, const QString &id)
{
    if (record.address() == id)
        return true;
    // After a device-information merge the record is known by the frame's Bluetooth MAC, while
    // the link still names it by the peripheral's UUID text, which carries the same MAC in its
    // last group on platforms that expose one.
    QString mac = record.bluetoothMac();
    // For example "01:23:45:67:89:AB" becomes the 12 digits "0123456789AB" and is parsed as the
    // number 0x0123456789AB, so letter case and separators play no part in the comparison.
    mac.remove(u':');
    bool ok = false;
    const quint64 address = mac.toULongLong(&ok, 16);
    const std::optional<quint64> linked = bleMacFromPeripheralUuid(id);
    // The length check is needed besides ok: a fragment such as "AB" also parses as hexadecimal,
    // and a missing MAC must match nothing.
    return mac.size() == 12 && ok && linked && *linked == address;
}

void DeviceProvider::disconnectDevice(const QString &id)
{
    // A disconnection that names another frame is ignored, so it cannot wipe the record of the
    // frame now in use.
    if (!m_connectedDevice || !isSameFrame(*m_connectedDevice, id))
        return;
    setBaseUrl(QString());
    m_connectedDevice.reset();
    reportUnusableAddress();
    Q_EMIT changed();
}

QCoro::Task<std::optional<DeviceModel>> DeviceProvider::getDeviceInfo(QString ip)
{
    // The client stays pointed at this address even when the request fails.
    setBaseUrl(u"http://"_s + ip);
    QPointer<DeviceProvider> self(this);
    // Say the count is 4 here. A stop that starts and ends before the answer arrives raises it to
    // 6 while m_playbackCommands is back at 0, so only the comparison with this value reveals it.
    // A command begun before this line and still running leaves the count equal and is caught by
    // m_playbackCommands instead.
    const quint64 playbackEvents = m_playbackEvents;
    try {
        const DeviceModel fresh = co_await m_http->getDeviceInfo();
        if (!self)
            co_return fresh;
        // The record held now, not the one held when the request went out.
        if (m_connectedDevice) {
            QJsonObject merged = fresh.toJson().toJsonObject();
            // An address the frame reported that cannot be used does not take the record off
            // WiFi: the merge keeps the record's address and notes the unusable one.
            if (!fresh.unusableWifiIP().isEmpty())
                merged.insert(u"sta_ip"_s, fresh.unusableWifiIP());
            DeviceModel updated = m_connectedDevice->updateFromHttpResponse(merged);
            // The frame may have answered before a play, stop or clear that started or ended
            // since reached it: the record keeps what that command showed; the next read brings
            // the frame's own state.
            if (m_playbackCommands > 0 || playbackEvents != m_playbackEvents)
                updated = updated.copyWith(playbackOf(*m_connectedDevice));
            m_connectedDevice = std::move(updated);
            reportUnusableAddress();
            Q_EMIT changed();
        }
        // The caller receives what the frame answered, not the merged record, and receives it even
        // when no record is held.
        co_return fresh;
    } catch (...) {
        // Reads no member, because the provider may be gone by the time the request fails.
        co_return std::nullopt;
    }
}

QCoro::Task<> DeviceProvider::whistle(QString ip)
{
    setBaseUrl(u"http://"_s + ip);
    co_await m_http->whistle();
}

QCoro::Task<> DeviceProvider::updateSettings(DeviceModel record)
{
    json::OrderedObject settings =
        device_settings::settingsRecord(device_settings::valuesOf(record));
    QPointer<DeviceProvider> self(this);
    // A failure leaves the coroutine at this point, so the held record keeps its old values.
    co_await m_http->writeSettings(std::move(settings));
    if (!self || !m_connectedDevice)
        co_return;
    // Only these five fields are taken from the argument. Playback or address changes that reached
    // the held record during the wait survive.
    m_connectedDevice = m_connectedDevice->copyWith({.name = record.name(),
                                                     .sleepDuration = record.sleepDuration(),
                                                     .maxIdleTime = record.maxIdleTime(),
                                                     .wakeSensitivity = record.wakeSensitivity(),
                                                     .beepOn = record.beepOn()});
    Q_EMIT changed();
}

QCoro::Task<> DeviceProvider::updateSilenceMode(QString silenceBegin, QString silenceEnd,
                                                bool silenceOn)
{
    json::OrderedObject settings = quiet_hours::settingsRecord(silenceBegin, silenceEnd, silenceOn);
    QPointer<DeviceProvider> self(this);
    co_await m_http->writeSettings(std::move(settings));
    if (!self || !m_connectedDevice)
        co_return;
    // As in updateSettings(), just the fields that were sent are copied, onto the record as it is
    // after the wait.
    m_connectedDevice = m_connectedDevice->copyWith(
        {.silenceOn = silenceOn, .silenceBegin = silenceBegin, .silenceEnd = silenceEnd});
    Q_EMIT changed();
}

// Playback commands -----------------------------------------------------------------------------

std::optional<DeviceProvider::AssumedPlayback>
DeviceProvider::assumePlayback(const DeviceModelChanges &changes)
{
    // Both counters move before the check for a record, because settlePlayback() counts the end of
    // every command, including one that began without a record.
    ++m_playbackCommands;
    ++m_playbackEvents;
    if (!m_connectedDevice)
        return std::nullopt;
    AssumedPlayback assumed;
    assumed.before = playbackOf(*m_connectedDevice);
    m_connectedDevice = m_connectedDevice->copyWith(changes);
    // Read back from the record instead of taken from the changes, which may leave members unset:
    // playImage() gives no playDuration. The later comparison needs all five values.
    assumed.shown = playbackOf(*m_connectedDevice);
    Q_EMIT changed();
    return assumed;
}

void DeviceProvider::settlePlayback(const std::optional<AssumedPlayback> &assumed, bool succeeded)
{
    --m_playbackCommands;
    ++m_playbackEvents;
    // If picture A is asked for, then picture B, and A is refused, the record shows B and no
    // longer what A assumed, so B stays.
    if (succeeded || !assumed || !m_connectedDevice ||
        !samePlayback(playbackOf(*m_connectedDevice), assumed->shown))
        return;
    m_connectedDevice = m_connectedDevice->copyWith(assumed->before);
    Q_EMIT changed();
}

QCoro::Task<> DeviceProvider::runPlayback(DeviceModelChanges changes, QCoro::Task<> command)
{
    // A QCoro task runs at once up to its first wait, so the record has changed before the caller
    // gets the task back.
    const std::optional<AssumedPlayback> assumed = assumePlayback(changes);
    QPointer<DeviceProvider> self(this);
    bool succeeded = false;
    std::exception_ptr failure;
    try {
        co_await std::move(command);
        succeeded = true;
    } catch (...) {
        // The exception is kept so that success and failure both pass through the same settling
        // step before it is thrown on.
        failure = std::current_exception();
    }
    if (self)
        settlePlayback(assumed, succeeded);
    // Thrown even when the provider is gone: the caller still learns how the command ended.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DeviceProvider::clearScreen()
{
    // A cleared frame shows nothing and plays nothing.
    DeviceModelChanges cleared;
    cleared.currentImage = QString();
    cleared.gallery = QString();
    cleared.playlist = QString();
    cleared.playType = 0;
    return runPlayback(std::move(cleared), m_http->clearScreen());
}

QCoro::Task<> DeviceProvider::playImage(QString image, QString gallery)
{
    DeviceModelChanges shown;
    shown.currentImage = playlist::picturePath(gallery, image);
    shown.gallery = QString();
    shown.playlist = QString();
    shown.playType = 0;
    // The members above took copies of both names, since this call moves them away.
    return runPlayback(std::move(shown), m_http->playImage(std::move(image), std::move(gallery)));
}

QCoro::Task<> DeviceProvider::playGallery(QString gallery, qint64 duration, QString image)
{
    DeviceModelChanges shown;
    shown.currentImage = playlist::picturePath(gallery, image);
    shown.gallery = gallery;
    shown.playlist = QString();
    // The type goes with the name that is filled in: 1 with a gallery, 2 with a playlist, 0 with
    // neither.
    shown.playType = 1;
    shown.playDuration = duration;
    return runPlayback(std::move(shown),
                       m_http->playGallery(std::move(gallery), duration, std::move(image)));
}

QCoro::Task<> DeviceProvider::playPlaylist(QString playlist, QString image)
{
    DeviceModelChanges shown;
    // Taken as it is, whereas playImage() and playGallery() build the path from gallery and
    // picture.
    shown.currentImage = image;
    shown.gallery = QString();
    shown.playlist = playlist;
    shown.playType = 2;
    return runPlayback(std::move(shown),
                       m_http->playPlaylist(std::move(playlist), std::move(image)));
}

QCoro::Task<> DeviceProvider::stopPlaylist()
{
    // The picture on show stays; nothing plays any more.
    DeviceModelChanges stopped;
    // currentImage is left unset, which keeps the record's value; clearScreen() sets it to an
    // empty text to wipe it.
    stopped.gallery = QString();
    stopped.playlist = QString();
    stopped.playType = 0;
    return runPlayback(std::move(stopped), m_http->stopPlaylist());
}

// Pass-through operations. Each returns the client's task itself: the client outlives it, and
// its failure reaches the caller unchanged.

QCoro::Task<> DeviceProvider::sleep()
{
    return m_http->sleep();
}

QCoro::Task<> DeviceProvider::restore()
{
    return m_http->restore();
}

QCoro::Task<QJsonObject> DeviceProvider::uploadImageFile(QString file, QString gallery,
                                                         QPointer<Transfer> transfer)
{
    QPointer<DeviceProvider> self(this);
    // The arguments are copied, not moved, because the album name is needed again for the signal.
    QCoro::Task<QJsonObject> uploading = m_http->uploadImageFile(file, gallery, transfer);
    QJsonObject answer = co_await std::move(uploading);
    if (self)
        Q_EMIT picturesAdded(gallery);
    co_return answer;
}

QCoro::Task<QJsonObject> DeviceProvider::uploadMultipleImages(QStringList files, QString gallery,
                                                              QPointer<Transfer> transfer)
{
    QPointer<DeviceProvider> self(this);
    QCoro::Task<QJsonObject> uploading = m_http->uploadMultipleImages(files, gallery, transfer);
    // A failure is thrown here and skips the signal. A successful batch is announced once, not
    // once per picture.
    QJsonObject answer = co_await std::move(uploading);
    if (self)
        Q_EMIT picturesAdded(gallery);
    co_return answer;
}

QCoro::Task<QList<QJsonObject>> DeviceProvider::listGalleries()
{
    return m_http->listGalleries();
}

QCoro::Task<> DeviceProvider::createGallery(QString name)
{
    return m_http->createGallery(std::move(name));
}

QCoro::Task<> DeviceProvider::deleteGallery(QString name)
{
    return m_http->deleteGallery(std::move(name));
}

QCoro::Task<QList<QJsonObject>> DeviceProvider::listGalleryImages(QString galleryName, qint64 limit,
                                                                  qint64 offset)
{
    return m_http->listGalleryImages(std::move(galleryName), limit, offset);
}

// Emits neither changed() nor picturesAdded(), so a caller that shows the album has to refresh it
// after the task succeeds.
QCoro::Task<> DeviceProvider::deleteImage(QString image, QString gallery)
{
    return m_http->deleteImage(std::move(image), std::move(gallery));
}

QCoro::Task<QList<QJsonObject>> DeviceProvider::listPlaylists()
{
    return m_http->listPlaylists();
}

QCoro::Task<QJsonObject> DeviceProvider::getPlaylist(QString name)
{
    return m_http->getPlaylist(std::move(name));
}

QCoro::Task<> DeviceProvider::createPlaylist(QJsonObject playlist)
{
    return m_http->createPlaylist(std::move(playlist));
}

QCoro::Task<> DeviceProvider::updatePlaylist(QString name, QJsonObject playlist)
{
    return m_http->updatePlaylist(std::move(name), std::move(playlist));
}

// Leaves the record's playlist name as it is, even when it names the deleted list.
QCoro::Task<> DeviceProvider::deletePlaylist(QString name)
{
    return m_http->deletePlaylist(std::move(name));
}

} // namespace quillora
