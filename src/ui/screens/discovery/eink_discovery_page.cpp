#include "eink_discovery_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "app/screen_operation.h"
#include "kit/card_shadow.h"
#include "kit/progress_ring.h"
#include "kit/row_button.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "pictures/waiting_pictures_bar.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "session/discovery_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int cardMaxWidth = 420;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

/// A frame of the list: initial circle, name, signal line and an arrow, the whole row a button.
class DeviceRow final : public RowButton
{
public:
    explicit DeviceRow(QWidget *parent)
        : RowButton(parent)
        , m_initial(new QLabel(u"Q"_s))
        , m_arrow(new IconLabel(icons::arrowForwardIos, 16))
    {
        titleLabel()->setObjectName(u"deviceName"_s);
        subtitleLabel()->setObjectName(u"deviceSignal"_s);
        m_initial->setFixedSize(40, 40);
        m_initial->setAlignment(Qt::AlignCenter);
        setLeading(m_initial);
        setTrailing(m_arrow);
        setPadding(QMargins(12, 10, 12, 10));
        setSpacing(12);
        AppTheme::follow(this, [this] { restyle(); });
    }

    void setItem(const ScanResultItem &item)
    {
        setTitle(item.name.isEmpty() ? DeviceProvider::defaultDeviceName() : item.name);
        setSubtitle(EinkDiscoveryPage::tr("Signal: %1 dBm").arg(item.rssi));
    }

private:
    void restyle()
    {
        const ThemeColors &c = AppTheme::current().colors();
        m_initial->setStyleSheet(AppTheme::displayStyle(20, c.onPrimary) +
                                 u" background: %1; border-radius: 20px;"_s.arg(c.primary.name()));
        titleLabel()->setStyleSheet(
            u"font-size: 15px; font-weight: 600; color: %1;"_s.arg(c.textPrimary.name()));
        subtitleLabel()->setStyleSheet(
            u"font-family: monospace; font-size: 12px; color: %1;"_s.arg(c.textSecondary.name()));
        m_arrow->setColor(c.textTertiary);
    }

    QLabel *m_initial;
    IconLabel *m_arrow;
};

} // namespace

/// The ripple backdrop: four expanding rings while scanning, a still disc otherwise.
class RippleBackdrop final : public QWidget
{
public:
    explicit RippleBackdrop(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setState(bool scanning, double progress)
    {
        if (scanning != m_scanning || !scanning) {
            m_scanning = scanning;
            m_progress = progress;
            update();
            return;
        }
        if (progress == m_progress)
            return;
        // Only where the rings were and where they are now: the screen's card and texts above
        // the backdrop are repainted in those thin bands alone, not whole at every frame; and
        // not where the card hides the rings, so the card and its rows are left alone.
        QRegion dirty = ringsRegion(m_progress) + ringsRegion(progress);
        if (m_cover && m_cover->isVisible()) {
            const QRect cover(mapFrom(window(), m_cover->mapTo(window(), QPoint(0, 0))),
                              m_cover->size());
            dirty -= QRegion(cover.adjusted(m_coverRadius, 0, -m_coverRadius, 0)) +
                     QRegion(cover.adjusted(0, m_coverRadius, 0, -m_coverRadius));
        }
        m_progress = progress;
        update(dirty);
    }

    /// An opaque card above the backdrop with rounded corners of `radius`: the rings are not
    /// shown through it, so what lies under it needs no repaint as they pass.
    void setCover(QWidget *cover, int radius)
    {
        m_cover = cover;
        m_coverRadius = radius;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppTheme::current().isDark();
        const QPointF centre = QRectF(rect()).center();
        if (!m_scanning) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(dark ? QColor(0xFF424242) : QColor(0xFFEEEEEE), 0.3));
            painter.drawEllipse(centre, 300.0, 300.0);
            return;
        }
        const QColor ring = dark ? QColor(0xFF616161) : QColor(0xFFE0E0E0);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 4; ++i) {
            const double phase = std::fmod(m_progress + i / 4.0, 1.0);
            const double radius = ringRadius(m_progress, i);
            if (radius <= 0)
                continue;
            QPen pen(withAlpha(ring, std::clamp(1.0 - phase, 0.0, 1.0) * 0.4), 1.5);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            // In short arcs, each only where the repaint needs it: a whole large circle is
            // rasterised as one shape of thousands of spans, which the painter hands to helper
            // threads and waits for, several times a frame; an arc of a few pixels is filled
            // right away on this thread.
            const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            const int arcs = std::clamp(int(std::ceil(2 * M_PI * radius / arcLength)), 8, 5760);
            const int span = 5760 / arcs; // sixteenths of a degree
            for (int a = 0; a < 5760; a += span) {
                const int length = std::min(span, 5760 - a);
                const double mid = (a + length / 2.0) / 16.0 * M_PI / 180.0;
                const QPointF at(centre.x() + radius * std::cos(mid),
                                 centre.y() - radius * std::sin(mid));
                const double reach = radius * (length / 16.0 * M_PI / 180.0) / 2 + 3;
                if (!event->region().intersects(
                        QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach)
                            .toAlignedRect()))
                    continue;
                painter.drawArc(circle, a, length);
            }
        }
    }

private:
    /// Ring i's radius at `progress`, or 0 when it is not drawn.
    double ringRadius(double progress, int i) const
    {
        const double phase = std::fmod(progress + i / 4.0, 1.0);
        const double radius = width() * 0.6 * phase;
        return radius <= 20 ? 0.0 : radius;
    }

    /// The bands the four rings cover at `progress` (with room for the pen and antialiasing), as
    /// a few rectangles: each band is cut in horizontal strips and each strip keeps the part of
    /// the band it holds, on both sides of the ring's hole. A region that follows the circles
    /// pixel by pixel would be cheaper to fill but far dearer to clip every widget above to.
    QRegion ringsRegion(double progress) const
    {
        const QPointF centre = QRectF(rect()).center();
        QRegion region;
        for (int i = 0; i < 4; ++i) {
            const double radius = ringRadius(progress, i);
            if (radius <= 0)
                continue;
            const double outer = radius + 3;
            const double inner = std::max(0.0, radius - 3);
            for (double top = std::floor(centre.y() - outer); top < centre.y() + outer;
                 top += strip) {
                const double bottom = top + strip;
                const double nearest =
                    (top <= centre.y() && centre.y() <= bottom)
                        ? 0.0
                        : std::min(std::abs(top - centre.y()), std::abs(bottom - centre.y()));
                const double farthest =
                    std::max(std::abs(top - centre.y()), std::abs(bottom - centre.y()));
                const double outerHalf = std::sqrt(outer * outer - nearest * nearest);
                const double innerHalf =
                    farthest < inner ? std::sqrt(inner * inner - farthest * farthest) : 0.0;
                const int y = int(top);
                const int left = int(std::floor(centre.x() - outerHalf));
                const int right = int(std::ceil(centre.x() + outerHalf));
                if (innerHalf < 1) {
                    region += QRect(left, y, right - left, strip);
                    continue;
                }
                const int holeLeft = int(std::ceil(centre.x() - innerHalf));
                const int holeRight = int(std::floor(centre.x() + innerHalf));
                region += QRect(left, y, holeLeft - left, strip);
                region += QRect(holeRight, y, right - holeRight, strip);
            }
        }
        return region & rect();
    }

    /// The length of the arcs a ring is drawn in, in pixels.
    static constexpr double arcLength = 20;
    /// The height of the strips the repainted bands are made of, in pixels.
    static constexpr int strip = 32;
    bool m_scanning = false;
    double m_progress = 0.0;
    QPointer<QWidget> m_cover;
    int m_coverRadius = 0;
};

EinkDiscoveryPage::EinkDiscoveryPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_bluetooth(context.registry.get<BluetoothProvider>())
    , m_session(new DiscoverySession(m_bluetooth, this))
{
    setObjectName(u"einkDiscoveryPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);

    // The clock runs on its own; the screen shows it at a modest frame rate (the rings grow a
    // few pixels a frame), so that a scan costs little of the processor.
    m_frameTimer.setInterval(frameInterval);
    m_frameTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        const bool scanning = m_session->isScanning();
        m_backdrop->setState(scanning, rippleProgress());
        m_headerIcon->setRotation(scanning && m_scanClock.isValid()
                                      ? double(m_scanClock.elapsed() % spinMs) / double(spinMs) *
                                            6.28
                                      : 0.0);
    });

    buildUi();
    connect(&m_bluetooth, &BluetoothProvider::changed, this, &EinkDiscoveryPage::render);
    connect(m_session, &DiscoverySession::changed, this, &EinkDiscoveryPage::render);
    AppTheme::follow(this, [this] {
        m_styledScanning.reset();
        render();
    });
}

EinkDiscoveryPage::~EinkDiscoveryPage()
{
    // The session stops the scan as it goes; a page on its way out re-renders nothing.
    disconnect(&m_bluetooth, nullptr, this, nullptr);
    delete m_session;
}

bool EinkDiscoveryPage::isConnecting() const
{
    return m_session->isConnecting();
}

void EinkDiscoveryPage::buildUi()
{
    m_backdrop = new RippleBackdrop(this);

    auto *content = new QWidget;
    m_scroll = makeScrollColumn(content, this);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 40, 24, 40);
    column->setSpacing(0);
    column->addStretch(1);

    auto *title = new QLabel(tr("Connect Panora"), content);
    title->setObjectName(u"discoveryTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    auto *subtitle = new QLabel(tr("Select a device to begin customization"), content);
    subtitle->setObjectName(u"discoverySubtitle"_s);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(subtitle);
    column->addSpacing(32);

    // Pictures handed to the application from outside wait for the frame the user picks; the
    // row takes no room while none wait.
    m_waiting = new WaitingPicturesBar(m_context.pendingPictures,
                                       WaitingPicturesBar::Place::Discovery, content);
    m_waiting->setMaximumWidth(cardMaxWidth);
    auto *waitingRow = new QHBoxLayout;
    waitingRow->setContentsMargins(0, 0, 0, 16);
    waitingRow->addStretch(1);
    waitingRow->addWidget(m_waiting, 100);
    waitingRow->addStretch(1);
    column->addLayout(waitingRow);

    auto *card = new QFrame(content);
    card->setObjectName(u"discoveryCard"_s);
    m_backdrop->setCover(card, cardRadius);
    card->setMaximumWidth(cardMaxWidth);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    CardShadow::attach(card, {.blurRadius = 30,
                              .offset = QPoint(0, 10),
                              .colour = QColor(0, 0, 0, 25),
                              .cornerRadius = cardRadius});
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerIcon = new IconLabel(icons::search, 22, card);
    m_headerIcon->setObjectName(u"discoveryHeaderIcon"_s);
    m_searchField = new QLineEdit(card);
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setPlaceholderText(tr("Search devices"));
    m_searchField->setAccessibleName(tr("Search devices"));
    m_searchField->setClearButtonEnabled(true);
    // The field's clear button is named in words and reached by Tab, as every button is.
    if (auto *clear = m_searchField->findChild<QAction *>(u"_q_qlineeditclearaction"_s)) {
        clear->setText(tr("Clear search"));
        clear->setToolTip(tr("Clear search"));
        for (QObject *shown : clear->associatedObjects())
            if (auto *button = qobject_cast<QWidget *>(shown)) {
                button->setAccessibleName(tr("Clear search"));
                button->setFocusPolicy(Qt::TabFocus);
            }
    }
    m_bluetoothIcon = new IconLabel(icons::bluetooth, 22, card);
    m_bluetoothIcon->setObjectName(u"discoveryBluetoothIcon"_s);
    header->addWidget(m_headerIcon);
    header->addWidget(m_searchField, 1);
    header->addWidget(m_bluetoothIcon);
    cardLayout->addLayout(header);
    connect(m_searchField, &QLineEdit::textChanged, m_session, &DiscoverySession::setSearchText);

    m_listArea = new QWidget;
    m_listArea->setAccessibleName(tr("Devices"));
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    QScrollArea *listScroll = makeScrollColumn(m_listArea, card);
    listScroll->setObjectName(u"deviceList"_s);
    listScroll->setMinimumHeight(200);
    listScroll->setMaximumHeight(320);
    cardLayout->addWidget(listScroll);

    // The two empty states of the list.
    m_emptyScanning = new QWidget(m_listArea);
    {
        auto *l = new QVBoxLayout(m_emptyScanning);
        l->addStretch(1);
        auto *ring = new ProgressRing(28, m_emptyScanning);
        l->addWidget(ring, 0, Qt::AlignHCenter);
        l->addSpacing(16);
        auto *text = new QLabel(tr("SEARCHING FOR SIGNALS..."), m_emptyScanning);
        text->setObjectName(u"searchingText"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setProperty("role", u"tertiary"_s);
        text->setStyleSheet(u"font-size: 12px; letter-spacing: 2px;"_s);
        l->addWidget(text);
        l->addStretch(1);
    }
    m_emptyIdle = new QWidget(m_listArea);
    {
        auto *l = new QVBoxLayout(m_emptyIdle);
        l->addStretch(1);
        m_emptyIcon = new IconLabel(icons::bluetoothDisabled, 40, m_emptyIdle);
        m_emptyIcon->followColor(&ThemeColors::textTertiary);
        l->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
        l->addSpacing(12);
        m_emptyTitle = new QLabel(m_emptyIdle);
        m_emptyTitle->setObjectName(u"noDevicesText"_s);
        m_emptyTitle->setAlignment(Qt::AlignCenter);
        m_emptyTitle->setTextFormat(Qt::PlainText);
        m_emptyTitle->setWordWrap(true);
        m_emptyTitle->setStyleSheet(u"font-size: 15px; font-weight: 600;"_s);
        m_emptyHint = new QLabel(m_emptyIdle);
        m_emptyHint->setObjectName(u"noDevicesHint"_s);
        m_emptyHint->setAlignment(Qt::AlignCenter);
        m_emptyHint->setTextFormat(Qt::PlainText);
        m_emptyHint->setWordWrap(true);
        m_emptyHint->setProperty("role", u"secondary"_s);
        l->addWidget(m_emptyTitle);
        l->addWidget(m_emptyHint);
        l->addStretch(1);
    }
    m_listLayout->addWidget(m_emptyScanning, 1);
    m_listLayout->addWidget(m_emptyIdle, 1);
    m_listLayout->addStretch(0);

    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(card, 100);
    cardRow->addStretch(1);
    column->addLayout(cardRow);
    column->addSpacing(16);

    auto *note = new QLabel(tr("Please ensure Bluetooth is enabled"), content);
    note->setAlignment(Qt::AlignCenter);
    note->setProperty("role", u"secondary"_s);
    column->addWidget(note);
    column->addSpacing(16);

    m_scanButton = new QPushButton(content);
    m_scanButton->setObjectName(u"scanButton"_s);
    // Enter on the button scans (or stops), as Space does.
    m_scanButton->setAutoDefault(true);
    m_scanButton->setCursor(Qt::PointingHandCursor);
    m_scanButton->setMaximumWidth(cardMaxWidth);
    m_scanButton->setIconSize(QSize(20, 20));
    connect(m_scanButton, &QPushButton::clicked, this,
            [this] { startDetached(startScan(), u"startScan"_s); });
    // F5 looks for frames again, as "Scan" does; a scan already running goes on.
    shortcuts::bind(this, shortcuts::refresh(), [this] {
        if (!m_session->isScanning())
            startDetached(startScan(), u"startScan"_s);
    });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_scanButton, 100);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addSpacing(16);

    auto *footnote = new QLabel(
        tr("Ensure your Quillora device is powered on.\nBluetooth permission is required."),
        content);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setProperty("role", u"tertiary"_s);
    footnote->setStyleSheet(u"font-size: 12px;"_s);
    column->addWidget(footnote);
    column->addStretch(1);

    // The connecting overlay over the whole screen.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(u"connectingOverlay"_s);
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(u"QWidget#connectingOverlay { background: rgba(0,0,0,128); }"_s);
    {
        auto *l = new QVBoxLayout(m_overlay);
        auto *box = new QFrame(m_overlay);
        box->setObjectName(u"connectingCard"_s);
        auto *bl = new QVBoxLayout(box);
        bl->setContentsMargins(32, 24, 32, 24);
        bl->setSpacing(16);
        bl->addWidget(new ProgressRing(28, box), 0, Qt::AlignHCenter);
        auto *text = new QLabel(tr("Connecting..."), box);
        text->setAlignment(Qt::AlignCenter);
        bl->addWidget(text);
        l->addWidget(box, 0, Qt::AlignCenter);
    }
    m_overlay->hide();

    AppTheme::follow(this, [this, title, subtitle, card] {
        const ThemeColors &c = AppTheme::current().colors();
        title->setStyleSheet(AppTheme::displayStyle(34, c.textPrimary));
        subtitle->setStyleSheet(u"font-size: 15px; color: %1;"_s.arg(c.textSecondary.name()));
        card->setStyleSheet(u"QFrame#discoveryCard { background: %1; border: 1px solid %2; "
                            u"border-radius: %3px; }"_s.arg(c.card.name(), c.border.name(),
                                                            QString::number(cardRadius)));
        m_overlay->findChild<QFrame *>(u"connectingCard"_s)
            ->setStyleSheet(u"QFrame#connectingCard { background: %1; border-radius: 16px; }"_s.arg(
                c.surface.name()));
    });
}

QList<QWidget *> EinkDiscoveryPage::visibleRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        QWidget *w = m_listLayout->itemAt(i)->widget();
        if (w && w->property("uuid").isValid() && !w->isHidden())
            rows.append(w);
    }
    return rows;
}

double EinkDiscoveryPage::rippleProgress() const
{
    return m_scanClock.isValid() ? double(m_scanClock.elapsed() % rippleMs) / double(rippleMs)
                                 : 0.0;
}

void EinkDiscoveryPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    m_scroll->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

void EinkDiscoveryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    render();
    // After the first frame: drop any earlier link, then scan half a second later.
    QTimer::singleShot(0, m_session, &DiscoverySession::open);
}

QCoro::Task<> EinkDiscoveryPage::startScan()
{
    // A press of the button that cannot scan is answered with the reason (the list says so too).
    OperationFeedback shown(this, m_context.messageBar);
    shown.onFailure(QString(), OperationFeedback::ErrorForm::Message)
        .failureTone(MessageBar::Tone::Red);
    co_await runOperation(m_session->startScan(), std::move(shown));
}

QCoro::Task<> EinkDiscoveryPage::connectToDevice(ScanResultItem item)
{
    if (m_session->isConnecting())
        co_return;
    QPointer<EinkDiscoveryPage> self(this);
    DiscoverySession *session = m_session;
    OperationFeedback shown(this, m_context.messageBar);
    shown.onFailure(QString(), OperationFeedback::ErrorForm::Message)
        .failureTone(MessageBar::Tone::Red);
    if (!co_await runOperation(session->connectToDevice(item), std::move(shown)))
        co_return;
    routes::DeviceArguments arguments;
    arguments.remoteId = item.peripheral.uuid;
    co_await m_context.navigator.pushNamed(routes::device, arguments.toMap());
    if (self)
        session->connectionEnded();
}

void EinkDiscoveryPage::render()
{
    const bool scanning = m_session->isScanning();

    // The animations follow the scan: they run while it does, and rest in their idle look.
    if (scanning != m_frameTimer.isActive()) {
        if (scanning) {
            m_scanClock.start();
            m_frameTimer.start();
        } else {
            m_scanClock.invalidate();
            m_frameTimer.stop();
        }
    }
    m_backdrop->setState(scanning, rippleProgress());
    if (m_styledScanning != scanning)
        restyle(scanning);

    m_overlay->setVisible(m_session->isConnecting());
    if (m_session->isConnecting())
        m_overlay->raise();
    renderList();
}

void EinkDiscoveryPage::restyle(bool scanning)
{
    m_styledScanning = scanning;
    const ThemeColors &c = AppTheme::current().colors();
    m_headerIcon->setCodePoint(scanning ? icons::refresh : icons::search);
    if (!scanning)
        m_headerIcon->setRotation(0.0);
    m_headerIcon->setColor(scanning ? c.primary : c.textSecondary);
    m_bluetoothIcon->setColor(scanning ? QColor(0xFF2196F3) : QColor(0xFF9E9E9E));

    m_scanButton->setText(scanning ? tr("Stop Scanning") : tr("Scan for Devices"));
    m_scanButton->setIcon(materialIcon(scanning ? icons::stop : icons::bluetoothSearching,
                                       scanning ? c.textSecondary : c.onPrimary, 20));
    m_scanButton->setProperty("variant", scanning ? u"outlined"_s : QString());
    m_scanButton->style()->unpolish(m_scanButton);
    m_scanButton->style()->polish(m_scanButton);
}

void EinkDiscoveryPage::renderList()
{
    const bool scanning = m_session->isScanning();
    const QList<ScanResultItem> items = m_session->shownResults();

    // Rows are kept per frame so a row under the pointer (or with the keyboard focus) survives
    // an RSSI update.
    QHash<QString, QWidget *> keep;
    QList<QWidget *> ordered;
    QStringList order;
    for (const ScanResultItem &item : std::as_const(items))
        order.append(item.peripheral.uuid);
    // A new signal strength changes a row's text only; the list is laid out again (and the Tab
    // chain made again) only when frames come, go or change places.
    const bool reorder = order != m_rowOrder;
    m_rowOrder = order;
    int position = 0;
    for (const ScanResultItem &item : std::as_const(items)) {
        auto *row = static_cast<DeviceRow *>(m_rows.take(item.peripheral.uuid));
        if (!row) {
            row = new DeviceRow(m_listArea);
            row->setProperty("uuid", item.peripheral.uuid);
        }
        row->setObjectName(u"deviceRow_"_s + item.peripheral.uuid);
        row->setItem(item);
        // A press re-renders the list and gives the row its current item: connect to that.
        disconnect(row, &RowButton::clicked, this, nullptr);
        connect(row, &RowButton::clicked, this,
                [this, item] { startDetached(connectToDevice(item), u"connect"_s); });
        if (reorder)
            m_listLayout->insertWidget(position++, row);
        row->show();
        keep.insert(item.peripheral.uuid, row);
        ordered.append(row);
    }
    const bool focusGone = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                       [](const QWidget *row) { return row->hasFocus(); });
    for (QWidget *gone : std::as_const(m_rows)) {
        m_listLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = keep;
    if (reorder) {
        // Tab goes from the search field through the rows, in the list's order, to the scan
        // button.
        QWidget *previous = m_searchField;
        for (QWidget *row : std::as_const(ordered)) {
            setTabOrder(previous, row);
            previous = row;
        }
        setTabOrder(previous, m_scanButton);
    }
    if (focusGone)
        (ordered.isEmpty() ? static_cast<QWidget *>(m_searchField) : ordered.first())
            ->setFocus(Qt::OtherFocusReason);

    // Nothing to list: still searching, nothing matches the search, nothing found, or no
    // Bluetooth to search with.
    const bool filteredOut = m_session->isFilteredOut();
    m_emptyScanning->setVisible(items.isEmpty() && scanning && !filteredOut);
    m_emptyIdle->setVisible(items.isEmpty() && (!scanning || filteredOut));
    if (filteredOut) {
        m_emptyIcon->setCodePoint(icons::search);
        m_emptyTitle->setText(tr("No devices match \"%1\"").arg(m_searchField->text()));
        m_emptyHint->setText(tr("Search by name or by part of the device's address"));
    } else if (!m_session->scanError().isEmpty()) {
        m_emptyIcon->setCodePoint(icons::bluetoothDisabled);
        m_emptyTitle->setText(tr("Bluetooth is unavailable"));
        m_emptyHint->setText(m_session->scanError());
    } else {
        m_emptyIcon->setCodePoint(icons::bluetoothDisabled);
        m_emptyTitle->setText(tr("No devices found"));
        m_emptyHint->setText(tr("Make sure your device is powered on"));
    }
}

} // namespace quillora
