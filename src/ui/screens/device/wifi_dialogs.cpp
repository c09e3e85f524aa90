/*
 * Builds the two dialogs for putting the frame on WiFi: one picks a network, the other takes its
 * password. The list dialog mirrors the networks held by BluetoothProvider: its change
 * notifications queue render(), which matches rows to networks by SSID. Network rows, the manual
 * row and "Cancel" all end in finish(), which stores the result before closing so that choose()
 * can return it. The password dialog knows nothing of the provider; it keeps the typed text in its
 * fields, where callers read it through getters. Both take their colours through AppTheme
 * followers, so a change of look restyles an open dialog.
 */
#include "wifi_dialogs.h"

#include "kit/progress_ring.h"
#include "kit/row_button.h"
#include "kit/scroll_column.h"
#include "providers/bluetooth_provider.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// The signal colours, in the order of the classes: strong, fair, weak.
QColor ThemeColors::*const signalColours[] = {&ThemeColors::success, &ThemeColors::warning,
                                              &ThemeColors::danger};

/// The list's content: 300 × 450 where the window has room, shorter (down to the note, one
/// network and the manual row) where it has not.
class ListContent final : public QWidget
{
public:
    static constexpr int width = 300;
    static constexpr int height = 450;

    explicit ListContent(QWidget *parent)
        : QWidget(parent)
    {
        // The width is pinned while the height stays flexible: with the Preferred policy, the 450
        // of sizeHint() is a wish the layout may cut down to the minimum its contents need.
        setFixedWidth(width);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return {width, height}; }
    // The word-wrapped note makes the inner layout's height depend on its width. Passing that on
    // would let the parent layout compute a height from the contents and ignore the 450 of
    // sizeHint().
    bool hasHeightForWidth() const override { return false; }
};

/// A row of the list, a title and an optional subtitle.
RowButton *makeRow(IconLabel *icon, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *row = new RowButton(parent);
    row->setLeading(icon);
    row->setTitle(title);
    row->setSubtitle(subtitle);
    row->setRadius(8);
    AppTheme::followText(row->titleLabel(), 15, &ThemeColors::textPrimary);
    AppTheme::followText(row->subtitleLabel(), 13, &ThemeColors::textSecondary);
    return row;
}

} // namespace

// Network list --------------------------------------------------------------------------------

WifiNetworkListDialog::SignalClass WifiNetworkListDialog::signalClass(qint64 rssi)
{
    // Both bounds are inclusive and tested from strong to weak: -50 dBm is strong, -51 to -70
    // fair, -71 and below weak. The colour returned is one of the entries of signalColours, which
    // render() relies on to turn it back into an index.
    if (rssi >= -50)
        return {icons::wifi, signalColours[0]};
    if (rssi >= -70)
        return {icons::wifi2Bar, signalColours[1]};
    return {icons::wifi1Bar, signalColours[2]};
}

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

    auto *content = new ListContent(panel());
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *note = new QFrame(content);
    note->setObjectName(u"wifiNote"_s);
    note->setStyleSheet(u"QFrame#wifiNote { background: rgba(33,150,243,0.1); border-radius: 8px; }"
                        u"QLabel { background: transparent; }"_s);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(8);
    auto *noteIcon = new IconLabel(icons::info, 16, note);
    noteIcon->followColor(&ThemeColors::info);
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    auto *noteText = new QLabel(tr("Select a WiFi network for Panora to connect. Make sure your "
                                   "computer is on the same network."),
                                note);
    noteText->setWordWrap(true);
    AppTheme::followText(noteText, 12, &ThemeColors::info);
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);

    // The networks scroll between the note and the manual row, which stays in view: in a short
    // window the list gets shorter before the dialog has to scroll.
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_scroll = makeScrollColumn(m_rowsHost, content);
    m_scroll->setObjectName(u"wifiNetworkScroll"_s);
    m_scroll->setMinimumHeight(56);
    column->addWidget(m_scroll, 1);
    // The stretch keeps a short list at the top. render() inserts rows by index from 0, so the
    // stretch stays behind them.
    m_rows->addStretch(1);

    m_emptyText->setParent(content);
    m_emptyText->setObjectName(u"wifiEmptyText"_s);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setMinimumHeight(56);
    AppTheme::followText(m_emptyText, 14, &ThemeColors::textSecondary);
    // Takes the same stretch as the scroll area because it stands in for it: render() shows
    // exactly one of the two, so the manual row keeps its place at the bottom.
    column->addWidget(m_emptyText, 1);

    auto *divider = new QFrame(content);
    divider->setFixedHeight(1);
    AppTheme::followStyle(divider, [](const ThemeColors &c) {
        return u"background: %1; border: none;"_s.arg(c.border.name());
    });
    column->addWidget(divider);

    auto *editIcon = new IconLabel(icons::edit, 24);
    editIcon->followColor(&ThemeColors::textSecondary);
    m_manualRow = makeRow(editIcon, tr("Enter WiFi name manually"), QString(), content);
    m_manualRow->setObjectName(u"wifiManualRow"_s);
    connect(m_manualRow, &RowButton::clicked, this, [this] { finish(Choice::Manual); });
    column->addWidget(m_manualRow);

    contentLayout()->addWidget(content);
    // 48 px wider than the content, 300 + 48 = 348, so this follows if ListContent::width changes.
    setPanelWidth(ListContent::width + 48);

    auto *cancel = addButton(tr("Cancel"), Outcome::Cancel, ButtonRole::Text, ButtonAction::Stays);
    // The provider's networks are cleared only on this path; picking a network or the manual row
    // leaves them in place. m_bluetooth is a QPointer, so it reads as null once the provider is
    // gone, and the dialog can still be cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_bluetooth)
            m_bluetooth->clearWiFiNetworks();
        finish(Choice::Cancelled);
    });
    setEscapeButton(cancel);
    auto *rescan = addButton(tr("Rescan"), Outcome::Rescan, ButtonRole::Text, ButtonAction::Stays);
    // The scan is started without waiting for it, and the dialog stays open. Its progress and
    // results come back through BluetoothProvider::changed and render().
    connect(rescan, &QPushButton::clicked, this, [this] {
        if (m_bluetooth)
            startDetached(m_bluetooth->scanWiFi(), u"scanWiFi"_s);
    });

    // Rebuilt once per turn of the event loop, however many notifications came: a scan result
    // arrives in several messages, and a notification can come while the window is closing.
    connect(&bluetooth, &BluetoothProvider::changed, this, [this] {
        // Of five notifications in one turn, the first sets the flag and starts the timer and the
        // other four return here. render() clears the flag again.
        if (m_renderPending)
            return;
        m_renderPending = true;
        QTimer::singleShot(0, this, &WifiNetworkListDialog::render);
    });
    // Called directly rather than queued, because the next line needs the rows to exist. It must
    // also come after m_manualRow is created, which render() links into the Tab order.
    render();
    setInitialFocus(m_networkRows.isEmpty() ? m_manualRow : m_networkRows.first());
}

QCoro::Task<WifiNetworkListDialog::Result> WifiNetworkListDialog::choose()
{
    Result result;
    // The callback copies the result out of the dialog into a local of this coroutine, so nothing
    // after the co_await touches the dialog. If it closes without finish(), the result keeps its
    // default, Cancelled with an empty SSID.
    std::function<void()> read = [this, &result] { result = m_result; };
    co_await run(std::move(read));
    co_return result;
}

void WifiNetworkListDialog::finish(Choice choice, const QString &ssid)
{
    // Stored before closeWith(), since closing is what lets choose() read it. The SSID is empty
    // unless the choice is Network.
    m_result = {choice, ssid};
    closeWith(choice == Choice::Network  ? Outcome::Network
              : choice == Choice::Manual ? Outcome::Manual
                                         : Outcome::Cancel);
}

QStringList WifiNetworkListDialog::shownNetworks() const
{
    QStringList result;
    for (const RowButton *row : m_networkRows)
        result.append(row->property("ssid").toString());
    return result;
}

void WifiNetworkListDialog::render()
{
    // Cleared before the early return below, so that a later notification can queue a render
    // again.
    m_renderPending = false;
    if (!m_bluetooth)
        return;
    const bool scanning = m_bluetooth->isWifiScanning();
    m_ring->setVisible(scanning);

    // Rows are kept per network, so that the one with the keyboard focus (or under the pointer)
    // survives a new scan message.
    QHash<QString, RowButton *> old;
    for (RowButton *row : std::as_const(m_networkRows))
        old.insert(row->property("ssid").toString(), row);
    // Taken before the rows are rearranged, to tell later whether the focused row was among those
    // removed.
    const bool hadFocus = std::any_of(m_networkRows.cbegin(), m_networkRows.cend(),
                                      [](const RowButton *row) { return row->hasFocus(); });
    m_networkRows.clear();
    const QList<WiFiNetwork> &networks = m_bluetooth->wifiNetworks();
    int position = 0;
    for (const WiFiNetwork &network : networks) {
        const SignalClass signal = signalClass(network.rssi());
        const QString subtitle = tr("Signal: %1 dBm").arg(network.rssi());
        // take() also removes the entry, so what is left in `old` after the loop is exactly the
        // rows whose network has gone.
        RowButton *row = old.take(network.ssid());
        if (!row) {
            auto *icon = new IconLabel(signal.icon, 24);
            icon->setObjectName(u"wifiSignalIcon"_s);
            // Drawn in the colour of its class in the look on show, now and after a change.
            AppTheme::follow(icon, [icon] {
                // Read when the look changes, not captured, so a reused row gets the colour of its
                // latest signal. Before the property is set, the missing value converts to 0,
                // still a valid index.
                const int level = icon->property("signalLevel").toInt();
                icon->setColor(AppTheme::current().colors().*signalColours[level]);
            });
            row = makeRow(icon, network.ssid(), subtitle, m_rowsHost);
            row->setObjectName(u"wifiNetworkRow"_s);
            row->setProperty("ssid", network.ssid());
            // The handler keeps its own copy, as the provider's list may change before the click.
            // A row keeps its SSID for life, so a reused row needs no new connection.
            const QString ssid = network.ssid();
            connect(row, &RowButton::clicked, this,
                    [this, ssid] { finish(Choice::Network, ssid); });
        }
        auto *icon = row->findChild<IconLabel *>(u"wifiSignalIcon"_s);
        icon->setCodePoint(signal.icon);
        // Turns the colour back into its index for the follower above: -60 dBm gives `warning`,
        // index 1. The search always succeeds because signalClass() picks from the same array.
        const auto level =
            std::find(std::begin(signalColours), std::end(signalColours), signal.color) -
            std::begin(signalColours);
        icon->setProperty("signalLevel", int(level));
        // Setting the property does not run the follower, so the new colour is applied here as
        // well.
        icon->setColor(AppTheme::current().colors().*signal.color);
        row->setSubtitle(subtitle);
        // Inserting a row already in the layout moves it. With rows A, B and a new order B, A, B
        // goes to 0 and A to 1; rows not placed yet slide down behind.
        m_rows->insertWidget(position++, row);
        row->show();
        m_networkRows.append(row);
    }
    for (RowButton *gone : std::as_const(old)) {
        m_rows->removeWidget(gone);
        // deleteLater() waits for the event loop, so the row is hidden now to keep it off the
        // screen until then.
        gone->hide();
        gone->deleteLater();
    }
    // The rows follow the list's order for Tab as well as for the arrow keys.
    QWidget *previous = nullptr;
    for (RowButton *row : std::as_const(m_networkRows)) {
        if (previous)
            setTabOrder(previous, row);
        previous = row;
    }
    if (previous)
        setTabOrder(previous, m_manualRow);
    // Focus moves only if a network row had it and that row is gone. A user on "Rescan" or the
    // manual row is not pulled away by a new scan message.
    if (hadFocus && !std::any_of(m_networkRows.cbegin(), m_networkRows.cend(),
                                 [](const RowButton *row) { return row->hasFocus(); }))
        (m_networkRows.isEmpty() ? m_manualRow : m_networkRows.first())
            ->setFocus(Qt::OtherFocusReason);

    const bool empty = networks.isEmpty();
    m_scroll->setVisible(!empty);
    m_emptyText->setVisible(empty);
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
    setTitle(m_isManual ? tr("Configure WiFi") : tr("Enter Password"));

    const auto fieldLabel = [&](const QString &text) {
        auto *label = new QLabel(text, panel());
        AppTheme::followText(label, 14, &ThemeColors::textSecondary);
        return label;
    };

    // m_ssidField exists only in the manual form and stays null otherwise; ssidText() and
    // keyPressEvent() depend on that.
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
        // The name is shown literally. With QLabel's automatic format, an SSID such as <b>Home</b>
        // would be taken for markup and lose its tags.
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
    // Adding the action makes the line edit create the tool button for it, so the search below has
    // to come after this.
    m_passwordField->addAction(m_visibility, QLineEdit::TrailingPosition);
    // The eye is a button of its own for the keyboard too: Tab reaches it, Space toggles.
    for (QToolButton *eye : m_passwordField->findChildren<QToolButton *>())
        if (eye->defaultAction() == m_visibility)
            eye->setFocusPolicy(Qt::TabFocus);
    connect(m_visibility, &QAction::triggered, this, [this] { setShowPassword(!m_showPassword); });
    contentLayout()->addWidget(fieldLabel(tr("WiFi Password")));
    contentLayout()->addWidget(m_passwordField);
    // The eye icon is painted in a theme colour and must be made again when the look changes.
    // Passing the current state keeps the password shown or hidden as it was.
    AppTheme::follow(this, [this] { setShowPassword(m_showPassword); });

    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    // Enter anywhere in the dialog presses "Connect", the default button.
    m_connect =
        addButton(tr("Connect"), Outcome::Connect, ButtonRole::Primary, ButtonAction::Submits);
    setInitialFocus(m_isManual ? m_ssidField : m_passwordField);
}

QString WifiPasswordDialog::ssidText() const
{
    // Returned as typed, without trimming, so in the manual form it can be empty or carry spaces.
    return m_isManual ? m_ssidField->text() : m_ssid;
}

QString WifiPasswordDialog::passwordText() const
{
    return m_passwordField->text();
}

void WifiPasswordDialog::setShowPassword(bool show)
{
    // The flag, echo mode, icon and texts change together here, so they cannot disagree.
    m_showPassword = show;
    m_passwordField->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    // The icon shows what a click does: a crossed-out eye hides a visible password.
    m_visibility->setIcon(materialIcon(show ? icons::visibilityOff : icons::visibility,
                                       AppTheme::current().colors().textSecondary, 20));
    m_visibility->setText(show ? tr("Hide password") : tr("Show password"));
    m_visibility->setToolTip(m_visibility->text());
}

void WifiPasswordDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter in the name field goes on to the password while there is none yet.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only the name field is held back: Enter in an empty password field still reaches the base
    // class, so a network without a password can be submitted. With a known SSID, m_ssidField is
    // null and this is skipped.
    if (enter && m_ssidField && m_ssidField->hasFocus() && m_passwordField->text().isEmpty()) {
        m_passwordField->setFocus(Qt::TabFocusReason);
        // Accepted and returned without calling the base class, so the same key press does not
        // also submit the dialog.
        event->accept();
        return;
    }
    OverlayDialog::keyPressEvent(event);
}

} // namespace quillora
