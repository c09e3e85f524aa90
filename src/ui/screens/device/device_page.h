#pragma once

#include "app/app_context.h"
#include "app/navigator.h"
#include "app/screen_operation.h"
#include "screens/device/actions_panel.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedLayout;

namespace quillora {

class AlbumsSession;
class BluetoothProvider;
class DeviceCard;
class DeviceModel;
class DeviceProvider;
class DeviceSession;
class GallerySection;
class WaitingPicturesBar;
class PlaylistSection;
class PlaylistsSession;

/// The main screen of one connected frame. Its session (DeviceSession) brings the frame up,
/// keeps it alive and lets it go; the screen arranges the frame's card, the actions panel and
/// the playlists and albums sections in a wide or a narrow layout, runs the actions with their
/// dialogs, and shows how they end. Leaving puts the frame to sleep and drops the link.
class DevicePage final : public QWidget, public PopGuard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DevicePage)

public:
    /// From this window width the screen uses two columns. (Planned from 751, but the left
    /// column is 460 wide: below this the right-hand column would be too narrow for its album
    /// tabs and pictures, so a laptop-sized window gets the one scrolling column instead.)
    static constexpr int wideLayoutMinWidth = 960;

    DevicePage(AppContext &context, QString remoteId, QWidget *parent = nullptr);
    ~DevicePage() override;

    const QString &remoteId() const;
    DeviceSession &session() const { return *m_session; }
    bool isWideLayout() const { return m_wide; }
    bool isWifiDialogShown() const { return m_isWifiDialogShown; }
    bool isKeepAliveRunning() const;
    DeviceCard *deviceCard() const { return m_card; }
    ActionsPanel *actionsPanel() const { return m_actions; }

    /// "version 1.2.3 build007", or "" while unknown.
    const QString &versionLine() const { return m_versionLine; }
    /// A newer desktop application is published.
    bool hasAppUpdate() const;
    /// A newer firmware than the frame's is published.
    bool hasFirmwareUpdate() const;

    /// The places the sections live in, in both layouts.
    QWidget *actionsSlot() const { return m_actionsSlot; }
    PlaylistSection *playlistsSlot() const { return m_playlists; }
    GallerySection *albumsSlot() const { return m_albums; }
    WaitingPicturesBar *waitingPictures() const { return m_waiting; }
    /// What the sections show: the frame's playlists and albums.
    PlaylistsSession &playlistsSession() const { return *m_playlistsSession; }
    AlbumsSession &albumsSession() const { return *m_albumsSession; }

    // PopGuard: the screen leaves only through its own sequence.
    bool allowsPop() const override { return false; }
    void onPopRefused() override;
    /// Escape asks first: leaving lets the frame go to sleep and drops its link.
    void onEscapeRefused() override;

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
    /// Tab follows the layout's reading order: the card and the actions, then the playlists,
    /// then the albums (their tabs and buttons, then the pictures).
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QCoro::Task<> connectDevice();
    QCoro::Task<> confirmLeave();
    void loadAppVersion();
    void runAction(ActionsPanel::Action action);
    void openRoute(const QString &name);
    void openSupportWebsite();
    QCoro::Task<> showUpdateDialog();
    void launchUpdateUrl();
    /// Opens `url` in the browser, or shows `failure` ("Unable to open the link" when empty).
    void openLink(const QUrl &url, const QString &failure = {});
    QCoro::Task<> showWifiPasswordDialog(std::optional<QString> ssid);
    QCoro::Task<> showSilenceModeDialog(DeviceModel record);
    QCoro::Task<> showFirmwareUpdateDialog(DeviceModel record);
    QCoro::Task<> offerLogging(QString ip);
    void loadSections();
    QCoro::Task<> welcome(QString ip);
    void maybeTakePictures();
    void offerWaitingPictures(const QStringList &files);
    /// How this screen shows an operation's outcome (nothing until told).
    OperationFeedback feedback();
    void render();
    void arrange(bool wide);

    AppContext &m_context;
    BluetoothProvider &m_bluetooth;
    DeviceProvider &m_deviceProvider;
    DeviceSession *m_session;
    PlaylistsSession *m_playlistsSession;
    AlbumsSession *m_albumsSession;
    bool m_sectionsRequested = false;
    /// The frame is up and its albums are read: pictures waiting for a frame can go to it.
    bool m_readyForPictures = false;
    /// The logging offer that follows the frame's WiFi address has been answered.
    bool m_welcomed = false;
    bool m_isWifiDialogShown = false;
    bool m_opened = false;
    bool m_wide = false;
    bool m_arranged = false;
    QString m_appVersion;
    QString m_versionLine;

    QStackedLayout *m_stack;
    QWidget *m_noDevice;
    QWidget *m_content;
    DeviceCard *m_card;
    QWidget *m_actionsSlot;
    ActionsPanel *m_actions;
    PlaylistSection *m_playlists;
    GallerySection *m_albums;
    WaitingPicturesBar *m_waiting;
    QWidget *m_view = nullptr;
};

} // namespace quillora
