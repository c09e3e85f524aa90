/*
 * Lays out a column of action controls, paints the grid's square buttons itself and turns clicks
 * into signals, running no action here. One constant table describes the grid: buildGrid() makes a
 * button from each row, and refresh() looks the row up again to decide whether that button is
 * enabled. State comes in through setState(), which stores a whole snapshot and lets refresh()
 * derive the widths, enabled states, tips, badge and version line from it. Colours take a separate
 * path: restyle() rewrites the style sheets and icons, while the grid's buttons read the theme
 * each time they paint. The grid has to be built before the first setState(), because refresh()
 * walks its buttons.
 */
#include "actions_panel.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// One row of the grid's table. The label is kept as untranslated source text, since a constexpr
// table cannot call tr(); QT_TRANSLATE_NOOP marks it for extraction and buildGrid() translates it.
struct ActionSpec
{
    ActionsPanel::Action action;
    char16_t icon;
    const char *label;
    const char *objectName;
    bool onWifiOnly;
    bool isDanger;
};

// The order here is the order on screen, of the Tab key and of the arrow keys: with four columns
// the nine entries fill two rows and put Unlink alone in the third. SendImage has no entry because
// it is a separate button above the grid.
constexpr ActionSpec actionSpecs[] = {
    {ActionsPanel::Action::Wifi, icons::wifi, QT_TRANSLATE_NOOP("ActionsPanel", "WiFi"),
     "actionWifi", false, false},
    {ActionsPanel::Action::Wake, icons::powerSettingsNew, QT_TRANSLATE_NOOP("ActionsPanel", "Wake"),
     "actionWake", false, false},
    {ActionsPanel::Action::Clear, icons::clearAll, QT_TRANSLATE_NOOP("ActionsPanel", "Clear"),
     "actionClear", true, false},
    {ActionsPanel::Action::Update, icons::systemUpdate, QT_TRANSLATE_NOOP("ActionsPanel", "Update"),
     "actionUpdate", true, false},
    {ActionsPanel::Action::Settings, icons::settings, QT_TRANSLATE_NOOP("ActionsPanel", "Settings"),
     "actionSettings", false, false},
    {ActionsPanel::Action::Logs, icons::article, QT_TRANSLATE_NOOP("ActionsPanel", "Logs"),
     "actionLogs", true, false},
    {ActionsPanel::Action::Silence, icons::bedtime, QT_TRANSLATE_NOOP("ActionsPanel", "Silence"),
     "actionSilence", true, false},
    {ActionsPanel::Action::Support, icons::help, QT_TRANSLATE_NOOP("ActionsPanel", "Support"),
     "actionSupport", false, false},
    {ActionsPanel::Action::Unlink, icons::linkOff, QT_TRANSLATE_NOOP("ActionsPanel", "Unlink"),
     "actionUnlink", false, true},
};

// Gives null for an action without a table row, which is the case for SendImage.
const ActionSpec *specOf(ActionsPanel::Action action)
{
    for (const ActionSpec &spec : actionSpecs)
        if (spec.action == action)
            return &spec;
    return nullptr;
}

} // namespace

// ActionButton ---------------------------------------------------------------------------------

ActionButton::ActionButton(char16_t icon, const QString &label, bool isDanger, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_label(label)
    , m_isDanger(isDanger)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The label is painted by hand and never set as the button's text, so assistive technology
    // needs it given as a name.
    setAccessibleName(label);
}

void ActionButton::setShowBadge(bool show)
{
    // refresh() calls this for the whole grid on each state change; an unchanged badge costs no
    // repaint.
    if (show == m_showBadge)
        return;
    m_showBadge = show;
    update();
}

void ActionButton::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the button as Space does; the arrow keys move through the grid, four to a
    // row.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        // The position in the grid is read from the parent's direct children, which come in
        // creation order. That matches the cells because buildGrid() creates the buttons in table
        // order, so a button created or restacked out of turn would break the arrow keys.
        const QList<ActionButton *> grid =
            parentWidget()
                ? parentWidget()->findChildren<ActionButton *>(Qt::FindDirectChildrenOnly)
                : QList<ActionButton *>();
        const qsizetype at = grid.indexOf(this);
        // Stays empty for keys other than the arrows, which then reach the base class below.
        std::optional<qsizetype> next;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            event->accept();
            return;
        case Qt::Key_Left:
            next = at - 1;
            break;
        case Qt::Key_Right:
            next = at + 1;
            break;
        case Qt::Key_Up:
            next = at - ActionsPanel::gridColumns;
            break;
        case Qt::Key_Down:
            next = at + ActionsPanel::gridColumns;
            break;
        default:
            break;
        }
        if (next) {
            // Movement is by index, so Right from the fourth button goes on to the first of the
            // next row. A target outside the grid is ignored: Down from index 5 gives 9, past the
            // last index 8, and the focus stays put.
            if (at >= 0 && *next >= 0 && *next < grid.size())
                grid.at(*next)->setFocus(Qt::TabFocusReason);
            // Accepted even at the grid's edge, and returned before the base class, whose own
            // arrow handling would otherwise move the focus by its own rules.
            event->accept();
            return;
        }
    }
    // Space is left to the base class, as are key presses with modifiers such as Ctrl or Shift.
    QAbstractButton::keyPressEvent(event);
}

void ActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ActionButton::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = AppTheme::current().colors();
    const QColor ink = m_isDanger ? c.danger : c.textPrimary;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Applies to everything painted below, so a disabled button fades as a whole, badge included.
    painter.setOpacity(drawnOpacity());

    // The half-pixel inset puts the centre of the 1-pixel border on pixel centres, which keeps its
    // straight edges sharp and inside the widget: a 94-pixel cell gets a box from 0.5 to 93.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = c.card;
    // Hover and press lay a faint tint of the ink over the card, alpha 14 or 28 of 255. The opaque
    // card is painted first because the second rectangle is then filled with the tint alone, and
    // would let the background behind the button show through.
    if (isEnabled() && (isDown() || m_hovered)) {
        QColor tint = ink;
        tint.setAlpha(isDown() ? 28 : 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 12, 12);
        fill = tint;
    }
    painter.setBrush(fill);
    painter.setPen(QPen(m_isDanger ? c.danger : c.border, 1));
    painter.drawRoundedRect(box, 12, 12);

    // The icon above the label, the pair centred in the cell.
    constexpr int iconSize = 20;
    constexpr int gap = 6;
    QFont labelFont = AppTheme::plainFont(12, QFont::Medium);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFontMetrics metrics(labelFont);
    const int blockHeight = iconSize + gap + metrics.height();
    const int top = (height() - blockHeight) / 2;
    const QRect iconRect((width() - iconSize) / 2, top, iconSize, iconSize);

    QFont glyph(AppTheme::iconFamily());
    glyph.setPixelSize(iconSize);
    painter.setFont(glyph);
    painter.setPen(ink);
    painter.drawText(iconRect, Qt::AlignCenter, QString(QChar(m_icon)));

    painter.setFont(labelFont);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap. The
    // label keeps 4 pixels clear on either side.
    const QRect labelRect(4, iconRect.bottom() + 1 + gap, width() - 8, metrics.height());
    // Capitals are made before eliding, as they are usually wider than the label as given and the
    // cut has to be measured on what is drawn.
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(m_label.toUpper(), Qt::ElideRight, labelRect.width()));

    if (m_showBadge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::error);
        painter.drawEllipse(QPointF(iconRect.right() + 1, iconRect.top() + 1), 4, 4);
    }
}

// The grid ------------------------------------------------------------------------------------

/// Four columns of square cells, 8 pixels apart; as high as its rows need for its width.
class ActionsPanel::Grid final : public QWidget
{
public:
    explicit Grid(QWidget *parent)
        : QWidget(parent)
    {
        // The height is fixed by the width, so a layout that honours height-for-width asks
        // heightForWidth() instead of stretching the grid.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Places the buttons but does not reparent them, so they must already be children of the grid.
    // The new count can change the number of rows, so the layout is told to ask for the size
    // again.
    void setButtons(QList<ActionButton *> buttons)
    {
        m_buttons = std::move(buttons);
        updateGeometry();
        place();
    }

    bool hasHeightForWidth() const override { return true; }

    // The row count is rounded up: nine buttons give (9 + 3) / 4 = 3 rows. At width 400 a cell is
    // 94, so the height is 3 * 94 + 2 * 8 = 298. Without the test for no rows, an empty grid would
    // come out at -8.
    int heightForWidth(int width) const override
    {
        const int rows = int((m_buttons.size() + gridColumns - 1) / gridColumns);
        return rows == 0 ? 0 : rows * cell(width) + (rows - 1) * gridSpacing;
    }

    QSize sizeHint() const override { return {wideWidth, heightForWidth(wideWidth)}; }
    QSize minimumSizeHint() const override { return {4 * 48 + 3 * gridSpacing, 48}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Fixing the height below causes another resize at the same width; by then the height
        // matches, so the repetition ends there.
        place();
        // Keep the height in step with the width for layouts that ignore height-for-width.
        if (height() != heightForWidth(width()))
            setFixedHeight(heightForWidth(width()));
    }

private:
    // The side of a cell once the three gaps are taken off: (400 - 24) / 4 = 94. The division
    // drops the remainder, so a width of 403 also gives 94 and leaves 3 pixels free at the right.
    // A width under 24 gives 0, not a negative side.
    static int cell(int width)
    {
        return qMax(0, (width - (gridColumns - 1) * gridSpacing) / gridColumns);
    }

    void place()
    {
        // Cells fill row by row: at side 94, index 5 is row 1, column 1, with its corner at (102,
        // 102).
        const int side = cell(width());
        for (qsizetype i = 0; i < m_buttons.size(); ++i) {
            const int row = int(i / gridColumns);
            const int column = int(i % gridColumns);
            m_buttons.at(i)->setGeometry(column * (side + gridSpacing), row * (side + gridSpacing),
                                         side, side);
        }
    }

    QList<ActionButton *> m_buttons;
};

// The panel -----------------------------------------------------------------------------------

ActionsPanel::ActionsPanel(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_sendImage(new QPushButton(tr("Send Image"), this))
    , m_heading(new QLabel(tr("Actions"), this))
    , m_grid(new Grid(this))
    , m_versionRow(new QWidget(this))
    , m_versionText(new QLabel(m_versionRow))
    , m_updatePill(new QPushButton(tr("Update"), m_versionRow))
    , m_updateDownload(new QToolButton(m_versionRow))
{
    setObjectName(u"actionsPanel"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_sendImage->setObjectName(u"sendImageButton"_s);
    m_sendImage->setCursor(Qt::PointingHandCursor);
    m_sendImage->setIconSize(QSize(20, 20));
    m_sendImage->setAutoDefault(true); // Enter presses it, as Space does
    // Goes out through the same signal as the grid's buttons, so a receiver handles every action
    // in one place.
    connect(m_sendImage, &QPushButton::clicked, this,
            [this] { Q_EMIT triggered(Action::SendImage); });

    m_heading->setObjectName(u"actionsHeading"_s);

    m_versionRow->setObjectName(u"versionLine"_s);
    m_versionText->setObjectName(u"versionText"_s);
    m_versionText->setTextFormat(Qt::PlainText);
    m_updatePill->setObjectName(u"updatePill"_s);
    m_updatePill->setCursor(Qt::PointingHandCursor);
    connect(m_updatePill, &QPushButton::clicked, this, &ActionsPanel::updatePillClicked);
    m_updateDownload->setObjectName(u"updateDownload"_s);
    m_updateDownload->setCursor(Qt::PointingHandCursor);
    m_updateDownload->setIconSize(QSize(14, 14));
    m_updateDownload->setFixedSize(24, 24);
    m_updateDownload->setToolTip(tr("Download"));
    m_updateDownload->setAccessibleName(tr("Download"));
    m_updatePill->setAccessibleName(tr("Update the application"));
    connect(m_updateDownload, &QToolButton::clicked, this, &ActionsPanel::updateDownloadClicked);
    auto *versionLayout = new QHBoxLayout(m_versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->setSpacing(8);
    // This stretch and the one at the end centre whatever is visible between them, with or without
    // the update buttons.
    versionLayout->addStretch(1);
    versionLayout->addWidget(m_versionText);
    versionLayout->addWidget(m_updatePill);
    versionLayout->addWidget(m_updateDownload);
    versionLayout->addStretch(1);

    m_layout->addWidget(m_sendImage);
    m_layout->addSpacing(24);
    m_layout->addWidget(m_heading);
    m_layout->addSpacing(12);
    m_layout->addWidget(m_grid);
    m_layout->addSpacing(24); // before the version line: 24 wide, 16 narrow (refresh())
    m_layout->addWidget(m_versionRow);

    buildGrid();
    AppTheme::follow(this, [this] { restyle(); });
    // The default state equals the initial m_state; m_built is still false, so the first refresh
    // runs all the same.
    setState(State{});
}

// The colours are written into the style sheets and icons as fixed values, so a new theme shows
// only once they are built again. The grid's buttons look their colours up in paintEvent() and
// need just a repaint.
void ActionsPanel::restyle()
{
    const ThemeColors &c = AppTheme::current().colors();
    m_sendImage->setIcon(materialIcon(icons::upload, c.onPrimary, 20));
    m_heading->setStyleSheet(
        u"font-size: 16px; font-weight: 600; color: %1;"_s.arg(c.textPrimary.name()));
    m_versionText->setStyleSheet(u"font-family: \"%1\"; font-size: 11px; color: %2;"_s.arg(
        AppTheme::plainFamily(), c.textSecondary.name()));
    m_updatePill->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 9px;"
        u" padding: 2px 10px; font-size: 11px; font-weight: 600; }"
        u"QPushButton:hover { background: %3; }"_s.arg(c.primary.name(), c.onPrimary.name(),
                                                       c.textSecondary.name()));
    m_updateDownload->setIcon(materialIcon(icons::openInNew, c.primary, 14));
    m_updateDownload->setStyleSheet(
        u"QToolButton { border: 1px solid %1; border-radius: 12px; background: transparent; }"
        u"QToolButton:hover { background: %2; }"_s.arg(c.border.name(), c.inputFill.name()));
    for (const auto &entry : std::as_const(m_buttons))
        entry.second->update();
}

void ActionsPanel::setState(const State &state)
{
    // An equal state is skipped, except the first time, when the widgets have not yet been filled
    // in.
    if (m_built && state == m_state)
        return;
    m_state = state;
    m_built = true;
    refresh();
}

void ActionsPanel::buildGrid()
{
    QList<ActionButton *> ordered;
    for (const ActionSpec &spec : actionSpecs) {
        auto *button = new ActionButton(spec.icon, tr(spec.label), spec.isDanger, m_grid);
        button->setObjectName(QString::fromLatin1(spec.objectName));
        const Action action = spec.action;
        connect(button, &ActionButton::clicked, this, [this, action] { Q_EMIT triggered(action); });
        button->show();
        m_buttons.append({action, button});
        ordered.append(button);
    }
    m_grid->setButtons(ordered);
    // Tab follows the panel top to bottom: "Send Image", the grid row by row, the version line.
    QWidget *previous = m_sendImage;
    // Each call puts one widget directly after another, so the chain has to be linked from front
    // to back.
    for (ActionButton *button : std::as_const(ordered)) {
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, m_updatePill);
    setTabOrder(m_updatePill, m_updateDownload);
}

void ActionsPanel::refresh()
{
    const bool wide = m_state.form == Form::Wide;
    if (wide) {
        setFixedWidth(wideWidth);
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both are released here;
        // otherwise a panel that was once wide would stay 400 pixels in the narrow form.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The gap before the version line is the spacer just above it.
    if (auto *gap = m_layout->itemAt(m_layout->indexOf(m_versionRow) - 1)->spacerItem()) {
        // Changing a spacer's size does not tell its layout, so the layout is invalidated by hand.
        gap->changeSize(0, wide ? 24 : 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_layout->invalidate();
    }

    // A disabled action says why, to the pointer and to assistive technology.
    const QString needsWifi = tr("Available once the frame is on WiFi");
    // Also clears the tip and description when a button is enabled, so no reason from an earlier
    // state is left behind.
    const auto explain = [&](QWidget *button, bool enabled) {
        button->setEnabled(enabled);
        button->setToolTip(enabled ? QString() : needsWifi);
        button->setAccessibleDescription(enabled ? QString() : needsWifi);
    };
    explain(m_sendImage, m_state.wifiConnected);
    for (const auto &[action, button] : std::as_const(m_buttons)) {
        // Not null here: m_buttons is filled from the same table that specOf() searches.
        const ActionSpec *spec = specOf(action);
        explain(button, !spec->onWifiOnly || m_state.wifiConnected);
        button->setShowBadge(action == Action::Update && m_state.firmwareBadge);
        // Comes after explain(), which would overwrite this tip. Without WiFi the badge is still
        // drawn, but the tip keeps giving the reason the button is disabled.
        if (action == Action::Update && m_state.firmwareBadge && button->isEnabled()) {
            button->setToolTip(tr("A newer firmware is available"));
            button->setAccessibleDescription(button->toolTip());
        }
    }

    m_versionText->setText(m_state.versionLine.isEmpty() ? tr("Loading...") : m_state.versionLine);
    m_updatePill->setVisible(m_state.appUpdate);
    m_updateDownload->setVisible(m_state.appUpdate);
}

// Searches the grid's buttons alone, so SendImage gives null; callers reach that one through
// sendImageButton().
ActionButton *ActionsPanel::button(Action action) const
{
    for (const auto &[candidate, button] : m_buttons)
        if (candidate == action)
            return button;
    return nullptr;
}

QList<ActionButton *> ActionsPanel::gridButtons() const
{
    QList<ActionButton *> result;
    for (const auto &entry : m_buttons)
        result.append(entry.second);
    return result;
}

} // namespace quillora
