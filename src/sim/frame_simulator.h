#pragma once

#include "sim/sim_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace quillora::sim {

/// A picture file stored in an album of the simulated frame.
struct StoredPicture
{
    QString name{};
    QByteArray bytes{};
};

/// The fixed identity and hardware of a simulated frame.
struct FrameIdentity
{
    QString name = QStringLiteral("Quillora Panora"); ///< the name a restore goes back to
    QString btMac = QStringLiteral("A4:C1:38:5E:2F:01");
    QString serialNumber = QStringLiteral("QP73-0001");
    QString deviceType = QStringLiteral("Panora 7.3");
    QString boardModel = QStringLiteral("QB-S3");
    QString screenModel = QStringLiteral("EC073-6C");
    QString version = QStringLiteral("1.2.3");
    int width = 800;
    int height = 480;
    qint64 totalSize = 3'900'000'000;
};

/// A whole simulated frame, REST side: identity, panel, battery, WiFi state, albums with real
/// picture files, playlists, play state, settings and quiet hours, log files and their
/// configuration, firmware upload, sleep and erase. It serves the frame's REST API on
/// 127.0.0.1 with an ephemeral port and is strict about what it receives: a request with wrong
/// field names, file names, content types, query order or encoding, or JSON member order or
/// types is answered 400 and listed in protocolErrors(). Faults can be set per path.
///
/// Rules of its own where a real frame decides: "/show" answers 500 while the panel is still
/// refreshing from the previous "/show" (refreshTime(), 0 by default) or while forced busy;
/// "/stop" answers 500 when nothing plays; "/restore" answers 500 below 10 % battery; a name
/// longer than 32 bytes is refused with 400. While asleep or off WiFi every request is met by a
/// closed connection.
class FrameSimulator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameSimulator)

public:
    static constexpr int maxNameBytes = 32;
    static constexpr int lowBatteryPercent = 10;

    explicit FrameSimulator(QObject *parent = nullptr);
    explicit FrameSimulator(FrameIdentity identity, QObject *parent = nullptr);
    ~FrameSimulator() override;

    /// Starts serving; false when no port could be had.
    bool start();
    quint16 port() const;
    /// "127.0.0.1:PORT": the frame's WiFi address as its greeting ("sip") and "sta_ip" give it.
    QString address() const;
    /// "http://127.0.0.1:PORT".
    QString baseUrl() const;

    // Identity and panel
    const FrameIdentity &identity() const { return m_identity; }
    QString name() const { return m_settings.name; } ///< the current name (settings change it)
    QString btMac() const { return m_identity.btMac; }
    QString version() const { return m_version; }
    void setVersion(const QString &version);
    /// The version the frame reports after a firmware upload; empty keeps the old one.
    void setVersionAfterUpdate(const QString &version) { m_versionAfterUpdate = version; }
    int width() const { return m_identity.width; }
    int height() const { return m_identity.height; }
    int battery() const { return m_battery; }
    void setBattery(int percent);
    qint64 freeSize() const;

    // WiFi
    bool isWifiJoined() const { return m_wifiJoined; }
    QString wifiSsid() const { return m_wifiSsid; }
    int rssi() const { return m_rssi; }
    void setRssi(int dbm) { m_rssi = dbm; }
    /// Joins (or leaves) the network; the REST API answers only while joined and awake.
    void joinWifi(const QString &ssid);
    void leaveWifi();

    // Sleep
    bool isAsleep() const { return m_asleep; }
    void wake();

    // Settings and quiet hours
    bool beepOn() const { return m_settings.beepOn; }
    qint64 maxIdle() const { return m_settings.maxIdle; }
    qint64 wakeSensitivity() const { return m_settings.wakeSensitivity; }
    qint64 sleepDuration() const { return m_settings.sleepDuration; }
    bool silenceOn() const { return m_settings.silenceOn; }
    QString silenceBegin() const { return m_settings.silenceBegin; }
    QString silenceEnd() const { return m_settings.silenceEnd; }
    /// Whether "/deviceInfo" carries "beep_on" and the quiet-hour keys (older firmware did not).
    void setReportsOptionalSettings(bool reports) { m_reportsOptionalSettings = reports; }
    /// "sta_ip" carries this text instead of address() (firmware that pads it, reports a bare
    /// IPv6 address or something unusable); none: address().
    void setReportedAddress(std::optional<QString> text) { m_reportedAddress = std::move(text); }

    // Albums and pictures
    QStringList albumNames() const;
    QList<StoredPicture> pictures(const QString &album) const;
    bool hasPicture(const QString &album, const QString &file) const;
    void addAlbum(const QString &name);
    /// Stores a picture (replacing one of the same name); makes the album when needed.
    void addPicture(const QString &album, const QString &file, const QByteArray &bytes);
    /// `count` generated JPEG pictures named "sample_NN.jpg" (every third "_L", landscape).
    void addSamplePictures(const QString &album, int count);

    // Playlists, as stored (members as received)
    QList<QJsonObject> playlists() const;
    void addPlaylist(const QJsonObject &playlist);

    // Play state
    qint64 playType() const { return m_play.type; }
    QString currentImage() const { return m_play.image; }
    QString playingGallery() const { return m_play.gallery; }
    QString playingPlaylist() const { return m_play.playlist; }
    qint64 playDuration() const { return m_play.duration; }
    /// How long the panel stays busy after a "/show"; another "/show" then answers 500.
    void setRefreshTime(std::chrono::milliseconds time) { m_refreshTime = time; }
    /// Puts a stored picture on the panel, as a "/show" of it would.
    void showPicture(const QString &album, const QString &file);
    /// Forces "/show" to answer 500 ("playing") until cleared.
    void setBusy(bool busy) { m_forcedBusy = busy; }

    // Log files
    void addLogFile(const QString &name, const QByteArray &content);
    QStringList logFileNames() const;
    bool logOn() const { return m_logOn; }
    qint64 logKeepDays() const { return m_logKeepDays; }
    void setLogConfig(bool logOn, qint64 keepDays);

    // Firmware
    QByteArray lastFirmware() const { return m_lastFirmware; }

    // Faults and what was received
    /// `path` is the decoded request path, e.g. "/show" or "/gallerys/default/a.jpg".
    void setFault(const QString &path, Fault fault);
    void clearFaults();
    const QList<ReceivedRequest> &requests() const;
    /// The last request to `path` (decoded), or an empty one.
    ReceivedRequest lastRequest(const QString &path) const;
    void clearRequests();
    /// Every request refused for its wire format, with the reason.
    const QStringList &protocolErrors() const { return m_protocolErrors; }

Q_SIGNALS:
    /// A firmware file was received and accepted; the frame restarts with it.
    void firmwareUploaded(const QByteArray &firmware);
    /// "/sleep" was answered; the frame is now asleep.
    void wentToSleep();
    /// "/restore" was answered; everything was erased.
    void restored();
    /// Any state the frame reports changed (settings, albums, play state, WiFi…).
    void changed();

private:
    struct Settings
    {
        QString name{};
        qint64 maxIdle = 180;
        qint64 wakeSensitivity = 2;
        qint64 sleepDuration = 3600;
        bool beepOn = true;
        bool silenceOn = false;
        QString silenceBegin = QStringLiteral("22:00");
        QString silenceEnd = QStringLiteral("07:00");
    };
    struct Album
    {
        QString name{};
        QList<StoredPicture> pictures{};
    };
    struct PlayState
    {
        qint64 type = 0;
        QString image{};
        QString gallery{};
        QString playlist{};
        qint64 duration = 0;
    };
    struct LogFile
    {
        QString name{};
        QByteArray content{};
    };

    HttpAnswer handle(const ReceivedRequest &request);
    HttpAnswer route(const ReceivedRequest &request);

    HttpAnswer deviceInfo() const;
    HttpAnswer writeSettings(const ReceivedRequest &request);
    HttpAnswer restore();
    HttpAnswer firmwareUpdate(const ReceivedRequest &request);
    HttpAnswer upload(const ReceivedRequest &request);
    HttpAnswer uploadMulti(const ReceivedRequest &request);
    HttpAnswer galleryList() const;
    HttpAnswer galleryImages(const ReceivedRequest &request) const;
    HttpAnswer createGallery(const ReceivedRequest &request);
    HttpAnswer deleteGallery(const ReceivedRequest &request);
    HttpAnswer deleteImage(const ReceivedRequest &request);
    HttpAnswer show(const ReceivedRequest &request);
    HttpAnswer stop();
    HttpAnswer playlistList() const;
    HttpAnswer getPlaylist(const ReceivedRequest &request) const;
    HttpAnswer putPlaylist(const ReceivedRequest &request);
    HttpAnswer deletePlaylist(const ReceivedRequest &request);
    HttpAnswer logList() const;
    HttpAnswer logConfig() const;
    HttpAnswer putLogConfig(const ReceivedRequest &request);
    HttpAnswer logContent(const QString &name) const;
    HttpAnswer picture(const QString &album, const QString &file) const;

    Album *findAlbum(const QString &name);
    const Album *findAlbum(const QString &name) const;
    qsizetype findPlaylist(const QString &name) const;
    void storePicture(const QString &album, const QString &file, const QByteArray &bytes);
    void updateReachability();
    void resetSettings();

    FrameIdentity m_identity;
    std::unique_ptr<SimHttpServer> m_server;
    QString m_version;
    QString m_versionAfterUpdate;
    int m_battery = 87;
    int m_rssi = -52;
    bool m_wifiJoined = true;
    QString m_wifiSsid = QStringLiteral("Home Network");
    bool m_asleep = false;
    bool m_reportsOptionalSettings = true;
    std::optional<QString> m_reportedAddress;
    Settings m_settings;
    QList<Album> m_albums;
    QList<QJsonObject> m_playlists;
    PlayState m_play;
    std::chrono::milliseconds m_refreshTime{0};
    qint64 m_busyUntilMs = 0;
    bool m_forcedBusy = false;
    QList<LogFile> m_logFiles;
    bool m_logOn = false;
    qint64 m_logKeepDays = 7;
    QByteArray m_lastFirmware;
    QStringList m_protocolErrors;
};

} // namespace quillora::sim
