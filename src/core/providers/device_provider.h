#pragma once

#include "models/device_model.h"
#include "services/transfer.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

class HttpService;

/// The frame the user is working with: its record, the HTTP client pointed at its WiFi address,
/// and the frame's REST operations for the screens. Announces every change with changed().
class DeviceProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceProvider)

public:
    /// The name of a frame that advertises none.
    static QString defaultDeviceName() { return QStringLiteral("Quillora Panora"); }

    explicit DeviceProvider(QObject *parent = nullptr);
    ~DeviceProvider() override;

    const std::optional<DeviceModel> &connectedDevice() const { return m_connectedDevice; }
    /// Stores the record (or none) and points the HTTP client at its WiFi address ("" when it
    /// has none). Always announces.
    void setConnectedDevice(std::optional<DeviceModel> device);

    /// A record is held and it has a WiFi address.
    bool isWifiConnected() const;

    /// The HTTP client's base URL: "" or "http://" + the frame's address.
    QString baseUrl() const;

    /// A fresh record for a frame that has just connected over BLE; the base URL is untouched.
    void connectDeviceFromPeripheral(const QString &peripheralId, const QString &name);
    /// Forgets the frame when `id` names the held record: its address, or the peripheral UUID
    /// text of its Bluetooth MAC.
    void disconnectDevice(const QString &id);
    /// Whether `id` (an address or a peripheral UUID text) names the frame of `record`.
    static bool isSameFrame(const DeviceModel &record, const QString &id);

    /// Reads the device information from `ip` and merges it into the record held when the
    /// answer arrives. Never throws: a failure gives no record and leaves the held one as it was.
    QCoro::Task<std::optional<DeviceModel>> getDeviceInfo(QString ip);
    /// Points the client at `ip` and asks the frame whether it is there; throws on failure.
    QCoro::Task<> whistle(QString ip);
    /// Sends the record's name, idle time, wake sensitivity, sleep duration and beep setting;
    /// after success the held record takes them over.
    QCoro::Task<> updateSettings(DeviceModel record);
    /// Sends the quiet hours; after success the held record takes them over.
    QCoro::Task<> updateSilenceMode(QString silenceBegin, QString silenceEnd, bool silenceOn);

    // Pass-through operations: the HTTP client's operation of the same name, its result and its
    // failure; none of them changes the base URL. Those that change what the frame shows or plays
    // (clearScreen, playImage, playGallery, playPlaylist, stopPlaylist) show it in the record at
    // once, before the frame answers, and put the record back as it was when the frame refuses
    // (unless something newer has replaced it meanwhile). Device information read while such a
    // command runs, or asked for before it ended, does not bring the old playback back. An
    // upload that succeeds is announced (picturesAdded).
    QCoro::Task<> sleep();
    QCoro::Task<> clearScreen();
    QCoro::Task<> restore();
    QCoro::Task<QJsonObject> uploadImageFile(QString file, QString gallery,
                                             QPointer<Transfer> transfer = {});
    QCoro::Task<QJsonObject> uploadMultipleImages(QStringList files, QString gallery,
                                                  QPointer<Transfer> transfer = {});
    QCoro::Task<QList<QJsonObject>> listGalleries();
    QCoro::Task<> createGallery(QString name);
    QCoro::Task<> deleteGallery(QString name);
    QCoro::Task<QList<QJsonObject>> listGalleryImages(QString galleryName, qint64 limit,
                                                      qint64 offset = 0);
    QCoro::Task<> deleteImage(QString image, QString gallery);
    QCoro::Task<> playImage(QString image, QString gallery);
    QCoro::Task<> playGallery(QString gallery, qint64 duration, QString image);
    QCoro::Task<QList<QJsonObject>> listPlaylists();
    QCoro::Task<QJsonObject> getPlaylist(QString name);
    QCoro::Task<> createPlaylist(QJsonObject playlist);
    QCoro::Task<> updatePlaylist(QString name, QJsonObject playlist);
    QCoro::Task<> deletePlaylist(QString name);
    QCoro::Task<> playPlaylist(QString playlist, QString image);
    QCoro::Task<> stopPlaylist();

Q_SIGNALS:
    void changed();
    /// The frame took pictures into `album` (a send or an upload succeeded): whoever shows the
    /// album reads it again.
    void picturesAdded(const QString &album);
    /// The frame reported a WiFi address that cannot be used (`reported`, white space trimmed):
    /// the record keeps the address it had. Once per address in a row; logged as well.
    void unusableWifiAddress(const QString &reported);

private:
    /// A playback command's change of the record: what it held and what it shows until the
    /// frame has answered (none without a record).
    struct AssumedPlayback
    {
        DeviceModelChanges before{};
        DeviceModelChanges shown{};
    };
    /// Shows `changes` (playback fields only) in the held record at once, for a command that
    /// starts now.
    std::optional<AssumedPlayback> assumePlayback(const DeviceModelChanges &changes);
    /// The command of `assumed` has ended; a refused one puts the record's playback back when
    /// the record still shows what the command assumed.
    void settlePlayback(const std::optional<AssumedPlayback> &assumed, bool succeeded);
    /// Runs a playback command of the HTTP client with its change of the record.
    QCoro::Task<> runPlayback(DeviceModelChanges changes, QCoro::Task<> command);

    void setBaseUrl(const QString &url);
    /// Logs and announces the record's unusable address when it is a new one.
    void reportUnusableAddress();

    std::optional<DeviceModel> m_connectedDevice;
    /// The unusable address announced last, so a keep-alive that reads it again stays quiet.
    QString m_reportedUnusableAddress;
    HttpService *m_http;
    /// Playback commands that have not ended yet.
    int m_playbackCommands = 0;
    /// Counts starts and ends of playback commands: a device-information answer to a request
    /// made before the latest of them keeps the record's playback.
    quint64 m_playbackEvents = 0;
};

} // namespace quillora
