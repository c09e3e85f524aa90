/*
 * Runs the screen of one frame: it brings up the link, shows the frame's record and starts what
 * the user picks. The provider and the sessions announce changes, and render() answers by reading
 * them all again and passing whole states to the card, the actions and the two sections. The first
 * show starts the connection; once the session reports WiFi, the lists load and the logging offer
 * is made, and after both the waiting pictures are taken. Longer steps are coroutines started
 * detached, several of which hold QPointers because the page or a dialog can go while they wait.
 */
#include "device_page.h"

#include "app/app_environment.h"
#include "app/message_bar.h"
#include "app/routes.h"
#include "kit/overlay_dialog.h"
#include "kit/reading_order.h"
#include "kit/scroll_column.h"
#include "models/quiet_hours.h"
#include "pictures/serial_network_image.h"
#include "pictures/waiting_pictures_bar.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/albums/gallery_section.h"
#include "screens/device/device_card.h"
#include "screens/device/firmware_update_dialog.h"
#include "screens/device/log_prompt_dialog.h"
#include "screens/device/silence_mode_dialog.h"
#include "screens/device/update_dialog.h"
#include "screens/device/wifi_dialogs.h"
#include "screens/playlists/playlist_section.h"
#include "services/picture_intake.h"
#include "services/update_service.h"
#include "session/albums_session.h"
#include "session/device_session.h"
#include "session/pending_pictures.h"
#include "session/playlists_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

// The card, the actions slot and the two sections start without a parent. arrange() places them
// once the page is shown with a device, and moves the same widgets again when the form changes.
DevicePage::DevicePage(AppContext &context, QString remoteId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_bluetooth(context.registry.get<BluetoothProvider>())
    , m_deviceProvider(context.registry.get<DeviceProvider>())
    , m_session(new DeviceSession(m_bluetooth, m_deviceProvider, std::move(remoteId), this))
    , m_playlistsSession(new PlaylistsSession(m_deviceProvider, this))
    , m_albumsSession(new AlbumsSession(m_deviceProvider, this))
    , m_stack(new QStackedLayout(this))
    , m_noDevice(new QWidget(this))
    , m_content(new QWidget(this))
    , m_card(new DeviceCard(context.thumbnails))
    , m_actionsSlot(new QWidget)
    , m_actions(new ActionsPanel(m_actionsSlot))
    , m_playlists(new PlaylistSection(context, *m_playlistsSession))
    , m_albums(new GallerySection(context, *m_albumsSession))
    , m_waiting(new WaitingPicturesBar(context.pendingPictures, WaitingPicturesBar::Place::Frame))
{
    setObjectName(u"devicePage"_s);
    setProperty("role", u"page"_s);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    m_actionsSlot->setObjectName(u"actionsSlot"_s);
    m_playlists->setObjectName(u"playlistsSlot"_s);
    m_albums->setObjectName(u"albumsSlot"_s);
    // The slot is what arrange() moves around, while render() aligns the panel inside it; it
    // therefore needs a layout of its own, and render() relies on that being a QVBoxLayout.
    auto *actionsLayout = new QVBoxLayout(m_actionsSlot);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->addWidget(m_actions);
    connect(m_actions, &ActionsPanel::triggered, this, &DevicePage::runAction);
    connect(m_actions, &ActionsPanel::updatePillClicked, this,
            [this] { startDetached(showUpdateDialog(), u"update dialog"_s); });
    connect(m_actions, &ActionsPanel::updateDownloadClicked, this, &DevicePage::launchUpdateUrl);

    // No record: a way back to scanning.
    {
        auto *l = new QVBoxLayout(m_noDevice);
        l->addStretch(1);
        auto *icon = new IconLabel(icons::phonelinkOff, 64, m_noDevice);
        icon->followColor(&ThemeColors::textTertiary);
        l->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new QLabel(tr("No device connected"), m_noDevice);
        text->setObjectName(u"noDeviceText"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(u"font-size: 18px;"_s);
        l->addSpacing(16);
        l->addWidget(text);
        l->addSpacing(24);
        auto *scan = new QPushButton(tr("Scan for devices"), m_noDevice);
        scan->setObjectName(u"scanForDevicesButton"_s);
        scan->setCursor(Qt::PointingHandCursor);
        scan->setAutoDefault(true); // Enter presses it, as Space does
        // The icon is drawn in one colour of the current theme, so it has to be made again when
        // the theme changes.
        AppTheme::follow(scan, [scan] {
            scan->setIcon(materialIcon(icons::search, AppTheme::current().colors().onPrimary, 20));
        });
        connect(scan, &QPushButton::clicked, this, [this] {
            startDetached(m_context.navigator.pushReplacementNamed(routes::scan), routes::scan);
        });
        l->addWidget(scan, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // Pictures handed to the application from outside wait above the sections; the strip takes
    // no room while none wait.
    auto *waitingRow = new QHBoxLayout;
    waitingRow->setContentsMargins(24, 16, 24, 0);
    waitingRow->addWidget(m_waiting);
    contentLayout->addLayout(waitingRow);
    connect(m_waiting, &WaitingPicturesBar::sendRequested, this,
            [this] { offerWaitingPictures(m_context.pendingPictures.files()); });
    // Pictures that arrive before the page is ready are turned away by offerWaitingPictures() for
    // the moment; maybeTakePictures() asks for the waiting files again later.
    connect(&m_context.pendingPictures, &PendingPictures::arrived, this,
            &DevicePage::offerWaitingPictures);
    // A drop anywhere on the screen is taken as on the album section's drop box.
    setAcceptDrops(true);
    // A stacked layout shows the first widget it is given, so "No device connected" is current
    // until render() finds a record.
    m_stack->addWidget(m_noDevice);
    m_stack->addWidget(m_content);

    connect(this, &DevicePage::wifiReady, this, &DevicePage::loadSections);
    connect(m_session, &DeviceSession::wifiReady, this, [this](const QString &ip) {
        // The connection above is direct, so loadSections() has run by the time this returns, and
        // the lists are requested before the logging question can come up.
        Q_EMIT wifiReady(ip); // the playlists and albums load here, in that order
        startDetached(welcome(ip), u"log prompt"_s);
    });
    // While shown, a greeting without a network opens the WiFi list, once at a time.
    connect(m_session, &DeviceSession::wifiConfigNeeded, this, [this] {
        if (m_isWifiDialogShown)
            return;
        m_isWifiDialogShown = true;
        startDetached(showWifiConfigDialog(), u"WiFi setup"_s);
    });
    connect(m_session, &DeviceSession::joinFailed, this, [this](const QString &ssid) {
        m_context.messageBar.showMessage(
            tr("Could not join \"%1\". Check the password and try again.").arg(ssid),
            MessageBar::Tone::Red);
    });
    connect(m_session, &DeviceSession::wifiAddressUnusable, this, [this] {
        m_context.messageBar.showMessage(tr("The frame's WiFi address is unusable"),
                                         MessageBar::Tone::Red);
    });
    // Whichever source changed, the whole page is rendered again, so no handler has to know which
    // part depends on which source.
    connect(m_session, &DeviceSession::changed, this, &DevicePage::render);
    connect(m_playlistsSession, &PlaylistsSession::changed, this, &DevicePage::render);
    connect(m_albumsSession, &AlbumsSession::changed, this, &DevicePage::render);
    // A change of the albums may mean that their loading has ended, which is one of the conditions
    // for taking waiting pictures.
    connect(m_albumsSession, &AlbumsSession::changed, this, &DevicePage::maybeTakePictures);
    connect(&m_deviceProvider, &DeviceProvider::changed, this, &DevicePage::render);
    // A call made before the first show does no harm, since render() returns until the page has
    // been opened.
    AppTheme::follow(this, [this] { render(); });
}

DevicePage::~DevicePage()
{
    // The closing step: the session stops the keep-alive, drops pending picture loads and lets
    // the frame go. The pictures stop waiting first: a dropped load ends at once, and would
    // otherwise build its placeholder inside a window that may be going too.
    for (SerialNetworkImage *picture : findChildren<SerialNetworkImage *>())
        picture->abandon();
    // Deleted here rather than left to the parent, so that the session closes while the page's own
    // members and child widgets still exist.
    delete m_session;
}

const QString &DevicePage::remoteId() const
{
    return m_session->remoteId();
}

bool DevicePage::isKeepAliveRunning() const
{
    return m_session->isKeepAliveRunning();
}

// Makes a new object at each call, because callers chain their own success and failure texts onto
// it.
OperationFeedback DevicePage::feedback()
{
    return OperationFeedback(this, m_context.messageBar);
}

// Just the first show opens the page; coming back from another screen must not connect again.
// m_opened is set before render(), which does nothing without it, and the version is read earlier
// still so that the first rendering has its line.
void DevicePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    loadAppVersion();
    render();
    startDetached(connectDevice(), u"connect device"_s);
}

// The order is given explicitly, because the sections are taken out of their layouts and put back
// whenever the form changes. When the helper finds nothing to focus, or no device is shown, Qt's
// own order applies.
bool DevicePage::focusNextPrevChild(bool next)
{
    if (m_stack->currentWidget() == m_content &&
        focusInReadingOrder({m_card, m_actionsSlot, m_playlists, m_albums}, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void DevicePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window's width decides the form and the narrow card's height, so a resize may change
    // both.
    render();
}

QCoro::Task<> DevicePage::connectDevice()
{
    // A failure shows its text; the screen stays, without keep-alive.
    co_await runOperation(m_session->bringUp(), feedback());
}

// The address is taken by value, as the coroutine can outlive the signal argument it came from.
// Page and session are watched separately across the waits.
QCoro::Task<> DevicePage::offerLogging(QString ip)
{
    QPointer<DevicePage> self(this);
    QPointer<DeviceSession> session(m_session);
    const bool offer = co_await session->shouldOfferLogging(ip);
    // The page may have gone during the question to the session, and the dialog needs it as a
    // parent.
    if (!offer || !self)
        co_return;
    auto *dialog = new LogPromptDialog(this);
    const auto answer = co_await dialog->run<LogPromptDialog::Outcome>();
    // The session is deleted in the page's destructor, so a live session also means that the page
    // is still there and `this` may be used below.
    if (answer == LogPromptDialog::Outcome::Enable && session) {
        OperationFeedback shown(this, m_context.messageBar);
        shown.onSuccess(tr("Logging enabled"))
            .onFailureText(tr("Failed to enable logging"))
            .failureTone(MessageBar::Tone::Red);
        co_await runOperation(session->enableLogging(ip), std::move(shown));
    } else if (answer == LogPromptDialog::Outcome::Dismiss) {
        // A static call, so it needs no live session and is not guarded by one.
        DeviceSession::dismissLoggingOffer();
    }
}

QCoro::Task<> DevicePage::welcome(QString ip)
{
    QPointer<DevicePage> self(this);
    co_await offerLogging(std::move(ip));
    if (!self)
        co_return;
    // Set whatever the answer was, and also when there was nothing to offer: what counts is that
    // the prompt is out of the way before pictures bring up something of their own.
    m_welcomed = true;
    maybeTakePictures();
}

void DevicePage::maybeTakePictures()
{
    // The greeting and the album list can finish in either order, so both ends call this and the
    // later one gets through. If the albums are ready first, that call stops at m_welcomed and
    // welcome() passes afterwards. m_sectionsRequested is needed because albums that were never
    // asked for are not loading either. m_readyForPictures lets it happen once.
    if (m_readyForPictures || !m_welcomed || !m_sectionsRequested ||
        m_albumsSession->isLoadingAlbums())
        return;
    m_readyForPictures = true;
    offerWaitingPictures(m_context.pendingPictures.files());
}

void DevicePage::offerWaitingPictures(const QStringList &files)
{
    // Another screen or a dialog on top: the strip offers them again when this screen is back.
    if (files.isEmpty() || !m_readyForPictures || m_context.navigator.currentPage() != this)
        return;
    // Visibility is tested because a dialog object may still exist as a child of the page without
    // being on screen.
    const QList<OverlayDialog *> dialogs = findChildren<OverlayDialog *>();
    if (std::any_of(dialogs.cbegin(), dialogs.cend(),
                    [](const OverlayDialog *dialog) { return dialog->isVisible(); }))
        return;
    // One picture goes to the send screen as its argument; two or more go to the album section
    // together.
    if (files.size() == 1) {
        startDetached(m_context.navigator.pushNamed(
                          routes::sendImage, routes::SendImageArguments{files.first()}.toMap()),
                      routes::sendImage);
        return;
    }
    m_albums->takeFiles(files);
}

// Qt delivers no drop for a drag that was not accepted here, which is why dropEvent() does not
// test readiness again.
void DevicePage::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_readyForPictures && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DevicePage::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    // Dropped files go to the albums even when there is just one, unlike a single waiting picture,
    // which opens the send screen.
    m_albums->takeFiles(picture_intake::localFiles(event->mimeData()->urls()));
}

void DevicePage::loadSections()
{
    // Set before the loads start, because their change signals lead to render(), which shows the
    // sections as loading while this is false.
    m_sectionsRequested = true;
    startDetached(m_playlistsSession->loadPlaylists(), u"load playlists"_s);
    startDetached(m_albumsSession->loadAlbums(), u"load albums"_s);
}

QCoro::Task<> DevicePage::disconnectDevice()
{
    // When leaving fails, the feedback has reported it and the page stays where it is;
    // onPopRefused() looks for exactly that case.
    const bool left = co_await runOperation(m_session->leave(), feedback());
    if (!left)
        co_return;
    m_context.messageBar.showMessage(tr("Device disconnected"));
    m_context.navigator.popUntilFirst();
}

void DevicePage::onPopRefused()
{
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, which is gone once this statement ends and
    // the coroutine may still be waiting.
    startDetached(
        [](QPointer<DevicePage> self) -> QCoro::Task<> {
            co_await self->disconnectDevice();
            // Still on the stack means the leave sequence did not take it off: go to scanning.
            if (self && self->m_context.navigator.contains(self))
                startDetached(self->m_context.navigator.pushReplacementNamed(routes::scan),
                              routes::scan);
        }(this),
        u"leave device screen"_s);
}

void DevicePage::onEscapeRefused()
{
    // Escape asks before leaving, since it is easily pressed by accident; a refused back action
    // leaves without a question.
    startDetached(confirmLeave(), u"leave question"_s);
}

QCoro::Task<> DevicePage::confirmLeave()
{
    QPointer<DevicePage> self(this);
    const auto &device = m_deviceProvider.connectedDevice();
    // Worked out before the wait. A missing record or an empty name gives the general wording, so
    // the question never shows a gap.
    const QString name = device && !device->name().isEmpty() ? device->name() : tr("the frame");
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(u"leaveDeviceDialog"_s);
    dialog->setTitle(tr("Disconnect?"));
    dialog->addText(tr("Disconnect from %1? It goes to sleep and its link is dropped.").arg(name));
    // Escape counts as "Stay", so leaving takes a deliberate press of the other button.
    dialog->setEscapeButton(dialog->addButton(tr("Stay"), 0, OverlayDialog::ButtonRole::Text,
                                              OverlayDialog::ButtonAction::Closes, u"stay"_s));
    dialog->addButton(tr("Disconnect"), 1, OverlayDialog::ButtonRole::Primary,
                      OverlayDialog::ButtonAction::Closes, u"disconnect"_s);
    // Empty when the dialog closes without a button. Just the value 1, given to "Disconnect"
    // above, leads on to leaving.
    const std::optional<int> answer = co_await dialog->run();
    if (self && answer == 1)
        onPopRefused();
}

// Version and update notices ------------------------------------------------------------------

void DevicePage::loadAppVersion()
{
    const AppEnvironment &environment = m_context.environment;
    if (environment.version.isEmpty())
        return; // unknown: the line keeps showing "Loading..."
    m_appVersion = environment.version;
    // Build numbers are filled up to three digits: version 1.4.0 with build 7 reads "version 1.4.0
    // build007". A longer number is kept whole.
    m_versionLine = u"version "_s + environment.version + u" build"_s +
                    environment.buildNumber.rightJustified(3, u'0');
    startDetached(m_session->checkForUpdates(environment.updateServiceHost), u"update check"_s);
}

bool DevicePage::hasAppUpdate() const
{
    return m_session->hasAppUpdate(m_appVersion);
}

bool DevicePage::hasFirmwareUpdate() const
{
    return m_session->hasFirmwareUpdate();
}

QCoro::Task<> DevicePage::showUpdateDialog()
{
    // This refers to the session's own entry, so it is read before the wait and not after it;
    // launchUpdateUrl() looks the entry up again.
    const std::optional<UpdateInfo> &published = m_session->desktopUpdate();
    if (!published)
        co_return;
    QPointer<DevicePage> self(this);
    // The dialog keeps this function, so it holds a guarded pointer instead of `this`.
    auto *dialog = new UpdateDialog(this, *published, [self](const QUrl &url) {
        if (self)
            self->openLink(url);
    });
    const auto answer = co_await dialog->run<UpdateDialog::Outcome>();
    if (self && answer == UpdateDialog::Outcome::Download)
        launchUpdateUrl();
}

void DevicePage::launchUpdateUrl()
{
    const std::optional<UpdateInfo> &published = m_session->desktopUpdate();
    // The published entry's own page comes first; the general download page stands in while no
    // entry is known.
    const QString page = published ? published->jumpUrl : UpdateService::desktopDownloadPage();
    openLink(QUrl(page), tr("Unable to open the download page"));
}

void DevicePage::openLink(const QUrl &url, const QString &failure)
{
    // No browser, one that failed, or an address that is no web page: say so rather than leave
    // the click without an answer.
    if (!openWebLink(m_context.environment, url))
        m_context.messageBar.showMessage(
            failure.isEmpty() ? tr("Unable to open the link") : failure, MessageBar::Tone::Orange);
}

// Actions -------------------------------------------------------------------------------------

void DevicePage::runAction(ActionsPanel::Action action)
{
    // Quiet hours and the firmware update need a record and do nothing without one. Their dialogs
    // take it by value, so a record that changes while a dialog is open does not alter what the
    // dialog works on.
    const auto &device = m_deviceProvider.connectedDevice();
    switch (action) {
    case ActionsPanel::Action::SendImage:
        openRoute(routes::sendImage);
        break;
    case ActionsPanel::Action::Wifi:
        startDetached(showWifiConfigDialog(), u"WiFi setup"_s);
        break;
    case ActionsPanel::Action::Wake:
        startDetached(
            runOperation(
                m_session->wake(),
                feedback().onSuccess(tr("Device wakeup sent")).onFailure(tr("Wake failed: "))),
            u"wake"_s);
        break;
    case ActionsPanel::Action::Clear:
        startDetached(runOperation(m_deviceProvider.clearScreen(),
                                   feedback().onSuccess(tr("Screen cleared"))),
                      u"clear screen"_s);
        break;
    case ActionsPanel::Action::Update:
        if (device)
            startDetached(showFirmwareUpdateDialog(*device), u"firmware update dialog"_s);
        break;
    case ActionsPanel::Action::Settings:
        openRoute(routes::settings);
        break;
    case ActionsPanel::Action::Logs:
        openRoute(routes::deviceLogs);
        break;
    case ActionsPanel::Action::Silence:
        if (device)
            startDetached(showSilenceModeDialog(*device), u"quiet hours"_s);
        break;
    case ActionsPanel::Action::Support:
        openSupportWebsite();
        break;
    case ActionsPanel::Action::Unlink:
        // Leaves at once, without the question that Escape brings up.
        startDetached(disconnectDevice(), u"unlink"_s);
        break;
    }
}

void DevicePage::openRoute(const QString &name)
{
    // A name that the navigator does not know is passed over, so the button does nothing instead
    // of failing.
    if (m_context.navigator.hasRoute(name))
        startDetached(m_context.navigator.pushNamed(name), name);
}

void DevicePage::openSupportWebsite()
{
    QUrl url(UpdateService::supportSiteHost() + u"/hc/en-us"_s);
    url.setQuery(u"source=DESKTOP"_s);
    if (!openWebLink(m_context.environment, url))
        m_context.messageBar.showMessage(tr("Unable to open support website"));
}

// WiFi setup ----------------------------------------------------------------------------------

QCoro::Task<> DevicePage::showWifiConfigDialog()
{
    QPointer<DevicePage> self(this);
    BluetoothProvider *bluetooth = &m_bluetooth; // the holder outlives every screen
    // The scan command goes over Bluetooth, so the link has to stand first. Without it the
    // feedback has told the user and no list opens.
    const bool linked = co_await runOperation(bluetooth->ensureConnected(), feedback());
    if (!linked)
        co_return;
    // A scan command that cannot be sent leaves the list scanning until "Rescan" or "Cancel".
    startDetached(bluetooth->scanWiFi(), u"scanWiFi"_s);
    // Opened while the scan is still running, since the command above was started detached and is
    // not waited for.
    auto *list = new WifiNetworkListDialog(this, *bluetooth);
    const WifiNetworkListDialog::Result result = co_await list->choose();
    if (!self)
        co_return;
    m_isWifiDialogShown = false;
    // A picked network brings its name into the password dialog, while manual entry starts with
    // none. With another choice the setup ends here.
    if (result.choice == WifiNetworkListDialog::Choice::Network)
        co_await showWifiPasswordDialog(result.ssid);
    else if (result.choice == WifiNetworkListDialog::Choice::Manual)
        co_await showWifiPasswordDialog(std::nullopt);
}

QCoro::Task<> DevicePage::showWifiPasswordDialog(std::optional<QString> ssid)
{
    QPointer<DevicePage> self(this);
    QPointer<WifiPasswordDialog> dialog = new WifiPasswordDialog(this, std::move(ssid));
    // The dialog stays open between attempts, so an incomplete entry or a failed send can be
    // corrected without typing it all again. There is no break after success: the loop ends when
    // the pointer turns null or when a wait brings no submission.
    while (dialog) {
        const auto submission = co_await dialog->nextSubmission();
        if (!submission || !self || !dialog)
            co_return;
        const QString name = dialog->ssidText();
        const QString password = dialog->passwordText();
        // Both are sent as typed; an open network cannot be configured.
        if (name.isEmpty() || password.isEmpty()) {
            m_context.messageBar.showMessage(
                name.isEmpty() && password.isEmpty() ? tr("Please enter WiFi name and password")
                : name.isEmpty()                     ? tr("Please enter the WiFi name")
                                                     : tr("Please enter the WiFi password"));
            continue;
        }
        // One command at a time from this dialog.
        dialog->setBusy(true);
        const bool sent = co_await runOperation(m_session->connectWiFi(name, password),
                                                feedback()
                                                    .onSuccess(tr("WiFi configuration sent"))
                                                    .onFailureText(tr("Unable to configure WiFi")));
        if (!dialog)
            co_return;
        // Released after a failure as well, or the dialog could not be used for another attempt.
        dialog->setBusy(false);
        if (sent)
            dialog->closeWith(WifiPasswordDialog::Outcome::Sent);
    }
}

// Quiet hours ---------------------------------------------------------------------------------

QCoro::Task<> DevicePage::showSilenceModeDialog(DeviceModel record)
{
    // One day for showing and for saving; a time left as it was goes back as stored.
    const quiet_hours::LocalDay day = m_context.environment.now
                                          ? quiet_hours::dayOf(m_context.environment.now())
                                          : quiet_hours::today();
    // The stored times are UTC and the dialog shows local ones. The distance between the two can
    // change during the year with summer time, so converting with one day here and another on
    // saving could move a time by an hour.
    auto *dialog = new SilenceModeDialog(
        this,
        {.enabled = record.silenceOn(),
         .from = quiet_hours::parseUtcToLocal(record.silenceBegin(), quiet_hours::defaultBeginHour,
                                              day),
         .to = quiet_hours::parseUtcToLocal(record.silenceEnd(), quiet_hours::defaultEndHour, day)},
        m_context.environment.use24HourClock);
    // No choice means the dialog was left without saving, and nothing is sent to the frame.
    const std::optional<SilenceModeDialog::Choice> choice = co_await dialog->choose();
    if (!choice)
        co_return;
    // The times are sent also when quiet hours are switched off. A failure is only logged (by
    // the HTTP client); the record keeps its quiet hours.
    const QString from = quiet_hours::utcTextToSend(choice->from, record.silenceBegin(), day);
    const QString to = quiet_hours::utcTextToSend(choice->to, record.silenceEnd(), day);
    // Worded before the wait: a conditional inside a co_await operand trips g++ 12.
    const QString saved =
        choice->enabled ? tr("Silence mode enabled") : tr("Silence mode disabled");
    co_await runOperation(
        m_deviceProvider.updateSilenceMode(from, to, choice->enabled),
        feedback().onSuccess(saved).onFailure(QString(), OperationFeedback::ErrorForm::Silent));
}

// Firmware update -----------------------------------------------------------------------------

QCoro::Task<> DevicePage::showFirmwareUpdateDialog(DeviceModel record)
{
    QPointer<DevicePage> self(this);
    // Copied, not referred to, because the dialog and the download link have to agree for as long
    // as it is open, even if a later check replaces the session's entry.
    const std::optional<UpdateInfo> published = m_session->firmwareUpdate();
    const QString downloadPage =
        published ? published->jumpUrl : UpdateService::firmwareDownloadPage();
    QPointer<FirmwareUpdateDialog> dialog = new FirmwareUpdateDialog(
        this, record, published, hasFirmwareUpdate(), [self](const QUrl &url) {
            if (self)
                self->openLink(url);
        });
    // The page is the context of this connection, so it ends with the page and may use `this`. The
    // function handed to the dialog above has no such context and needs the guarded pointer.
    connect(dialog, &FirmwareUpdateDialog::downloadPageRequested, this, [this, downloadPage] {
        openLink(QUrl(downloadPage), tr("Unable to open the download page"));
    });
    // Works as the password dialog does: a failed upload returns to waiting with the dialog open,
    // and the loop ends when the dialog is gone or brings no submission.
    while (dialog) {
        const auto submission = co_await dialog->nextSubmission();
        if (!submission || !self || !dialog)
            co_return;
        // The dialog is busy while the upload runs: it cannot be dismissed, and the back
        // action is refused, so the frame is not put to sleep in the middle of its update.
        dialog->setUpdating(true);
        // The address is the one recorded when the dialog opened, because `record` is a copy.
        const bool updated = co_await runOperation(
            m_session->updateFirmware(record.wifiIP(), dialog->selectedFile()),
            feedback()
                .onSuccess(tr("Firmware update successful"))
                .onFailure(tr("Update failed: ")));
        if (!dialog)
            co_return;
        dialog->setUpdating(false);
        if (updated)
            dialog->closeWith(FirmwareUpdateDialog::Outcome::Updated);
    }
}

// Layout --------------------------------------------------------------------------------------

void DevicePage::arrange(bool wide)
{
    // render() calls this at every change, so it has to cost nothing while the form is the same; a
    // rebuild would also throw away the scroll position.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;

    // The sections live for the whole screen; only the layout around them is rebuilt.
    const QList<QWidget *> sections{m_card, m_actionsSlot, m_playlists, m_albums};
    // The old view owns the sections by now, so they are taken out first, or they would be deleted
    // with it. The view itself goes through deleteLater(), not in the middle of the event being
    // handled.
    for (QWidget *section : sections)
        section->setParent(nullptr);
    if (m_view) {
        m_view->deleteLater();
        m_view = nullptr;
    }

    if (wide) {
        m_view = new QWidget(m_content);
        auto *row = new QHBoxLayout(m_view);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(24);
        // The left column scrolls (by wheel, and to whichever action has the keyboard focus)
        // without showing a scroll bar.
        auto *left = new QWidget;
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->setSpacing(0);
        leftColumn->addWidget(m_card, 0, Qt::AlignHCenter);
        leftColumn->addSpacing(24);
        leftColumn->addWidget(m_actionsSlot);
        leftColumn->addStretch(1);
        QScrollArea *leftScroll = makeScrollColumn(left, m_view, ScrollBars::Hidden);
        leftScroll->setObjectName(u"leftColumn"_s);
        // The card is 400 wide and centred, which leaves 30 on either side of it.
        leftScroll->setFixedWidth(460);
        row->addWidget(leftScroll);
        auto *right = new QVBoxLayout;
        right->setSpacing(16);
        // The stretch factors share the height in proportion: of 1000 pixels the playlists get
        // about 350 and the albums about 650.
        right->addWidget(m_playlists, 35);
        right->addWidget(m_albums, 65);
        row->addLayout(right, 1);
    } else {
        auto *column = new QWidget;
        auto *l = new QVBoxLayout(column);
        l->setContentsMargins(20, 20, 20, 20);
        l->setSpacing(24);
        l->addWidget(m_card);
        l->addWidget(m_actionsSlot);
        l->addWidget(m_playlists);
        l->addWidget(m_albums);
        l->addStretch(1);
        QScrollArea *scroll = makeScrollColumn(column, m_content);
        scroll->setObjectName(u"narrowColumn"_s);
        // The album card has no scrolling of its own here: the column's end loads more.
        QScrollBar *bar = scroll->verticalScrollBar();
        // The maximum is read at the moment of scrolling, since the column grows as albums are
        // added. The bar may be captured plainly because it is the sender, and the connection ends
        // with it.
        connect(bar, &QScrollBar::valueChanged, m_albums,
                [this, bar](int value) { m_albums->columnScrolled(value, bar->maximum()); });
        m_view = scroll;
    }
    m_content->layout()->addWidget(m_view);
    m_view->show();
    // Taking a widget out of its parent hides it, so the sections have to be shown again in their
    // new place.
    for (QWidget *section : sections)
        section->show();
}

// Reads every source afresh and can be called at any time and any number of times. The order
// counts: the form is settled and arranged before the parts receive their states.
void DevicePage::render()
{
    // Laid out once shown, at the window's real width.
    if (!m_opened)
        return;
    const auto &device = m_deviceProvider.connectedDevice();
    // Without a record just the visible stack page changes; the arranged sections are kept and are
    // used again when a device is back.
    if (!device) {
        m_stack->setCurrentWidget(m_noDevice);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    // The window's width is used, not the page's, for the form, the card's height and the album
    // section alike, so that all three go by the same number.
    const int windowWidth = window()->width();
    const bool wide = windowWidth >= wideLayoutMinWidth;
    arrange(wide);
    const bool onWifi = m_deviceProvider.isWifiConnected();
    m_card->setDevice(*device, onWifi, wide, windowWidth);
    // An empty alignment lets the panel fill the slot in the narrow form, while the wide form
    // centres it as the card above is centred. The cast is valid because the constructor gave the
    // slot this kind of layout.
    static_cast<QVBoxLayout *>(m_actionsSlot->layout())
        ->setAlignment(m_actions, wide ? Qt::AlignHCenter : Qt::Alignment());
    m_actions->setState({.form = wide ? ActionsPanel::Form::Wide : ActionsPanel::Form::Narrow,
                         .wifiConnected = onWifi,
                         .firmwareBadge = hasFirmwareUpdate(),
                         .versionLine = m_versionLine,
                         .appUpdate = hasAppUpdate()});
    // The record has its address a moment before the session hands the frame over: until
    // the lists are asked for, the sections wait rather than show an empty list.
    m_playlists->setState(
        {.form = wide ? PlaylistSection::Form::Wide : PlaylistSection::Form::Compact,
         .wifiConnected = onWifi,
         .isLoadingPlaylists = m_playlistsSession->isLoadingPlaylists() || !m_sectionsRequested,
         .playlists = m_playlistsSession->playlists(),
         .playType = device->playType(),
         .playlist = device->playlist()});
    m_albums->setState(
        {.form = wide ? GallerySection::Form::Wide : GallerySection::Form::Compact,
         .wifiConnected = onWifi,
         .isLoadingAlbums = m_albumsSession->isLoadingAlbums() || !m_sectionsRequested,
         .windowWidth = windowWidth,
         .playType = device->playType(),
         .gallery = device->gallery()});
}

} // namespace quillora
