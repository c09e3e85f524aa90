#pragma once

#include "models/update_info.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quillora {

class BleWriteWatch;
class BluetoothProvider;
class DeviceModel;
class DeviceProvider;

/// One connected frame while its device screen is open, without the screen: brings the frame up
/// once the link is made (wake, greeting, WiFi address, first reads), keeps it alive every three
/// seconds, wakes it, updates its firmware, offers its logging, and lets it go. It also knows
/// which newer desktop and firmware versions are published. The screen shows what it does and
/// reacts to its signals; every wait here is safe against the session going away. The command-line
/// tool brings a frame up through the same steps (wake, settle, greeting poll) and timings.
class DeviceSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceSession)

public:
    /// The pause after the wake pulse before the frame is spoken to.
    static constexpr std::chrono::milliseconds wakeSettle{100};
    /// The greeting poll: the record is looked at this often, and the greeting asked for again
    /// on every second look.
    static constexpr std::chrono::milliseconds pollInterval{500};
    /// Looks of the greeting poll when the frame is brought up.
    static constexpr int maxPolls = 10;
    static constexpr std::chrono::seconds keepAliveInterval{3};
    /// How long "Wake" waits before it confirms.
    static constexpr std::chrono::milliseconds wakeConfirmDelay{1500};
    /// How long after a firmware upload the BLE holder still treats a drop as the update's.
    static constexpr std::chrono::seconds otaFlagHold{10};
    static constexpr auto logPromptDismissedKey = QLatin1StringView("log_prompt_dismissed");

    DeviceSession(BluetoothProvider &bluetooth, DeviceProvider &devices, QString remoteId,
                  QObject *parent = nullptr);
    /// The closing step: the keep-alive stops, pending picture loads are dropped, the link is
    /// let go and the device holder forgets the frame.
    ~DeviceSession() override;

    const QString &remoteId() const { return m_remoteId; }
    bool isKeepAliveRunning() const { return m_keepAlive.isActive(); }

    /// Wakes the frame, asks for its greeting and waits (ten polls of 500 ms, asking again on
    /// every second) for its WiFi address. A frame on WiFi has its device information read and
    /// `wifiReady` emitted; then the keep-alive starts. Throws what fails; the keep-alive then
    /// stays off.
    QCoro::Task<> bringUp();
    /// The frame's side of leaving: a frame on WiFi is put to sleep (not while its firmware is
    /// being updated: it restarts by itself), the keep-alive stops, the link is dropped and the
    /// device holder forgets the frame. A frame that cannot be put to sleep is still let go.
    QCoro::Task<> leave();
    /// "Wake": makes sure the link is up, sends the wake pulse and gives the frame time to come
    /// to. Throws what fails.
    QCoro::Task<> wake();
    /// The first step of a bring-up: the wake pulse, then the pause before the frame listens.
    /// Throws what fails.
    /// A refusal of the pulse fails the pause it comes in; `writes` keeps watching afterwards.
    QCoro::Task<> wakeAndSettle(BleWriteWatch &writes);

    /// What the greeting poll does when asking for the greeting fails.
    enum class AskFailures {
        Throw, ///< the poll ends with the failure (a bring-up)
        Retry  ///< asked again on the next turn: a reconnection may bring the link back
    };
    /// Asks for the frame's greeting, then looks at the device record every `pollInterval`,
    /// asking again on every second look, until `answered` is true of the record or `polls`
    /// looks are done (or the session has gone). Whether the record answered.
    /// The greeting requests join `writes`.
    QCoro::Task<bool> awaitGreeting(BleWriteWatch &writes,
                                    std::function<bool(const DeviceModel &)> answered,
                                    int polls = maxPolls,
                                    AskFailures failures = AskFailures::Throw);
    /// Sends WiFi credentials over the link, as typed. A frame that later comes back without any
    /// network after this is reported by `joinFailed`.
    QCoro::Task<> connectWiFi(QString ssid, QString password);

    /// Whether to offer switching the frame's logging on: not dismissed for good, and the
    /// frame's logging is off. Any failure answers false.
    QCoro::Task<bool> shouldOfferLogging(QString ip);
    /// Switches the frame's logging on for seven days; false when the frame refused or failed.
    QCoro::Task<bool> enableLogging(QString ip);
    /// "Don't remind me": the offer is never made again.
    static void dismissLoggingOffer();

    /// Sends a firmware file to the frame at `ip`; while it runs, and for ten seconds after,
    /// the BLE holder treats the frame's restart as the update's. Throws a user-message error:
    /// the file cannot be read, the upload failed, or "Device returned failure".
    QCoro::Task<> updateFirmware(QString ip, QString path);

    /// Asks which desktop and firmware versions are published (both at once); `changed` once
    /// known. Failures leave none.
    QCoro::Task<> checkForUpdates(std::optional<QString> updateServiceHost);
    const std::optional<UpdateInfo> &desktopUpdate() const { return m_desktopUpdate; }
    const std::optional<UpdateInfo> &firmwareUpdate() const { return m_firmwareUpdate; }
    /// A newer desktop application than `appVersion` is published.
    bool hasAppUpdate(const QString &appVersion) const;
    /// A newer firmware than the connected frame's is published.
    bool hasFirmwareUpdate() const;

Q_SIGNALS:
    /// The frame came up on WiFi at `ip`, when it was brought up or, for a frame given WiFi
    /// meanwhile, once it joined: the lists load now. Once per session.
    void wifiReady(const QString &ip);
    /// A greeting says the frame has no network: the screen offers the WiFi setup.
    void wifiConfigNeeded();
    /// The frame came back without a network after it was given credentials for `ssid`: most
    /// likely a wrong password.
    void joinFailed(const QString &ssid);
    /// The frame reported a WiFi address that cannot be used; the record keeps the one it had
    /// (none before the frame first reported a usable one).
    void wifiAddressUnusable();
    /// The published versions became known.
    void changed();

private:
    QCoro::Task<> keepAliveTick();
    void onWifiConfigNeeded();
    void onDeviceChanged();

    QPointer<BluetoothProvider> m_bluetooth;
    QPointer<DeviceProvider> m_devices;
    QString m_remoteId;
    QTimer m_keepAlive;
    /// The network the frame was last told to join, until a greeting shows the outcome.
    QString m_joining;
    bool m_broughtUp = false;
    bool m_wifiAnnounced = false;
    std::optional<UpdateInfo> m_desktopUpdate;
    std::optional<UpdateInfo> m_firmwareUpdate;
};

} // namespace quillora
