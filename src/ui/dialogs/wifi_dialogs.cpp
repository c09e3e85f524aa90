/*
 * Two overlay dialogs take the user from a list of WiFi networks to a name and a password. The
 * list dialog draws its rows from the networks held by BluetoothProvider and redraws them after it
 * signals a change. A tap on a row, or Cancel, goes through finish(), which stores the answer and
 * closes, and choose() hands that answer to the awaiting caller. The password dialog starts from a
 * known network name or asks for one, then reports name and password through connectRequested
 * without closing itself.
 */
#include "wifi_dialogs.h"

#include "providers/bluetooth_provider.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "widgets/progress_ring.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Fixed colours that do not follow the theme, unlike those taken from ThemeColors.
const QColor signalGreen(0x4C, 0xAF, 0x50);
const QColor signalOrange(0xFF, 0x98, 0x00);
const QColor signalRed(0xF4, 0x43, 0x36);
const QColor noteBlue(0x21, 0x96, 0xF3);

/// A tappable row of the list: an icon, a title and an optional subtitle.
class TapRow final : public QFrame
{
public:
    // The row takes over the icon, which callers make without a parent. An empty subtitle adds no
    // second label, so the manual entry is a single line.
    TapRow(IconLabel *icon, const QString &title, const QString &subtitle, QWidget *parent)
        : QFrame(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // QLabel is itself a QFrame, so the style rules select on this property; a plain QFrame
        // rule would also reach the labels inside the row.
        setProperty("tapRow", true);
        AppTheme::followStyle(this, [](const ThemeColors &c) {
            return u"QFrame[tapRow=\"true\"] { border-radius: 8px; }"
                   u"QFrame[tapRow=\"true\"]:hover { background: %1; }"_s.arg(c.inputFill.name());
        });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(16);
        icon->setParent(this);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(u"rowTitle"_s);
        // Network names come from outside, so one that contains markup is shown letter by letter
        // instead of being rendered.
        titleLabel->setTextFormat(Qt::PlainText);
        AppTheme::followStyle(titleLabel, [](const ThemeColors &c) {
            return u"font-size: 15px; color: %1; background: transparent;"_s.arg(
                c.textPrimary.name());
        });
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto *subtitleLabel = new QLabel(subtitle, this);
            subtitleLabel->setObjectName(u"rowSubtitle"_s);
            subtitleLabel->setTextFormat(Qt::PlainText);
            AppTheme::followStyle(subtitleLabel, [](const ThemeColors &c) {
                return u"font-size: 13px; color: %1; background: transparent;"_s.arg(
                    c.textSecondary.name());
            });
            texts->addWidget(subtitleLabel);
        }
        row->addLayout(texts, 1);
    }

    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the rect test lets the user cancel by dragging off the row. With onTap unset, a
        // click does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap)
            onTap();
    }
};

} // namespace

// Network list --------------------------------------------------------------------------------

WifiNetworkListDialog::SignalClass WifiNetworkListDialog::signalClass(qint64 rssi)
{
    // Signal strength in dBm, nearer zero being stronger. Both limits are inclusive: -50 gives the
    // full green icon, -51 and -70 the two-bar orange one, -71 the one-bar red one.
    if (rssi >= -50)
        return {icons::wifi, signalGreen};
    if (rssi >= -70)
        return {icons::wifi2Bar, signalOrange};
    return {icons::wifi1Bar, signalRed};
}

// The widgets made in this list start without a parent and are handed over further down. m_rows is
// built on m_rowsHost, so the class has to declare m_rowsHost first: members are initialised in
// declaration order.
WifiNetworkListDialog::WifiNetworkListDialog(QWidget *anchor, BluetoothProvider &bluetooth)
    : OverlayDialog(anchor)
    , m_bluetooth(&bluetooth)
    , m_ring(new ProgressRing(20))
    , m_rowsHost(new QWidget)
    , m_rows(new QVBoxLayout(m_rowsHost))
    , m_emptyText(new QLabel)
{
    setObjectName(u"wifiNetworkListDialog"_s);
    setBarrierDismissible(false);
    setTitle(tr("Select WiFi"));
    m_ring->setStrokeWidth(2);
    m_ring->setObjectName(u"wifiScanningRing"_s);
    addTitleWidget(m_ring);

    auto *content = new QWidget(panel());
    // The fixed size keeps the dialog steady while rows come and go or the empty text replaces the
    // list.
    content->setFixedSize(300, 450);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *note = new QFrame(content);
    note->setObjectName(u"wifiNote"_s);
    // The background is noteBlue at a tenth of full opacity, written in decimal: 0x21, 0x96, 0xF3
    // are 33, 150, 243. Change both together.
    note->setStyleSheet(u"QFrame#wifiNote { background: rgba(33,150,243,0.1); border-radius: 8px; }"
                        u"QLabel { background: transparent; }"_s);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(8);
    auto *noteIcon = new IconLabel(icons::info, 16, note);
    noteIcon->setColor(noteBlue);
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    auto *noteText = new QLabel(tr("Select a WiFi network for Panora to connect. Make sure your "
                                   "computer is on the same network."),
                                note);
    noteText->setWordWrap(true);
    noteText->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(noteBlue.darker(130).name()));
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);

    auto *scroll = m_scroll = new QScrollArea(content);
    scroll->setObjectName(u"wifiNetworkScroll"_s);
    // The host takes the viewport's width, so rows fill it and need no horizontal scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rowsHost->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(m_rowsHost);
    column->addWidget(scroll, 1);

    m_emptyText->setParent(content);
    m_emptyText->setObjectName(u"wifiEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    AppTheme::followText(m_emptyText, 14, &ThemeColors::textSecondary);
    // Same stretch as the scroll area: render() shows just one of the two, and a hidden widget
    // takes no room in a layout, so the visible one fills the middle.
    column->addWidget(m_emptyText, 1);

    auto *divider = new QFrame(content);
    divider->setFixedHeight(1);
    AppTheme::followStyle(divider, [](const ThemeColors &c) {
        return u"background: %1; border: none;"_s.arg(c.border.name());
    });
    column->addWidget(divider);

    auto *editIcon = new IconLabel(icons::edit, 24);
    editIcon->followColor(&ThemeColors::textSecondary);
    auto *manual = new TapRow(editIcon, tr("Enter WiFi name manually"), QString(), content);
    manual->setObjectName(u"wifiManualRow"_s);
    manual->onTap = [this] { finish(Choice::Manual); };
    column->addWidget(manual);

    contentLayout()->addWidget(content);
    // The 300 is the content's fixed width from above; the two have to change together.
    setPanelWidth(300 + 48);

    auto *cancel = addButton(tr("Cancel"), u"cancel"_s, u"text"_s, false);
    // Cancel also empties the provider's network list, which the other two ways out leave as it
    // is.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_bluetooth)
            m_bluetooth->clearWiFiNetworks();
        finish(Choice::Cancelled);
    });
    auto *rescan = addButton(tr("Rescan"), u"rescan"_s, u"text"_s, false);
    // The scan is not awaited here and the dialog stays open; ring and rows catch up when the
    // provider signals a change.
    connect(rescan, &QPushButton::clicked, this, [this] {
        if (m_bluetooth)
            startDetached(m_bluetooth->scanWiFi(), u"scanWiFi"_s);
    });

    // Rebuilt once per turn of the event loop, however many notifications came: a scan result
    // arrives in several messages, and a notification can come while the window is closing.
    connect(&bluetooth, &BluetoothProvider::changed, this, [this] {
        if (m_renderPending)
            return;
        m_renderPending = true;
        // With `this` as context, a timer still waiting when the dialog is destroyed does not call
        // render().
        QTimer::singleShot(0, this, &WifiNetworkListDialog::render);
    });
    // The first draw is direct, so networks the provider already holds appear without waiting for
    // a signal.
    render();
}

// `result` lives in the coroutine's frame, which survives the suspension, so the callback given to
// run() can write to it by reference. After the co_await only this local is read, and the dialog
// is not touched again.
QCoro::Task<WifiNetworkListDialog::Result> WifiNetworkListDialog::choose()
{
    Result result;
    std::function<void()> read = [this, &result] { result = m_result; };
    co_await run(std::move(read));
    co_return result;
}

void WifiNetworkListDialog::finish(Choice choice, const QString &ssid)
{
    // Stored before closing, because the callback from choose() reads m_result.
    m_result = {choice, ssid};
    closeWith(choice == Choice::Network  ? u"network"_s
              : choice == Choice::Manual ? u"manual"_s
                                         : u"cancel"_s);
}

// Reads the names back from the row widgets in display order. The trailing stretch has no widget
// and is skipped. Between a change and the render() it schedules, this still gives the old rows.
QStringList WifiNetworkListDialog::shownNetworks() const
{
    QStringList result;
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget *row = m_rows->itemAt(i)->widget())
            result.append(row->property("ssid").toString());
    return result;
}

void WifiNetworkListDialog::render()
{
    // Cleared before the early return; left set, it would stop later signals from scheduling a
    // redraw.
    m_renderPending = false;
    if (!m_bluetooth)
        return;
    const bool scanning = m_bluetooth->isWifiScanning();
    m_ring->setVisible(scanning);

    // takeAt() hands over the layout item but not its widget, so each is freed separately. Rows
    // are hidden at once because deleteLater() waits for the event loop, and they would otherwise
    // linger among the new ones.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const QList<WiFiNetwork> &networks = m_bluetooth->wifiNetworks();
    // The provider's order is kept, with no sorting or merging: two entries with the same name
    // make two rows that give the same answer.
    for (const WiFiNetwork &network : networks) {
        const SignalClass signal = signalClass(network.rssi());
        auto *icon = new IconLabel(signal.icon, 24);
        icon->setObjectName(u"wifiSignalIcon"_s);
        icon->setColor(signal.color);
        auto *row =
            new TapRow(icon, network.ssid(), tr("Signal: %1 dBm").arg(network.rssi()), m_rowsHost);
        row->setObjectName(u"wifiNetworkRow"_s);
        row->setProperty("ssid", network.ssid());
        // The handler needs its own copy: `network` refers into the provider's list, which can be
        // cleared or replaced before the tap.
        const QString ssid = network.ssid();
        row->onTap = [this, ssid] { finish(Choice::Network, ssid); };
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so a short list sits at the top.
    m_rows->addStretch(1);

    const bool empty = networks.isEmpty();
    m_scroll->setVisible(!empty);
    m_emptyText->setVisible(empty);
    // Rows already found stay visible during a scan; the scanning text appears only while the list
    // is empty, the ring in both cases.
    m_emptyText->setText(scanning ? tr("Scanning...") : tr("No WiFi networks found"));
}

// Credentials ---------------------------------------------------------------------------------

WifiPasswordDialog::WifiPasswordDialog(QWidget *anchor, std::optional<QString> ssid)
    : OverlayDialog(anchor)
    , m_isManual(!ssid.has_value())
    , m_ssid(ssid.value_or(QString()))
    , m_passwordField(new QLineEdit)
    , m_visibility(new QAction(m_passwordField))
    , m_connect(nullptr)
{
    setObjectName(u"wifiPasswordDialog"_s);
    setBarrierDismissible(false);
    // The mode depends on whether a name was passed, not on its content: an empty but present
    // string still counts as a selected network.
    setTitle(m_isManual ? tr("Configure WiFi") : tr("Enter Password"));

    const auto fieldLabel = [&](const QString &text) {
        auto *label = new QLabel(text, panel());
        AppTheme::followText(label, 14, &ThemeColors::textSecondary);
        return label;
    };

    // m_ssidField is made only in this branch, which is why ssidText() tests m_isManual before
    // using it.
    if (m_isManual) {
        m_ssidField = new QLineEdit(panel());
        m_ssidField->setObjectName(u"wifiNameField"_s);
        m_ssidField->setPlaceholderText(tr("WiFi Name"));
        m_ssidField->setAccessibleName(tr("WiFi Name"));
        contentLayout()->addWidget(fieldLabel(tr("WiFi Name")));
        contentLayout()->addWidget(m_ssidField);
    } else {
        auto *selected = new QWidget(panel());
        selected->setObjectName(u"wifiSelectedNetwork"_s);
        auto *row = new QHBoxLayout(selected);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto *icon = new IconLabel(icons::wifi, 24, selected);
        icon->followColor(&ThemeColors::textSecondary);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(m_ssid, selected);
        name->setObjectName(u"wifiSelectedSsid"_s);
        name->setTextFormat(Qt::PlainText);
        AppTheme::followText(name, 15, &ThemeColors::textPrimary);
        auto *subtitle = new QLabel(tr("Selected network"), selected);
        AppTheme::followText(subtitle, 13, &ThemeColors::textSecondary);
        texts->addWidget(name);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        contentLayout()->addWidget(selected);
    }

    m_passwordField->setParent(panel());
    m_passwordField->setObjectName(u"wifiPasswordField"_s);
    m_passwordField->setPlaceholderText(tr("WiFi Password"));
    m_passwordField->setAccessibleName(tr("WiFi Password"));
    m_visibility->setObjectName(u"passwordVisibility"_s);
    m_passwordField->addAction(m_visibility, QLineEdit::TrailingPosition);
    connect(m_visibility, &QAction::triggered, this, [this] { setShowPassword(!m_showPassword); });
    connect(m_passwordField, &QLineEdit::returnPressed, this, &WifiPasswordDialog::requestConnect);
    contentLayout()->addWidget(fieldLabel(tr("WiFi Password")));
    contentLayout()->addWidget(m_passwordField);
    // Passing the current state back in leaves the echo mode as it was and remakes the icon, whose
    // colour is fixed when it is made.
    AppTheme::follow(this, [this] { setShowPassword(m_showPassword); });

    auto *cancel = addButton(tr("Cancel"), u"cancel"_s);
    // Auto-default is off on both buttons, leaving Enter in the password field to the
    // returnPressed connection.
    cancel->setAutoDefault(false);
    m_connect = addButton(tr("Connect"), u"connect"_s, QString(), false);
    m_connect->setAutoDefault(false);
    connect(m_connect, &QPushButton::clicked, this, &WifiPasswordDialog::requestConnect);
}

QString WifiPasswordDialog::ssidText() const
{
    return m_isManual ? m_ssidField->text() : m_ssid;
}

QString WifiPasswordDialog::passwordText() const
{
    return m_passwordField->text();
}

void WifiPasswordDialog::setShowPassword(bool show)
{
    m_showPassword = show;
    m_passwordField->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    // The icon shows what a click does: a crossed-out eye hides a visible password.
    m_visibility->setIcon(materialIcon(show ? icons::visibilityOff : icons::visibility,
                                       AppTheme::current().colors().textSecondary, 20));
    m_visibility->setToolTip(show ? tr("Hide password") : tr("Show password"));
}

// Sends both texts exactly as typed, without trimming or checking, once for each click or Enter.
// The receiver can therefore get empty texts or repeated requests.
void WifiPasswordDialog::requestConnect()
{
    Q_EMIT connectRequested(ssidText(), passwordText());
}

void WifiPasswordDialog::showEvent(QShowEvent *event)
{
    OverlayDialog::showEvent(event);
    // With the network known, only the password is left to type. In manual mode the focus is not
    // moved here.
    if (!m_isManual)
        m_passwordField->setFocus();
}

} // namespace quillora
