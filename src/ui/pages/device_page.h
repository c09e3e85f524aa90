#pragma once

#include "app/app_context.h"
#include "app/navigator.h"
#include "models/update_info.h"
#include "widgets/actions_panel.h"

#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quillora {

class BluetoothProvider;
class DeviceCard;
class DeviceModel;
class DeviceProvider;
class FirmwareUpdateDialog;
class WifiPasswordDialog;

/// The main screen of one connected frame: brings it up (wake, greeting, WiFi address, first
/// reads), keeps it alive every three seconds, shows its card, and hosts the actions panel and
/// the playlists and albums sections. Leaving puts the frame to sleep and drops the link.
class DevicePage final : public QWidget, public PopGuard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DevicePage)

public:
    /// Above this window width the screen uses two columns.
    static constexpr int wideLayoutMinWidth = 751;
    static constexpr std::chrono::milliseconds wakeSettle{100};
    static constexpr std::chrono::milliseconds pollInterval{500};
    static constexpr int maxPolls = 10;
    static constexpr std::chrono::seconds keepAliveInterval{3};
    static constexpr auto logPromptDismissedKey = QLatin1StringView("log_prompt_dismissed");
    /// How long "Wake" waits before it confirms.
    static constexpr std::chrono::milliseconds wakeConfirmDelay{1500};
    /// How long after a firmware upload the BLE holder still treats a drop as the update's.
    static constexpr std::chrono::seconds otaFlagHold{10};
    /// The routes the actions open, when the application has them.
    static constexpr auto sendImageRoute = QLatin1StringView("/send_image");
    static constexpr auto settingsRoute = QLatin1StringView("/settings");
    static constexpr auto deviceLogsRoute = QLatin1StringView("/device_logs");

    DevicePage(AppContext &context, QString remoteId, QWidget *parent = nullptr);
    ~DevicePage() override;

    const QString &remoteId() const { return m_remoteId; }
    bool isWideLayout() const { return m_wide; }
    bool isWifiDialogShown() const { return m_isWifiDialogShown; }
    bool isKeepAliveRunning() const { return m_whistleTimer.isActive(); }
    DeviceCard *deviceCard() const { return m_card; }
    ActionsPanel *actionsPanel() const { return m_actions; }

    /// "version 1.2.3 build007", or "" while unknown.
    const QString &versionLine() const { return m_versionLine; }
    /// A newer desktop application is published.
    bool hasAppUpdate() const;
    /// A newer firmware than the frame's is published.
    bool hasFirmwareUpdate() const;

    /// Quiet hours are stored in UTC as "HH:mm" and edited in local time, with today's offset
    /// between the two. A text that is not two parts around ":" gives `defaultHour`:00 as is.
    static QTime parseUtcToLocal(const QString &text, int defaultHour);
    static QString localToUtcTimeString(QTime time);

    /// The places later sections attach to, in both layouts.
    QWidget *actionsSlot() const { return m_actionsSlot; }
    QWidget *playlistsSlot() const { return m_playlistsSlot; }
    QWidget *albumsSlot() const { return m_albumsSlot; }

    // PopGuard: the screen leaves only through its own sequence.
    bool allowsPop() const override { return false; }
    void onPopRefused() override;

    /// The leave sequence: sleep when on WiFi, stop the keep-alive, drop the link, forget the
    /// frame, and go back to the first screen.
    QCoro::Task<> disconnectDevice();

    /// Opens the WiFi setup list after making sure the link is up; the actions panel's WiFi
    /// button and the automatic opening use it.
    QCoro::Task<> showWifiConfigDialog();

Q_SIGNALS:
    /// The frame came up on WiFi: the sections load their lists now.
    void wifiReady(const QString &ip);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadAppVersion();
    QCoro::Task<> checkForUpdates();
    void runAction(ActionsPanel::Action action);
    void openRoute(QLatin1StringView name);
    QCoro::Task<> clearScreen();
    QCoro::Task<> wakeupDevice();
    void openSupportWebsite();
    QCoro::Task<> showUpdateDialog();
    void launchUpdateUrl();
    void openLink(const QUrl &url) const;
    QCoro::Task<> showWifiPasswordDialog(std::optional<QString> ssid);
    QCoro::Task<> connectWiFi(QPointer<WifiPasswordDialog> dialog, QString ssid, QString password);
    QCoro::Task<> showSilenceModeDialog(DeviceModel record);
    QCoro::Task<> showFirmwareUpdateDialog(DeviceModel record);
    QCoro::Task<> startFirmwareUpdate(QPointer<FirmwareUpdateDialog> dialog, DeviceModel record,
                                      QString path);

    QCoro::Task<> connectDevice();
    void startWhistleTimer();
    QCoro::Task<> whistleTick();
    QCoro::Task<> checkLogEnabled(QString ip);
    void render();
    void arrange(bool wide);

    AppContext &m_context;
    BluetoothProvider &m_bluetooth;
    DeviceProvider &m_deviceProvider;
    QString m_remoteId;
    QTimer m_whistleTimer;
    bool m_isWifiDialogShown = false;
    bool m_opened = false;
    bool m_wide = false;
    bool m_arranged = false;
    QString m_appVersion;
    QString m_versionLine;
    std::optional<UpdateInfo> m_desktopUpdate;
    std::optional<UpdateInfo> m_firmwareUpdate;

    QStackedLayout *m_stack;
    QWidget *m_noDevice;
    QWidget *m_content;
    DeviceCard *m_card;
    QWidget *m_actionsSlot;
    ActionsPanel *m_actions;
    QWidget *m_playlistsSlot;
    QWidget *m_albumsSlot;
    QScrollArea *m_narrowScroll = nullptr;
    QWidget *m_wideView = nullptr;
};

} // namespace quillora
