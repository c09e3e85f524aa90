#pragma once

#include "ble/ble_central.h"
#include "ble/frame_gatt.h"

#include <QBluetoothUuid>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quillora::sim {

/// The BLE side of a simulated frame: what it advertises, its GATT layout, and how it answers
/// the JSON commands written to it. The REST side lives elsewhere; this side learns the frame's
/// WiFi address through setWifiAddressProvider() and is told of a reboot by announceBooted().
///
/// A SimulatedBleCentral carries its advertisements and its link. Every behaviour has a knob so
/// tests and the demo mode can make the frame misbehave.
class SimulatedBleFrame final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedBleFrame)

public:
    /// What an advertisement carries.
    enum class Advertising {
        ServiceAndManufacturer, ///< the frame service 0xFFF0 and a manufacturer entry
        ServiceOnly,            ///< only the frame service
        ManufacturerOnly,       ///< only a manufacturer entry (company identifier below)
        Nothing,                ///< neither: not recognisable as a frame
    };

    /// What happens after "connWiFi".
    enum class JoinBehaviour {
        Join,          ///< joins after the join delay when the password matches
        Never,         ///< stays "connecting" for ever
        WrongPassword, ///< gives up after the join delay as if the password were wrong
    };

    /// A network the frame can see. An empty password accepts any.
    struct Network
    {
        QString ssid{};
        int rssi{};
        QString password{};
    };

    /// What the greeting reports besides the network.
    struct Identity
    {
        QString board{};
        qint64 battery{};
        QString firmware{};
        QString screen{};
        qint64 width{};
        qint64 height{};
    };

    /// A frame known by its 48-bit address (peripheral UUID "00000000-0000-0000-0000-" + MAC).
    explicit SimulatedBleFrame(quint64 macAddress, std::optional<QString> name = QString(),
                               QObject *parent = nullptr);
    ~SimulatedBleFrame() override;

    // Identity and advertising.

    const QString &peripheralUuid() const { return m_peripheralUuid; }
    /// "AA:BB:CC:DD:EE:FF".
    QString macAddress() const;
    const std::optional<QString> &name() const { return m_name; }
    /// None advertises no local name.
    void setName(std::optional<QString> name) { m_name = std::move(name); }
    void setAdvertising(Advertising advertising) { m_advertising = advertising; }
    void setCompanyId(quint16 companyId) { m_companyId = companyId; }
    /// The RSSI moves around `base` by up to `jitter` dBm; every `unavailableEvery`-th
    /// advertisement reports 127 ("not available"); 0 never does.
    void setRssi(int base, int jitter = 0, int unavailableEvery = 0);
    /// The next advertisement, as a central would receive it.
    BleDiscovery nextAdvertisement();
    /// Switched off (or out of range): no advertisements, connections fail, a link drops.
    void setPoweredOn(bool on);
    bool isPoweredOn() const { return m_poweredOn; }

    // Greeting and WiFi.

    void setIdentity(Identity identity) { m_identity = std::move(identity); }
    const Identity &identity() const { return m_identity; }
    /// Gives the frame's REST address ("127.0.0.1:PORT"); asked whenever a greeting of a joined
    /// frame is made. Without one a joined frame reports its network but no address.
    void setWifiAddressProvider(std::function<QString()> provider);
    /// Puts the frame on a network at once (as if it had joined before).
    void setWifiJoined(const QString &ssid, int rssi = -50);
    /// Takes the frame off any network.
    void clearWifi();
    const QString &wifiSsid() const { return m_wifiSsid; }
    /// The address the greeting reports, "" when not joined.
    QString wifiAddress() const;
    const QString &connectingSsid() const { return m_connectingSsid; }

    void setVisibleNetworks(QList<Network> networks) { m_networks = std::move(networks); }
    /// How many networks one "scanWiFi" message lists; the rest follow in further messages.
    void setNetworksPerScanMessage(int count) { m_networksPerMessage = count > 0 ? count : 1; }
    void setJoinBehaviour(JoinBehaviour behaviour) { m_joinBehaviour = behaviour; }
    void setJoinDelay(std::chrono::milliseconds delay) { m_joinDelay = delay; }
    /// Delay before each answer to a command.
    void setAnswerDelay(std::chrono::milliseconds delay) { m_answerDelay = delay; }

    // GATT knobs.

    void setHasWakeService(bool has) { m_hasWakeService = has; }
    bool hasWakeService() const { return m_hasWakeService; }
    /// Without 0xFFF2 the frame service has only its notify characteristic.
    void setHasWriteCharacteristic(bool has) { m_hasWriteCharacteristic = has; }
    void setRefusesMtu(bool refuses) { m_refusesMtu = refuses; }
    /// The platform refuses every write to the frame (a refusing BlueZ); nothing arrives.
    void setRefusesWrites(bool refuses) { m_refusesWrites = refuses; }
    bool refusesWrites() const { return m_refusesWrites; }
    bool refusesMtu() const { return m_refusesMtu; }
    /// While asleep the frame ignores commands; the wake pulse wakes it. A frame that needs
    /// waking falls asleep again whenever its link drops.
    void setNeedsWake(bool needs);
    bool isAsleep() const { return m_asleep; }
    /// A silent frame accepts writes and never answers.
    void setSilent(bool silent) { m_silent = silent; }

    // Events the frame causes.

    /// The frame drops the link (out of range, crash); it stays on and advertising.
    void dropLink();
    /// Sends "System booted" now when the link is up with notifications on, else as soon as they
    /// are switched on again (the frame boots before the application reconnects).
    void announceBooted();
    /// A firmware update's end: the link drops, the frame is off for `downtime`, then it
    /// advertises again and announces its boot on the next connection.
    void reboot(std::chrono::milliseconds downtime);
    /// An unsolicited greeting.
    void sendGreeting();
    /// Sends raw bytes as one notification of 0xFFF1 (for malformed messages).
    void sendRawNotification(const QByteArray &value);

    // What the frame received.

    bool isConnected() const { return m_connected; }
    /// How many times a link to the frame came up.
    int connectionCount() const { return m_connectionCount; }
    bool notificationsEnabled() const { return m_notifying; }
    /// The writes to 0xFFF2, as bytes, the last `maxRecordedWrites` of them (a demo runs for
    /// days).
    const QList<QByteArray> &commandWrites() const { return m_commandWrites; }
    static constexpr qsizetype maxRecordedWrites = 1000;
    /// The writes to 0xF001, the last `maxRecordedWrites` of them.
    const QList<QByteArray> &wakeWrites() const { return m_wakeWrites; }
    int wakePulses() const { return m_wakePulses; }

    // The central's side of the link (SimulatedBleCentral).

    /// One characteristic of the layout; a frame never shows two with the same UUID.
    struct GattService
    {
        QBluetoothUuid uuid{};
        QList<QBluetoothUuid> characteristics{};
    };
    QList<GattService> gattLayout() const;
    bool canNotify(const QBluetoothUuid &characteristic) const;
    void linkUp();
    void linkDown();
    void setNotifying(bool on);
    void receiveWrite(const QBluetoothUuid &characteristic, const QByteArray &value);

Q_SIGNALS:
    /// A notification leaves the frame (the central forwards it while the link is up).
    void notificationSent(const QBluetoothUuid &characteristic, const QByteArray &value);
    /// The frame ended the link by itself.
    void linkDropped();
    /// A complete command arrived (after the wake check). Carries credentials: for tests only.
    void commandReceived(const QJsonObject &command);
    void woken();
    /// The frame has joined `ssid`; the composed frame can reflect it on its REST side.
    void wifiJoined(const QString &ssid);
    void wifiJoinFailed(const QString &ssid);

private:
    void handleCommand(const QByteArray &line);
    void answerLater(std::function<void()> answer);
    void notifyJson(const QByteArray &json);
    void sendWifiScan();
    void startJoin(const QString &ssid, const QString &password);
    QByteArray greeting() const;

    QString m_peripheralUuid;
    quint64 m_mac = 0;
    std::optional<QString> m_name;
    Advertising m_advertising = Advertising::ServiceAndManufacturer;
    quint16 m_companyId = frame_gatt::companyIdPrimary;
    int m_rssiBase = -60;
    int m_rssiJitter = 0;
    int m_unavailableEvery = 0;
    int m_advertisementCount = 0;
    QRandomGenerator m_random;
    bool m_poweredOn = true;

    Identity m_identity;
    std::function<QString()> m_wifiAddressProvider;
    QString m_wifiSsid;
    int m_wifiRssi = -50;
    QString m_connectingSsid;
    QList<Network> m_networks;
    int m_networksPerMessage = 2;
    JoinBehaviour m_joinBehaviour = JoinBehaviour::Join;
    std::chrono::milliseconds m_joinDelay{300};
    std::chrono::milliseconds m_answerDelay{5};
    quint64 m_joinGeneration = 0;

    bool m_hasWakeService = true;
    bool m_hasWriteCharacteristic = true;
    bool m_refusesMtu = false;
    bool m_refusesWrites = false;
    int m_connectionCount = 0;
    bool m_needsWake = false;
    bool m_asleep = false;
    bool m_silent = false;
    bool m_bootPending = false;

    bool m_connected = false;
    bool m_notifying = false;
    QByteArray m_pending; // command bytes until "\r\n"
    QList<QByteArray> m_commandWrites;
    QList<QByteArray> m_wakeWrites;
    bool m_wakeHigh = false;
    int m_wakePulses = 0;
};

} // namespace quillora::sim
