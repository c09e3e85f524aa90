#include "device_page.h"

#include "app/message_bar.h"
#include "dialogs/overlay_dialog.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/http_service.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/time_scale.h"
#include "widgets/device_card.h"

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

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->toString();
    return QString::fromUtf8(error.what());
}

} // namespace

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
    , m_playlistsSlot(new QWidget)
    , m_albumsSlot(new QWidget)
{
    setObjectName(u"devicePage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    m_actionsSlot->setObjectName(u"actionsSlot"_s);
    m_playlistsSlot->setObjectName(u"playlistsSlot"_s);
    m_albumsSlot->setObjectName(u"albumsSlot"_s);
    for (QWidget *slot : {m_actionsSlot, m_playlistsSlot, m_albumsSlot}) {
        auto *l = new QVBoxLayout(slot);
        l->setContentsMargins(0, 0, 0, 0);
    }

    // No record: a way back to scanning.
    {
        auto *l = new QVBoxLayout(m_noDevice);
        l->addStretch(1);
        auto *icon = new IconLabel(icons::phonelinkOff, 64, m_noDevice);
        icon->setColor(AppTheme::current().colors().textTertiary);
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
    m_stack->addWidget(m_noDevice);
    m_stack->addWidget(m_content);

    m_whistleTimer.setInterval(TimeScale::scaled(keepAliveInterval));
    connect(&m_whistleTimer, &QTimer::timeout, this,
            [this] { startDetached(whistleTick(), u"keep-alive"_s); });

    // While shown, a greeting without a network opens the WiFi list, once at a time.
    m_bluetooth.setOnWifiConfigNeeded([self = QPointer<DevicePage>(this)] {
        if (!self || self->m_isWifiDialogShown)
            return;
        self->m_isWifiDialogShown = true;
        startDetached(self->showWifiConfigDialog(), u"WiFi setup"_s);
    });

    connect(&m_deviceProvider, &DeviceProvider::changed, this, &DevicePage::render);
    AppTheme::follow(this, [this] { render(); });
}

DevicePage::~DevicePage()
{
    m_whistleTimer.stop();
    m_bluetooth.setOnWifiConfigNeeded({});
    startDetached(m_bluetooth.manualDisconnect(), u"manualDisconnect on close"_s);
    m_deviceProvider.disconnectDevice(m_remoteId);
}

void DevicePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    render();
    startDetached(connectDevice(), u"connect device"_s);
}

void DevicePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    render();
}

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
            const auto &device = m_deviceProvider.connectedDevice();
            if (device && !device->wifiIP().isEmpty())
                break;
            if (i % 2 == 1)
                co_await m_bluetooth.getGreetInfo();
        }
        if (!self)
            co_return;
        if (m_deviceProvider.isWifiConnected()) {
            const QString ip = m_deviceProvider.connectedDevice()->wifiIP();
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
    m_whistleTimer.stop();
    m_whistleTimer.start();
}

QCoro::Task<> DevicePage::whistleTick()
{
    QPointer<DevicePage> self(this);
    const auto &device = m_deviceProvider.connectedDevice();
    if (!device || device->wifiIP().isEmpty())
        co_return;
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

QCoro::Task<> DevicePage::checkLogEnabled(QString ip)
{
    QPointer<DevicePage> self(this);
    if (QSettings().value(QString(logPromptDismissedKey), false).toBool())
        co_return;
    HttpService http(u"http://"_s + ip);
    try {
        const QJsonObject config = co_await http.getLogConfig();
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

    if (answer == u"enable") {
        try {
            if (co_await http.updateLogConfig(7, true) && self)
                m_context.messageBar.showMessage(tr("Logging enabled"));
        } catch (const std::exception &) {
        }
    } else if (answer == u"dismiss") {
        QSettings().setValue(QString(logPromptDismissedKey), true);
    }
}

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
        m_whistleTimer.stop();
        startDetached(m_bluetooth.manualDisconnect(), u"manualDisconnect"_s);
        m_deviceProvider.disconnectDevice(m_remoteId);
        m_context.messageBar.showMessage(tr("Device disconnected"));
        m_context.navigator.popUntilFirst();
    } catch (const std::exception &error) {
        if (self)
            m_context.messageBar.showMessage(errorText(error));
    }
}

void DevicePage::onPopRefused()
{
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

QCoro::Task<> DevicePage::showWifiConfigDialog()
{
    co_return;
}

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
        leftColumn->addStretch(1);
        m_leftScroll = makeScroll(m_wideView, left, false);
        m_leftScroll->setObjectName(u"leftColumn"_s);
        m_leftScroll->setFixedWidth(460);
        row->addWidget(m_leftScroll);
        auto *right = new QVBoxLayout;
        right->setSpacing(16);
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
    for (QWidget *section :
         {static_cast<QWidget *>(m_card), m_actionsSlot, m_playlistsSlot, m_albumsSlot})
        section->show();
}

void DevicePage::render()
{
    const auto &device = m_deviceProvider.connectedDevice();
    if (!device) {
        m_stack->setCurrentWidget(m_noDevice);
        Q_EMIT rendered();
        return;
    }
    m_stack->setCurrentWidget(m_content);
    const int windowWidth = window()->width();
    const bool wide = windowWidth >= wideLayoutMinWidth;
    arrange(wide);
    m_card->setDevice(*device, m_deviceProvider.isWifiConnected(), wide, windowWidth);
    Q_EMIT rendered();
}

} // namespace quillora
