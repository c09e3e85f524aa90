#pragma once

#include "app/app_context.h"
#include "app/navigator.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quillora {

class BluetoothProvider;
class DeviceCard;
class DeviceProvider;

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

    DevicePage(AppContext &context, QString remoteId, QWidget *parent = nullptr);
    ~DevicePage() override;

    const QString &remoteId() const { return m_remoteId; }
    bool isWideLayout() const { return m_wide; }
    bool isWifiDialogShown() const { return m_isWifiDialogShown; }
    bool isKeepAliveRunning() const { return m_whistleTimer.isActive(); }
    DeviceCard *deviceCard() const { return m_card; }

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
    /// Rendered again (record changed or the window was resized).
    void rendered();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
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

    QStackedLayout *m_stack;
    QWidget *m_noDevice;
    QWidget *m_content;
    DeviceCard *m_card;
    QWidget *m_actionsSlot;
    QWidget *m_playlistsSlot;
    QWidget *m_albumsSlot;
    QScrollArea *m_leftScroll = nullptr;
    QScrollArea *m_narrowScroll = nullptr;
    QWidget *m_wideView = nullptr;
};

} // namespace quillora
