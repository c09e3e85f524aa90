#pragma once

#include "ble/ble_central.h"
#include "ble/ble_write_watch.h"
#include "ble/frame_gatt.h"
#include "models/device_connection_info.h"
#include "models/scan_result_item.h"
#include "models/wifi_network.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class BleLogService;
class ProviderRegistry;

/// The application-wide BLE link: scans for frames, connects to one and sets up its GATT
/// characteristics, wakes it, reconnects after an unexpected drop, and speaks the frame's JSON
/// command protocol. Greetings are merged into DeviceProvider's record. Announces every change
/// with changed().
class BluetoothProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluetoothProvider)

public:
    /// Seconds a scan counts down before it stops by itself (on the tick after the last).
    static constexpr int scanDurationTicks = 10;
    static constexpr std::chrono::seconds scanTick{1};
    /// An advertised RSSI of 127 means "not available"; -100 stands in when nothing is known.
    static constexpr int rssiUnavailable = 127;
    static constexpr int rssiUnknown = -100;
    /// Automatic reconnection after an unexpected disconnection.
    static constexpr int maxReconnectAttempts = 3;
    static constexpr std::chrono::seconds reconnectDelay{5};
    /// Pauses after connecting and after waking, and the gap inside the wake pulse.
    static constexpr std::chrono::milliseconds settlePause{100};
    static constexpr std::chrono::milliseconds wakePulseGap{1};
    /// Delay before device information is re-read after a reconnection.
    static constexpr std::chrono::seconds deviceInfoRefreshDelay{1};
    /// The largest command the frame accepts, "\r\n" included, in bytes.
    static constexpr int maxCommandBytes = frame_gatt::requestedMtu;

    /// `context` reaches DeviceProvider. Without a central, the platform's is made.
    explicit BluetoothProvider(ProviderRegistry &context,
                               std::unique_ptr<BleCentral> central = nullptr,
                               QObject *parent = nullptr);
    ~BluetoothProvider() override;

    BleCentral &centralManager() const { return *m_centralManager; }

    bool isScanning() const { return m_isScanning; }
    int scanCountdown() const { return m_scanCountdown; }
    /// Found frames, sorted by name.
    const QList<ScanResultItem> &scanResults() const { return m_scanResults; }

    const std::optional<DeviceConnectionInfo> &currentDevice() const { return m_currentDevice; }
    bool isConnected() const { return m_isConnected; }
    bool isReconnecting() const { return m_isReconnecting; }
    bool isManualDisconnect() const { return m_isManualDisconnect; }
    bool isOtaInProgress() const { return m_isOtaInProgress; }
    int reconnectAttempts() const { return m_reconnectAttempts; }

    /// The frame's WiFi scan: strongest first, one entry per SSID.
    const QList<WiFiNetwork> &wifiNetworks() const { return m_wifiNetworks; }
    bool isWifiScanning() const { return m_isWifiScanning; }

    /// Run when a greeting shows that the frame has no network. The device screen sets it while
    /// shown and clears it (with an empty function) when it closes.
    void setOnWifiConfigNeeded(std::function<void()> callback);
    const std::function<void()> &onWifiConfigNeeded() const { return m_onWifiConfigNeeded; }

    // Scanning.

    /// Completes once discovery runs; throws "Scan failed: …" when it cannot start.
    QCoro::Task<> startScan();
    /// Never throws.
    QCoro::Task<> stopScan();
    /// Forgets the current frame (disconnecting it) and stops scanning. Never throws.
    QCoro::Task<> disconnectAllDevices();
    /// Releases subscriptions, timers and listeners. Does not disconnect.
    void dispose();

    // Connection.

    /// Connects, asks for a larger MTU, finds the characteristics and switches notifications on.
    QCoro::Task<> connectToPeripheral(BlePeripheral peripheral);
    // The platform may refuse a write without response a little after it was handed over. With
    // a `watch`, the wake pulse and the commands return once their writes are handed over, and a
    // refusal comes to the watch, whose waits run meanwhile: the caller's pauses keep their
    // length. Without one, they wait for the platform's verdict themselves.

    /// The two-byte wake pulse on 0xF001.
    QCoro::Task<> sendWake(BleWriteWatch *watch = nullptr);
    /// Returns at once when connected; otherwise reconnects to DeviceProvider's frame, wakes it
    /// and asks for its greeting.
    QCoro::Task<> ensureConnected(BleWriteWatch *watch = nullptr);
    /// Drops the link at the application's request; the frame is then forgotten. Never throws.
    QCoro::Task<> manualDisconnect();
    /// While set, a disconnection (the frame reboots into new firmware) does not reconnect.
    void setOtaInProgress(bool inProgress);

    // Commands.

    /// {"cmd":"getInfo"}; the greeting arrives later as a notification.
    QCoro::Task<> getGreetInfo(BleWriteWatch *watch = nullptr);
    /// Reads the device information again after the frame said it booted.
    QCoro::Task<> rereadAfterBoot();
    /// Clears the network list and asks the frame for a WiFi scan.
    QCoro::Task<> scanWiFi();
    void clearWiFiNetworks();
    /// Gives the frame WiFi credentials, unchanged. The password never reaches a log.
    QCoro::Task<> connectWiFi(QString ssid, QString password);

Q_SIGNALS:
    void changed();

private:
    void initListeners();
    void handleDiscovered(const BleDiscovery &event);
    void handleConnectionStateChanged(const BlePeripheral &peripheral, BleConnectionState state);
    void handleNotificationData(const QString &uuid, const QByteArray &bytes);
    void handleWiFiScanResult(const QJsonObject &message);

    QCoro::Task<> cleanupCurrentDevice();
    QCoro::Task<DeviceConnectionInfo> discoverServicesAndCharacteristics(BlePeripheral peripheral,
                                                                         DeviceConnectionInfo info);
    void startAutoReconnect(const BlePeripheral &peripheral);
    QCoro::Task<> reconnectAttempt(BlePeripheral peripheral);
    /// The wake pulse, a pause, then the greeting; refusals come to `watch`.
    QCoro::Task<> wakeAndGreet(BleWriteWatch &watch);
    struct PendingConnection;
    /// Who asked for a connection: the user choosing a frame, or the link itself keeping its
    /// frame (a reconnection, ensureConnected) — which leaving the frame abandons.
    enum class Origin { User, Link };
    /// One attempt per frame at a time: a caller that comes while one runs takes its outcome.
    QCoro::Task<> connectSerialised(BlePeripheral peripheral, Origin origin);
    /// One connection attempt.
    QCoro::Task<> connectOnce(BlePeripheral peripheral, std::shared_ptr<PendingConnection> attempt);
    /// Throws "Connection cancelled" once the attempt has been abandoned.
    static void throwIfAbandoned(const PendingConnection &attempt);
    /// Cancels any reconnection and drops the link to the current frame, whose failure to
    /// confirm is ignored. When the user leaves the frame (`leaving`), attempts that are
    /// connecting are abandoned too. True when a frame was forgotten and the holder still exists.
    QCoro::Task<bool> forgetCurrentDevice(bool leaving);

    /// One command: members written in order as JSON strings. A member named "pwd" is masked in
    /// the log.
    QCoro::Task<> sendJsonData(QList<std::pair<QString, QString>> members,
                               BleWriteWatch *watch = nullptr);
    /// Runs `report` once the write's verdict has come (at once when it has), keeping the check
    /// alive until then.
    void reportVerdict(const std::shared_ptr<BleWriteCheck> &check, std::function<void()> report);
    /// Gives the checks to `watch`; without one, waits for their verdicts.
    QCoro::Task<> awaitVerdicts(QList<std::shared_ptr<BleWriteCheck>> checks,
                                BleWriteWatch::Failure failure, BleWriteWatch *watch);

    ProviderRegistry &m_context;
    std::unique_ptr<BleCentral> m_centralManager;
    BleLogService &m_logService;

    std::optional<DeviceConnectionInfo> m_currentDevice;
    QList<ScanResultItem> m_scanResults;
    QMetaObject::Connection m_discoveredSubscription;
    QMetaObject::Connection m_connectionStateSubscription;
    QMetaObject::Connection m_notificationSubscription;
    bool m_isScanning = false;
    int m_scanCountdown = scanDurationTicks;
    QTimer m_scanTimer;
    bool m_isConnected = false;
    bool m_isReconnecting = false;
    bool m_isManualDisconnect = false;
    bool m_isOtaInProgress = false;
    QTimer m_reconnectTimer;
    BlePeripheral m_reconnectPeripheral;
    int m_reconnectAttempts = 0;
    /// Counts the times the user left a frame.
    quint64 m_linkGeneration = 0;
    /// Attempts under way, by peripheral UUID text; a second caller waits for the first.
    QHash<QString, std::shared_ptr<PendingConnection>> m_connecting;
    /// The peripheral whose connected event made a fresh record in the device holder, until
    /// its set-up completes; a failed set-up takes the record away again.
    QString m_recordMadeFor;
    /// Checks of writes whose verdict has not come yet.
    QList<std::shared_ptr<BleWriteCheck>> m_openChecks;
    std::function<void()> m_onWifiConfigNeeded;
    QList<WiFiNetwork> m_wifiNetworks;
    bool m_isWifiScanning = false;
    /// The read after a boot notice: none, one under way, or one under way and another asked
    /// for meanwhile.
    enum class BootRead { Idle, Running, Again };
    BootRead m_bootRead = BootRead::Idle;
};

} // namespace quillora
