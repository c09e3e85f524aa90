/*
 * Shows one device and runs what the user can do with it, from WiFi setup to firmware updates. The
 * first showEvent starts the update check and connectDevice, which wakes the device over
 * Bluetooth, polls for its network address and then starts a repeating keep-alive. The device's
 * state lives in the provider; its change signal, theme changes and resizes lead to render, which
 * chooses a layout and refreshes the card and the action panel. Longer work runs in detached
 * coroutines that can outlast the page, so they hold a QPointer to learn whether it is still
 * there.
 */
#include "device_page.h"

#include "app/app_environment.h"
#include "app/message_bar.h"
#include "dialogs/firmware_update_dialog.h"
#include "dialogs/overlay_dialog.h"
#include "dialogs/silence_mode_dialog.h"
#include "dialogs/update_dialog.h"
#include "dialogs/wifi_dialogs.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/http_service.h"
#include "services/update_service.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/file_read.h"
#include "utils/serial_image_loader.h"
#include "utils/time_scale.h"
#include "widgets/device_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quillora {

namespace {

// The scroll area takes ownership of content and deletes it along with itself, so arrange has to
// pull the shared sections out before it drops an old area. Without bars the content can still be
// scrolled with the wheel.
QScrollArea *makeScroll(QWidget *parent, QWidget *content, bool showBars)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!showBars)
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Builds the no-device view in full, but the card and the slots are first placed by arrange, once
// the page has been shown. The actions panel takes its slot as parent during initialisation, so
// the slot must stay declared ahead of it in the class.
DevicePage::DevicePage(AppContext &context, QString remoteId, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_bluetooth(context.registry.get<BluetoothProvider>())
    , m_deviceProvider(context.registry.get<DeviceProvider>())
    , m_remoteId(std::move(remoteId))
    , m_stack(new QStackedLayout(this))
    , m_noDevice(new QWidget(this))
    , m_content(new QWidget(this))
    , m_card(new DeviceCard)
    , m_actionsSlot(new QWidget)
    , m_actions(new ActionsPanel(m_actionsSlot))
    , m_playlistsSlot(new QWidget)
    , m_albumsSlot(new QWidget)
{
    setObjectName(u"devicePage"_s);
    setProperty("role", u"page"_s);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    m_actionsSlot->setObjectName(u"actionsSlot"_s);
    m_playlistsSlot->setObjectName(u"playlistsSlot"_s);
    m_albumsSlot->setObjectName(u"albumsSlot"_s);
    for (QWidget *slot : {m_actionsSlot, m_playlistsSlot, m_albumsSlot}) {
        auto *l = new QVBoxLayout(slot);
        l->setContentsMargins(0, 0, 0, 0);
    }
    m_actionsSlot->layout()->addWidget(m_actions);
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
        // The colour is part of the icon itself, so the icon has to be made again when the theme
        // changes.
        AppTheme::follow(scan, [scan] {
            scan->setIcon(materialIcon(icons::search, AppTheme::current().colors().onPrimary, 20));
        });
        connect(scan, &QPushButton::clicked, this, [this] {
            startDetached(m_context.navigator.pushReplacementNamed(u"/scan"_s), u"/scan"_s);
        });
        l->addWidget(scan, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The first widget added becomes the current one, so the no-device view is in front until
    // render switches.
    m_stack->addWidget(m_noDevice);
    m_stack->addWidget(m_content);

    // Only the interval is set here; connectDevice starts the timer at its end, so no keep-alive
    // goes out during the first exchange.
    m_whistleTimer.setInterval(TimeScale::scaled(keepAliveInterval));
    connect(&m_whistleTimer, &QTimer::timeout, this,
            [this] { startDetached(whistleTick(), u"keep-alive"_s); });

    // While shown, a greeting without a network opens the WiFi list, once at a time.
    m_bluetooth.setOnWifiConfigNeeded([self = QPointer<DevicePage>(this)] {
        // The provider holds this callback, so it asks whether the page still exists before it
        // reads a member.
        if (!self || self->m_isWifiDialogShown)
            return;
        self->m_isWifiDialogShown = true;
        startDetached(self->showWifiConfigDialog(), u"WiFi setup"_s);
    });

    connect(&m_deviceProvider, &DeviceProvider::changed, this, &DevicePage::render);
    AppTheme::follow(this, [this] { render(); });
}

// Lets the device go however the page is closed. When disconnectDevice has led here, the Bluetooth
// and record calls below come a second time.
DevicePage::~DevicePage()
{
    m_whistleTimer.stop();
    SerialImageLoader::instance().cancelAll();
    // Emptied before the disconnect begins, so that nothing from here on can ask a dying page for
    // a WiFi dialog.
    m_bluetooth.setOnWifiConfigNeeded({});
    // This coroutine belongs to the provider, not to the page, so it can go on after the page is
    // gone.
    startDetached(m_bluetooth.manualDisconnect(), u"manualDisconnect on close"_s);
    m_deviceProvider.disconnectDevice(m_remoteId);
}

void DevicePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again each time the page is hidden and shown, so m_opened limits the
    // connection and the update check to the first. It is set ahead of render, which returns at
    // once without it.
    if (m_opened)
        return;
    m_opened = true;
    loadAppVersion();
    render();
    startDetached(connectDevice(), u"connect device"_s);
}

void DevicePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The new width may cross the threshold between the two layouts, and the card is told the
    // window's width in any case.
    render();
}

// Wakes the device, lets it settle and asks for its greeting, then watches the provider's record
// for a network address. The keep-alive timer starts even if the polling ends without one:
// whistleTick skips its turn until an address is there, so WiFi set up later is picked up.
QCoro::Task<> DevicePage::connectDevice()
{
    QPointer<DevicePage> self(this);
    try {
        co_await m_bluetooth.sendWake();
        co_await QCoro::sleepFor(TimeScale::scaled(wakeSettle));
        if (!self)
            co_return;
        co_await m_bluetooth.getGreetInfo();
        for (int i = 0; i < maxPolls && self; ++i) {
            co_await QCoro::sleepFor(TimeScale::scaled(pollInterval));
            if (!self)
                co_return;
            // Looked up anew in each round, since the record may appear or change during the wait;
            // an empty address means that no network has been reported yet.
            const auto &device = m_deviceProvider.connectedDevice();
            if (device && !device->wifiIP().isEmpty())
                break;
            // The greeting is asked for again after every second fruitless round, that is at i =
            // 1, 3, 5 and so on.
            if (i % 2 == 1)
                co_await m_bluetooth.getGreetInfo();
        }
        if (!self)
            co_return;
        if (m_deviceProvider.isWifiConnected()) {
            const QString ip = m_deviceProvider.connectedDevice()->wifiIP();
            // Neither this request nor the log prompt is awaited, so a slow device or an
            // unanswered dialog does not hold back the keep-alive timer.
            startDetached(m_deviceProvider.getDeviceInfo(ip), u"getDeviceInfo"_s);
            Q_EMIT wifiReady(ip); // the playlists and albums load here, in that order
            startDetached(checkLogEnabled(ip), u"log prompt"_s);
        }
        startWhistleTimer();
    } catch (const std::exception &error) {
        if (self)
            m_context.messageBar.showMessage(errorText(error));
    }
}

void DevicePage::startWhistleTimer()
{
    // Counting begins afresh, so the first tick comes a full interval from now even if the timer
    // was already running.
    m_whistleTimer.stop();
    m_whistleTimer.start();
}

// Sends one keep-alive and, if the device answers, refreshes its record. Without a device or an
// address the tick passes, and the timer runs on.
QCoro::Task<> DevicePage::whistleTick()
{
    QPointer<DevicePage> self(this);
    const auto &device = m_deviceProvider.connectedDevice();
    if (!device || device->wifiIP().isEmpty())
        co_return;
    // The address is copied before the first wait, because the record may be replaced or dropped
    // while the request is under way.
    const QString ip = device->wifiIP();
    DeviceProvider *provider = &m_deviceProvider;
    try {
        co_await provider->whistle(ip);
    } catch (const std::exception &) {
        co_return; // an unanswered tick changes nothing
    }
    if (!self)
        co_return;
    co_await provider->getDeviceInfo(ip);
}

// Offers to switch on device logging, unless the user has turned the question off or logging is
// already on. A failed query ends it without a message. The address is taken by value, since this
// coroutine outlives the caller's string.
QCoro::Task<> DevicePage::checkLogEnabled(QString ip)
{
    QPointer<DevicePage> self(this);
    if (QSettings().value(QString(logPromptDismissedKey), false).toBool())
        co_return;
    // The client lives in the coroutine's frame and so serves both the query and the later update,
    // however long the dialog stays open.
    HttpService http(u"http://"_s + ip);
    try {
        const QJsonObject config = co_await http.getLogConfig();
        // A missing or non-boolean log_on counts as off, so the question is asked.
        if (config.value(u"log_on").toBool(false))
            co_return;
    } catch (const std::exception &) {
        co_return;
    }
    if (!self)
        co_return;

    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(u"logPromptDialog"_s);
    dialog->setTitle(tr("Enable Device Logging?"));
    dialog->addText(tr("Enabling logs helps diagnose issues and improve product quality.\n\n"
                       "Logs are stored locally on the device only and are never uploaded."));
    dialog->addButton(tr("Don't remind me"), u"dismiss"_s);
    dialog->addButton(tr("Cancel"), u"cancel"_s);
    dialog->addButton(tr("Enable"), u"enable"_s, QString());
    const QString answer = co_await dialog->run();

    // "Cancel" stores nothing, so the question returns with the next connection; only "Don't
    // remind me" is remembered.
    if (answer == u"enable") {
        try {
            if (co_await http.updateLogConfig(7, true) && self)
                m_context.messageBar.showMessage(tr("Logging enabled"));
        } catch (const std::exception &) {
        }
    } else if (answer == u"dismiss") {
        // There is one key for the whole application, so the dismissal holds for every device.
        QSettings().setValue(QString(logPromptDismissedKey), true);
    }
}

// Leaves in a fixed order: the sleep command while WiFi can still carry it, then the timer, the
// Bluetooth link, the record and last the screen.
QCoro::Task<> DevicePage::disconnectDevice()
{
    QPointer<DevicePage> self(this);
    try {
        if (m_deviceProvider.isWifiConnected()) {
            try {
                co_await m_deviceProvider.sleep();
            } catch (const std::exception &) {
                // A frame that cannot be put to sleep is still let go.
            }
            if (!self)
                co_return;
        }
        // Stopped before the link is let go, so that no tick goes out to a device that is being
        // dropped.
        m_whistleTimer.stop();
        startDetached(m_bluetooth.manualDisconnect(), u"manualDisconnect"_s);
        m_deviceProvider.disconnectDevice(m_remoteId);
        m_context.messageBar.showMessage(tr("Device disconnected"));
        // Comes last because it can take this page off the stack; nothing after it may rely on the
        // page.
        m_context.navigator.popUntilFirst();
    } catch (const std::exception &error) {
        if (self)
            m_context.messageBar.showMessage(errorText(error));
    }
}

void DevicePage::onPopRefused()
{
    // The page is passed as an argument and not captured: arguments are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QPointer<DevicePage> self) -> QCoro::Task<> {
            co_await self->disconnectDevice();
            // Still on the stack means the leave sequence did not take it off: go to scanning.
            if (self && self->m_context.navigator.contains(self))
                startDetached(self->m_context.navigator.pushReplacementNamed(u"/scan"_s),
                              u"/scan"_s);
        }(this),
        u"leave device screen"_s);
}

// Version and update notices ------------------------------------------------------------------

void DevicePage::loadAppVersion()
{
    const AppEnvironment &environment = m_context.environment;
    if (environment.version.isEmpty())
        return; // unknown: the line keeps showing "Loading..."
    m_appVersion = environment.version;
    // The build number is padded to three digits: version 1.4.0 with build 7 reads "version 1.4.0
    // build007".
    m_versionLine = u"version "_s + environment.version + u" build"_s +
                    environment.buildNumber.rightJustified(3, u'0');
    // Reached only with a known version; without one the firmware is not checked either, and
    // neither notice appears.
    startDetached(checkForUpdates(), u"update check"_s);
}

QCoro::Task<> DevicePage::checkForUpdates()
{
    QPointer<DevicePage> self(this);
    // The host is copied and both services are locals of the coroutine, so the requests do not
    // depend on the page while they run.
    const std::optional<QString> host = m_context.environment.updateServiceHost;
    UpdateService desktopService(host);
    UpdateService firmwareService(host);
    // Both requests run at once; the tasks start as they are made.
    QCoro::Task<std::optional<UpdateInfo>> desktopRequest = desktopService.getDesktopUpdateInfo();
    QCoro::Task<std::optional<UpdateInfo>> firmwareRequest = firmwareService.getFirmwareInfo();
    std::optional<UpdateInfo> desktop = co_await std::move(desktopRequest);
    std::optional<UpdateInfo> firmware = co_await std::move(firmwareRequest);
    if (!self)
        co_return;
    // Stored once both answers are in, so a single render brings up both notices.
    m_desktopUpdate = std::move(desktop);
    m_firmwareUpdate = std::move(firmware);
    render();
}

// An absent answer or an unknown own version means no update. The versions go through
// compareVersions and not a text comparison, and only a positive result counts as newer.
bool DevicePage::hasAppUpdate() const
{
    return m_desktopUpdate && !m_appVersion.isEmpty() &&
           compareVersions(m_desktopUpdate->version, m_appVersion) > 0;
}

// Needs both the published firmware and the version the device has reported; until the record
// holds that version, no badge is shown.
bool DevicePage::hasFirmwareUpdate() const
{
    const auto &device = m_deviceProvider.connectedDevice();
    return m_firmwareUpdate && device && !device->firmwareVersion().isEmpty() &&
           compareVersions(m_firmwareUpdate->version, device->firmwareVersion()) > 0;
}

QCoro::Task<> DevicePage::showUpdateDialog()
{
    // A click before the update check has answered, or after it found nothing, has no effect.
    if (!m_desktopUpdate)
        co_return;
    QPointer<DevicePage> self(this);
    auto *dialog = new UpdateDialog(this, *m_desktopUpdate, [self](const QUrl &url) {
        if (self)
            self->openLink(url);
    });
    const QString answer = co_await dialog->run();
    if (self && answer == u"download")
        launchUpdateUrl();
}

// Serves the panel as well as the update dialog. From the dialog the update is known; from the
// panel it may not be, and the general download page is opened instead.
void DevicePage::launchUpdateUrl()
{
    const QString page =
        m_desktopUpdate ? m_desktopUpdate->jumpUrl : UpdateService::desktopDownloadPage();
    openLink(QUrl(page)); // a page that cannot be opened is passed over in silence
}

void DevicePage::openLink(const QUrl &url) const
{
    openWebLink(m_context.environment, url);
}

// Actions -------------------------------------------------------------------------------------

void DevicePage::runAction(ActionsPanel::Action action)
{
    // May be empty; only Update and Silence need the record and do nothing without it. Both pass
    // it on by value, so their dialogs keep a steady copy even if the provider's record changes
    // meanwhile.
    const auto &device = m_deviceProvider.connectedDevice();
    switch (action) {
    case ActionsPanel::Action::SendImage:
        openRoute(sendImageRoute);
        break;
    case ActionsPanel::Action::Wifi:
        startDetached(showWifiConfigDialog(), u"WiFi setup"_s);
        break;
    case ActionsPanel::Action::Wake:
        startDetached(wakeupDevice(), u"wake"_s);
        break;
    case ActionsPanel::Action::Clear:
        startDetached(clearScreen(), u"clear screen"_s);
        break;
    case ActionsPanel::Action::Update:
        if (device)
            startDetached(showFirmwareUpdateDialog(*device), u"firmware update dialog"_s);
        break;
    case ActionsPanel::Action::Settings:
        openRoute(settingsRoute);
        break;
    case ActionsPanel::Action::Logs:
        openRoute(deviceLogsRoute);
        break;
    case ActionsPanel::Action::Silence:
        if (device)
            startDetached(showSilenceModeDialog(*device), u"quiet hours"_s);
        break;
    case ActionsPanel::Action::Support:
        openSupportWebsite();
        break;
    case ActionsPanel::Action::Unlink:
        startDetached(disconnectDevice(), u"unlink"_s);
        break;
    }
}

void DevicePage::openRoute(QLatin1StringView name)
{
    const QString route(name);
    // A route that is not registered is passed over, so the button then does nothing.
    if (m_context.navigator.hasRoute(route))
        startDetached(m_context.navigator.pushNamed(route), route);
}

// Both outcomes are reported through the page's context, so a page closed during the request shows
// neither.
QCoro::Task<> DevicePage::clearScreen()
{
    QPointer<DevicePage> self(this);
    try {
        co_await m_deviceProvider.clearScreen();
        if (self)
            m_context.messageBar.showMessage(tr("Screen cleared"));
    } catch (const std::exception &error) {
        if (self)
            m_context.messageBar.showMessage(errorText(error));
    }
}

QCoro::Task<> DevicePage::wakeupDevice()
{
    QPointer<DevicePage> self(this);
    BluetoothProvider *bluetooth = &m_bluetooth; // the holder outlives every screen
    try {
        // The wake command travels over Bluetooth, so the link is restored first. The message
        // below says only that the command was sent; no answer from the device is checked.
        co_await bluetooth->ensureConnected();
        co_await bluetooth->sendWake();
        co_await QCoro::sleepFor(TimeScale::scaled(wakeConfirmDelay));
        if (self)
            m_context.messageBar.showMessage(tr("Device wakeup sent"));
    } catch (const std::exception &error) {
        if (self)
            m_context.messageBar.showMessage(tr("Wake failed: ") + errorText(error));
    }
}

void DevicePage::openSupportWebsite()
{
    QUrl url(UpdateService::supportSiteHost() + u"/hc/en-us"_s);
    url.setQuery(u"source=DESKTOP"_s);
    // Unlike launchUpdateUrl, this tells the user when the page cannot be opened.
    if (!openWebLink(m_context.environment, url))
        m_context.messageBar.showMessage(tr("Unable to open support website"));
}

// WiFi setup ----------------------------------------------------------------------------------

QCoro::Task<> DevicePage::showWifiConfigDialog()
{
    QPointer<DevicePage> self(this);
    BluetoothProvider *bluetooth = &m_bluetooth;
    try {
        // The scan below is asked for over Bluetooth, so the link has to stand before the list is
        // opened.
        co_await bluetooth->ensureConnected();
    } catch (const std::exception &error) {
        if (self)
            m_context.messageBar.showMessage(errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    // A scan command that cannot be sent leaves the list scanning until "Rescan" or "Cancel".
    startDetached(bluetooth->scanWiFi(), u"scanWiFi"_s);
    auto *list = new WifiNetworkListDialog(this, *bluetooth);
    const WifiNetworkListDialog::Result result = co_await list->choose();
    if (!self)
        co_return;
    m_isWifiDialogShown = false;
    // A chosen network hands its name to the password dialog, while the manual choice hands on
    // none. After any other result nothing more is opened.
    if (result.choice == WifiNetworkListDialog::Choice::Network)
        co_await showWifiPasswordDialog(result.ssid);
    else if (result.choice == WifiNetworkListDialog::Choice::Manual)
        co_await showWifiPasswordDialog(std::nullopt);
}

QCoro::Task<> DevicePage::showWifiPasswordDialog(std::optional<QString> ssid)
{
    QPointer<DevicePage> self(this);
    auto *dialog = new WifiPasswordDialog(this, std::move(ssid));
    // The request arrives as a signal and not as the dialog's answer, so the dialog stays open
    // while the command is sent and can send another after a failure.
    connect(dialog, &WifiPasswordDialog::connectRequested, this,
            [this, dialog = QPointer<WifiPasswordDialog>(dialog)](const QString &name,
                                                                  const QString &password) {
                startDetached(connectWiFi(dialog, name, password), u"connect WiFi"_s);
            });
    co_await dialog->run();
}

// Sends the name and password to the device over Bluetooth. Success means that the command went
// out, not that the device has joined the network.
QCoro::Task<> DevicePage::connectWiFi(QPointer<WifiPasswordDialog> dialog, QString ssid,
                                      QString password)
{
    QPointer<DevicePage> self(this);
    // Both fields are required: an empty password is turned down just as an empty name is.
    if (ssid.isEmpty() || password.isEmpty()) {
        m_context.messageBar.showMessage(tr("Please enter WiFi name and password"));
        co_return;
    }
    // One command at a time from this dialog.
    if (dialog)
        dialog->connectButton()->setEnabled(false);
    // The outcome is kept in a flag, so that the button comes back after success and failure
    // alike, and before the page itself is checked.
    bool sent = false;
    try {
        co_await m_bluetooth.connectWiFi(ssid, password); // sent as typed
        sent = true;
    } catch (const std::exception &) {
    }
    if (dialog)
        dialog->connectButton()->setEnabled(true);
    if (!self)
        co_return;
    if (!sent) {
        m_context.messageBar.showMessage(tr("Unable to configure WiFi"));
        co_return;
    }
    // Closed only after success; a failure leaves the dialog open for another try.
    if (dialog)
        dialog->closeWith(u"sent"_s);
    m_context.messageBar.showMessage(tr("WiFi configuration sent"));
}

// Quiet hours ---------------------------------------------------------------------------------

QTime DevicePage::parseUtcToLocal(const QString &text, int defaultHour)
{
    // Reads "HH:MM" in UTC and gives the local time, with today's date deciding the offset and so
    // daylight saving. At UTC+2 "23:30" becomes 01:30. An empty text, or one that does not split
    // into two parts, gives defaultHour on the hour, already meant as local time.
    const QStringList parts = text.split(u':');
    if (text.isEmpty() || parts.size() != 2)
        return QTime(defaultHour, 0);
    bool ok = false;
    int hour = parts.at(0).toInt(&ok);
    if (!ok)
        hour = defaultHour;
    int minute = parts.at(1).toInt(&ok);
    if (!ok)
        minute = 0;
    // Out-of-range values roll over into the next or previous day, hour by hour.
    const QDateTime utc = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC)
                              .addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
    // Only the time of day is kept: "25:10" has become 01:10 UTC on the next day by now, and the
    // date is dropped.
    const QTime local = utc.toLocalTime().time();
    return QTime(local.hour(), local.minute());
}

// The way back from parseUtcToLocal, again with today's offset: at UTC+2, 01:30 gives "23:30" and
// 09:05 gives "07:05". Seconds and the change of date are lost.
QString DevicePage::localToUtcTimeString(QTime time)
{
    const QDateTime local(QDate::currentDate(), QTime(time.hour(), time.minute()), Qt::LocalTime);
    const QTime utc = local.toUTC().time();
    return u"%1:%2"_s.arg(utc.hour(), 2, 10, QChar(u'0')).arg(utc.minute(), 2, 10, QChar(u'0'));
}

QCoro::Task<> DevicePage::showSilenceModeDialog(DeviceModel record)
{
    QPointer<DevicePage> self(this);
    // A record without times opens the dialog at 23:00 to 06:00 local time.
    auto *dialog = new SilenceModeDialog(this,
                                         {.enabled = record.silenceOn(),
                                          .from = parseUtcToLocal(record.silenceBegin(), 23),
                                          .to = parseUtcToLocal(record.silenceEnd(), 6)},
                                         m_context.environment.use24HourClock);
    const std::optional<SilenceModeDialog::Choice> choice = co_await dialog->choose();
    // No choice means that the dialog was left without confirming, so nothing is sent.
    if (!choice)
        co_return;
    // The times are sent also when quiet hours are switched off.
    const QString from = localToUtcTimeString(choice->from);
    const QString to = localToUtcTimeString(choice->to);
    DeviceProvider *provider = &m_deviceProvider;
    try {
        co_await provider->updateSilenceMode(from, to, choice->enabled);
    } catch (const std::exception &) {
        co_return; // the HTTP client has logged it; the record keeps its quiet hours
    }
    if (self)
        m_context.messageBar.showMessage(choice->enabled ? tr("Silence mode enabled")
                                                         : tr("Silence mode disabled"));
}

// Firmware update -----------------------------------------------------------------------------

QCoro::Task<> DevicePage::showFirmwareUpdateDialog(DeviceModel record)
{
    QPointer<DevicePage> self(this);
    // Settled when the dialog opens and copied into the handler below, so a later change of
    // m_firmwareUpdate does not alter where the button leads.
    const QString downloadPage =
        m_firmwareUpdate ? m_firmwareUpdate->jumpUrl : UpdateService::firmwareDownloadPage();
    auto *dialog = new FirmwareUpdateDialog(this, record, m_firmwareUpdate, hasFirmwareUpdate(),
                                            [self](const QUrl &url) {
                                                if (self)
                                                    self->openLink(url);
                                            });
    connect(dialog, &FirmwareUpdateDialog::downloadPageRequested, this,
            [this, downloadPage] { openLink(QUrl(downloadPage)); });
    // The record is captured by value, so the image goes to the address the device had when the
    // dialog was opened.
    connect(dialog, &FirmwareUpdateDialog::startRequested, this,
            [this, dialog = QPointer<FirmwareUpdateDialog>(dialog), record](const QString &path) {
                startDetached(startFirmwareUpdate(dialog, record, path), u"firmware update"_s);
            });
    co_await dialog->run();
}

// Reads the image, uploads it to the device over HTTP and reports the result. The provider's flag
// is raised for the whole run, which keeps a dropped Bluetooth link from being reconnected in the
// middle of the update.
QCoro::Task<> DevicePage::startFirmwareUpdate(QPointer<FirmwareUpdateDialog> dialog,
                                              DeviceModel record, QString path)
{
    QPointer<DevicePage> self(this);
    // Guarded separately from the page, since the clean-up at the end has to reach the provider
    // even when the page is gone.
    QPointer<BluetoothProvider> bluetooth(&m_bluetooth);
    if (dialog)
        dialog->setUpdating(true);
    // A failure is stored and not handled in the catch, so that success, failure and a closed page
    // all pass through the same clean-up.
    std::exception_ptr failure;
    try {
        bluetooth->setOtaInProgress(true);
        // Off the window's thread: firmware images can be large.
        const FileRead read = co_await readWholeFile(path);
        // An unreadable file and a refusal by the device are both turned into exceptions, so they
        // take the same path as a network error.
        if (!read.error.isEmpty())
            throw UserError(u"Cannot read %1: %2"_s.arg(QFileInfo(path).fileName(), read.error));
        HttpService http(u"http://"_s + record.wifiIP());
        if (!co_await http.otaUpdate(read.bytes))
            throw UserError(u"Device returned failure"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (!failure) {
            if (dialog)
                dialog->closeWith(u"updated"_s);
            m_context.messageBar.showMessage(tr("Firmware update successful"));
        } else {
            m_context.messageBar.showMessage(tr("Update failed: ") + errorText(failure));
            // After a failure the flag drops at once; after a success it stays up for otaFlagHold
            // longer, until the timer below clears it.
            if (bluetooth)
                bluetooth->setOtaInProgress(false);
        }
        if (dialog)
            dialog->setUpdating(false);
    }
    // Let the flag go also when the screen has closed meanwhile: left set, it would keep every
    // later dropped link from being reconnected.
    if (bluetooth)
        QTimer::singleShot(TimeScale::scaled(otaFlagHold), bluetooth, [bluetooth] {
            if (bluetooth && bluetooth->isOtaInProgress())
                bluetooth->setOtaInProgress(false);
        });
}

// Places the four sections for the given form and does nothing if that form already stands. Wide
// puts the card and the actions in a fixed column beside the playlists and albums; narrow stacks
// all four in one scrolling column.
void DevicePage::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;

    // The sections live for the whole screen; only the layout around them is rebuilt.
    for (QWidget *section :
         {static_cast<QWidget *>(m_card), m_actionsSlot, m_playlistsSlot, m_albumsSlot})
        section->setParent(nullptr);
    if (m_wideView) {
        // The sections were detached above, so only the empty frame goes; still inside, they would
        // be deleted as its children. deleteLater leaves the old widgets alive until the event now
        // being handled is done.
        m_wideView->deleteLater();
        m_wideView = nullptr;
    }
    if (m_narrowScroll) {
        m_narrowScroll->deleteLater();
        m_narrowScroll = nullptr;
    }

    if (wide) {
        m_wideView = new QWidget(m_content);
        auto *row = new QHBoxLayout(m_wideView);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(24);
        auto *left = new QWidget;
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->setSpacing(0);
        leftColumn->addWidget(m_card, 0, Qt::AlignHCenter);
        leftColumn->addSpacing(24);
        leftColumn->addWidget(m_actionsSlot);
        // Takes up the spare height, so that the card and the actions stay at the top in a tall
        // window.
        leftColumn->addStretch(1);
        QScrollArea *leftScroll = makeScroll(m_wideView, left, false);
        leftScroll->setObjectName(u"leftColumn"_s);
        leftScroll->setFixedWidth(460);
        row->addWidget(leftScroll);
        auto *right = new QVBoxLayout;
        right->setSpacing(16);
        // The numbers are stretch factors: of 1000 pixels left after the spacing, the playlists
        // get 350 and the albums 650, as far as their size limits allow.
        right->addWidget(m_playlistsSlot, 35);
        right->addWidget(m_albumsSlot, 65);
        row->addLayout(right, 1);
        m_content->layout()->addWidget(m_wideView);
        m_wideView->show();
    } else {
        auto *column = new QWidget;
        auto *l = new QVBoxLayout(column);
        l->setContentsMargins(20, 20, 20, 20);
        l->setSpacing(24);
        l->addWidget(m_card);
        l->addWidget(m_actionsSlot);
        l->addWidget(m_playlistsSlot);
        l->addWidget(m_albumsSlot);
        l->addStretch(1);
        m_narrowScroll = makeScroll(m_content, column, true);
        m_narrowScroll->setObjectName(u"narrowColumn"_s);
        m_content->layout()->addWidget(m_narrowScroll);
        m_narrowScroll->show();
    }
    // Changing a widget's parent hides it, so after the move each section has to be shown again.
    for (QWidget *section :
         {static_cast<QWidget *>(m_card), m_actionsSlot, m_playlistsSlot, m_albumsSlot})
        section->show();
}

// Brings the page in line with the current state. It runs on every provider change, theme change
// and resize and after the update check, so it has to bear being repeated with nothing new.
void DevicePage::render()
{
    // Laid out once shown, at the window's real width.
    if (!m_opened)
        return;
    const auto &device = m_deviceProvider.connectedDevice();
    if (!device) {
        // Only the stack is switched; the sections keep their places for the next record.
        m_stack->setCurrentWidget(m_noDevice);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    // The whole window's width decides the form, not the page's own, and a width equal to
    // wideLayoutMinWidth already counts as wide.
    const int windowWidth = window()->width();
    const bool wide = windowWidth >= wideLayoutMinWidth;
    arrange(wide);
    m_card->setDevice(*device, m_deviceProvider.isWifiConnected(), wide, windowWidth);
    // Centred, the panel keeps its own width; with the alignment cleared it fills the slot, as the
    // narrow form needs.
    static_cast<QVBoxLayout *>(m_actionsSlot->layout())
        ->setAlignment(m_actions, wide ? Qt::AlignHCenter : Qt::Alignment());
    m_actions->setState({.form = wide ? ActionsPanel::Form::Wide : ActionsPanel::Form::Narrow,
                         .wifiConnected = m_deviceProvider.isWifiConnected(),
                         .firmwareBadge = hasFirmwareUpdate(),
                         .versionLine = m_versionLine,
                         .appUpdate = hasAppUpdate()});
}

} // namespace quillora
