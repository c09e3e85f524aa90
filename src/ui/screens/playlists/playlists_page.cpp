/*
 * Shows playlists as a grid of square cards and runs the actions on them. The session owns the
 * data: each load reports through its changed signal, which leads to render, and render picks the
 * spinner, the error, the empty view or the grid. Cards are rebuilt only when the list differs
 * from the one last built; relayoutCards then places and sizes them, as it does on every resize.
 * The actions are coroutines started detached, and one that needs the page after a wait first
 * checks that it still exists.
 */
#include "playlists_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/screen_operation.h"
#include "kit/common_app_bar.h"
#include "kit/confirm_dialog.h"
#include "kit/load_state_view.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_menu.h"
#include "session/playlists_page_session.h"
#include "session/playlists_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quillora {

namespace {

constexpr int gridGap = 16;
constexpr auto longPress = 500ms;

/// One playlist's card: a large playlist icon, and along its bottom, over a shade, the name (two
/// lines at most), its type and, when it has a list, the number of its pictures. A click, Enter
/// or Space opens it; a long press, a secondary click, the menu key or Shift+F10 its menu.
class PlaylistCard final : public QAbstractButton
{
public:
    // The playlist is read only here: the card keeps finished strings, so a changed playlist needs
    // a new card, which render makes.
    PlaylistCard(const Playlist &playlist, QWidget *parent)
        : QAbstractButton(parent)
        , m_name(PlaylistsSession::displayName(playlist))
        , m_type(PlaylistsPage::tr("Type: %1").arg(PlaylistsPageSession::typeText(playlist)))
    {
        setObjectName(u"playlistCard"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Has the card repainted when the pointer enters or leaves, which the hover tint in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        // No count and a count of zero differ: without a list the line is left out, an empty list
        // reads "Images: 0".
        if (const std::optional<qsizetype> count = PlaylistsPageSession::imageCount(playlist))
            m_images = PlaylistsPage::tr("Images: %1").arg(*count);
        // Painting uses `m_name`; the button's text gives screen readers a name and lets render
        // find the focused card's successor.
        setText(m_name);
        setToolTip(m_name);
        // The lines are painted, not labels, so a screen reader learns of them only through this
        // description.
        setAccessibleDescription(m_images.isEmpty() ? m_type : m_type + u", "_s + m_images);
        m_press.setSingleShot(true);
        m_press.setInterval(longPress);
        connect(&m_press, &QTimer::timeout, this, [this] {
            // Held: the menu opens at the card's top left corner, and the release opens nothing.
            m_longPressed = true;
            setDown(false);
            if (onMenu)
                onMenu(mapToGlobal(QPoint(0, 0)));
        });
        AppTheme::follow(this, [this] { update(); });
    }

    QString typeLine() const { return m_type; }
    QString imagesLine() const { return m_images; }

    std::function<void(QPoint)> onMenu;
    /// Delete on the focused card: the same confirmation as the menu's "Delete".
    std::function<void()> onDelete;

protected:
    // Paints in layers: card ground, icon, shade, texts, and last the hover or press tint over all
    // of them. The clip keeps the shade inside the rounded corners.
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = AppTheme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 12, 12);
        p.fillPath(rounded, c.card);
        p.setClipPath(rounded);
        // A third of the width within fixed bounds: a box 150 wide gives 50, one 46 wide would
        // give about 15 and is raised to 24.
        const qreal iconSize = std::clamp(box.width() / 3, 24.0, 72.0);
        QFont iconFont(AppTheme::iconFamily());
        iconFont.setPixelSize(int(iconSize));
        p.setFont(iconFont);
        p.setPen(c.textTertiary);
        p.drawText(QRectF(box.left(), box.top() + box.height() * 0.18, box.width(), iconSize),
                   Qt::AlignCenter, QString(QChar(icons::playlistPlay)));

        // The texts, bottom up, on a shade that darkens towards the card's bottom edge.
        const QFont nameFont = AppTheme::plainFont(14, QFont::DemiBold);
        const QFont lineFont = AppTheme::plainFont(12);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF lineMetrics(lineFont);
        const qreal pad = 10;
        const qreal width = box.width() - 2 * pad;
        const QStringList nameLines = wrapTwoLines(m_name, nameFont, width);
        const int lines = int(!m_images.isEmpty()) + 1;
        // The 4 is the gap between the name and the lines below it, added again to `y` after the
        // name; the two must stay equal or the texts miss the bottom padding. With two name lines
        // of 18 and two small lines of 15 the height is 36 + 30 + 4 = 70.
        const qreal textHeight =
            nameLines.size() * nameMetrics.lineSpacing() + lines * lineMetrics.lineSpacing() + 4;
        // The shade reaches 16 above the padded text so that it fades in before the name starts.
        // For a text height of 70 it is 106 high, and the name begins 26 below its top.
        const QRectF shade(box.left(), box.bottom() - textHeight - 2 * pad - 16, box.width(),
                           textHeight + 2 * pad + 16);
        QLinearGradient gradient(shade.topLeft(), shade.bottomLeft());
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, 190));
        p.fillRect(shade, gradient);
        qreal y = box.bottom() - pad - textHeight;
        p.setPen(Qt::white);
        p.setFont(nameFont);
        for (const QString &line : nameLines) {
            // Drawing at a point sets the baseline, so the ascent is added to get there from the
            // line's top.
            p.drawText(QPointF(box.left() + pad, y + nameMetrics.ascent()), line);
            y += nameMetrics.lineSpacing();
        }
        y += 4;
        p.setFont(lineFont);
        p.setPen(QColor(255, 255, 255, 220));
        for (const QString &line : {m_type, m_images}) {
            if (line.isEmpty())
                continue;
            p.drawText(QPointF(box.left() + pad, y + lineMetrics.ascent()),
                       lineMetrics.elidedText(line, Qt::ElideRight, width));
            y += lineMetrics.lineSpacing();
        }
        p.setClipping(false);
        if (underMouse() || isDown()) {
            QColor tint = c.primary;
            tint.setAlphaF(isDown() ? 0.16f : 0.08f);
            p.fillPath(rounded, tint);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The release after a long press may go to the opened menu instead of this card, so a flag
        // left over from then is cleared before a new press counts.
        m_longPressed = false;
        if (event->button() == Qt::LeftButton)
            m_press.start();
        QAbstractButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release before the interval ends stops the timer, and the press stays an ordinary
        // click.
        m_press.stop();
        // The base class is skipped here, since its release handling is what emits clicked and
        // would open the editor behind the menu.
        if (m_longPressed) {
            m_longPressed = false;
            setDown(false);
            event->accept();
            return;
        }
        QAbstractButton::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (onMenu)
            onMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                               : mapToGlobal(QPoint(0, 0)));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter on the number pad carries the keypad modifier, so that one is masked out before
        // asking whether the key came alone.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            if (onMenu)
                onMenu(mapToGlobal(QPoint(0, 0)));
            return;
        }
        if (plain && event->key() == Qt::Key_Delete && onDelete) {
            onDelete();
            return;
        }
        // Left and Right walk the focus chain, which follows the list because render creates the
        // cards in its order. Where the neighbour is not a card the focus stays put, and the key
        // is still used up.
        if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
            QWidget *next =
                event->key() == Qt::Key_Right ? nextInFocusChain() : previousInFocusChain();
            // PlaylistCard has no Q_OBJECT, so qobject_cast cannot be used to recognise it.
            if (dynamic_cast<PlaylistCard *>(next))
                next->setFocus(Qt::TabFocusReason);
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // Scrolls the nearest enclosing scroll area, so a card reached by keyboard, or given the focus
    // back by render, comes into view with a grid gap above or below it.
    void focusInEvent(QFocusEvent *event) override
    {
        QAbstractButton::focusInEvent(event);
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(this, 0, gridGap);
                break;
            }
    }

private:
    // Breaks the text with a text layout and gives one or two lines. The layout hands out a
    // further line only while text is left, so a short name ends the loop early.
    static QStringList wrapTwoLines(const QString &text, const QFont &font, qreal width)
    {
        QTextLayout layout(text, font);
        layout.beginLayout();
        QStringList lines;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
            // For a name of 40 characters whose second line starts at 15 and holds 16, 31 is less
            // than 40: everything from 15 on is then elided to the width. If the second line
            // reaches 40, it stays as it was laid out.
            if (lines.size() == 2 && line.textStart() + line.textLength() < text.size()) {
                // The second line takes the rest, cut with an ellipsis.
                lines.last() = QFontMetricsF(font).elidedText(text.mid(line.textStart()),
                                                              Qt::ElideRight, width);
            }
        }
        layout.endLayout();
        return lines;
    }

    QString m_name;
    QString m_type;
    QString m_images;
    QTimer m_press;
    bool m_longPressed = false;
};

QToolButton *barButton(char16_t glyph, const QString &name, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(24, 24));
    // The glyph is drawn in a fixed colour, so the icon has to be made anew from the current theme
    // each time this runs.
    AppTheme::follow(button, [button, glyph] {
        button->setIcon(materialIcon(glyph, AppTheme::current().colors().textPrimary, 24));
    });
    return button;
}

} // namespace

PlaylistsPage::PlaylistsPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(new PlaylistsPageSession(context.registry.get<DeviceProvider>(), this))
{
    setObjectName(u"playlistsPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = context.navigator.appBar(tr("Playlist Management"), this);
    m_create = barButton(icons::add, tr("Create Playlist"), u"playlistsCreate"_s);
    m_refresh = barButton(icons::refresh, tr("Refresh"), u"playlistsRefresh"_s);
    m_appBar->addTrailingWidget(m_create);
    m_appBar->addTrailingWidget(m_refresh);
    connect(m_create, &QToolButton::clicked, this,
            [this] { startDetached(showCreatePlaylistDialog(), u"create playlist"_s); });
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { startDetached(m_session->loadPlaylists(), u"load playlists"_s); });
    // Replaces the plain tooltip set by barButton; the accessible name stays without the shortcut.
    m_refresh->setToolTip(shortcuts::tip(tr("Refresh"), shortcuts::refresh()));
    shortcuts::press(this, shortcuts::refresh(), m_refresh);
    outer->addWidget(m_appBar);

    // A spinner, the failure with "Retry", no playlists, or the cards. F5 stays the title
    // bar's Refresh, which loads the same list.
    m_body = new LoadStateView(u"playlists"_s, nullptr, this);
    connect(m_body, &LoadStateView::retryRequested, this,
            [this] { startDetached(m_session->loadPlaylists(), u"load playlists"_s); });

    m_empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    auto *emptyIcon = new IconLabel(icons::playlistPlay, 72, m_empty);
    emptyIcon->followColor(&ThemeColors::textTertiary);
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto *emptyText = new QLabel(tr("no playlists"), m_empty);
    emptyText->setObjectName(u"noPlaylistsText"_s);
    emptyText->setAlignment(Qt::AlignCenter);
    AppTheme::followText(emptyText, 16, &ThemeColors::textSecondary);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    m_body->addView(m_empty);

    m_grid = new QWidget;
    m_grid->setObjectName(u"playlistCards"_s);
    m_cards = new QGridLayout(m_grid);
    m_cards->setContentsMargins(gridGap, gridGap, gridGap, gridGap);
    m_cards->setSpacing(gridGap);
    // Keeps a few cards together in the top left corner instead of spreading them over the free
    // space.
    m_cards->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_scroll = makeScrollColumn(m_grid, nullptr);
    m_scroll->setObjectName(u"playlistCardsScroll"_s);
    m_body->addView(m_scroll);
    outer->addWidget(m_body, 1);

    // Connected before the load starts, so that a change reported while it is starting is rendered
    // too.
    connect(m_session, &PlaylistsPageSession::changed, this, &PlaylistsPage::render);
    render();
    startDetached(m_session->loadPlaylists(), u"load playlists"_s);
}

PlaylistsPage::~PlaylistsPage() = default;

QString PlaylistsPage::message() const
{
    // The empty view is recognised by its pointer, so its label and this text have to be kept
    // alike by hand.
    if (m_body->viewShown() == m_empty)
        return tr("no playlists");
    return m_body->errorShown();
}

bool PlaylistsPage::isLoadingShown() const
{
    return m_body->isLoadingShown();
}

QPushButton *PlaylistsPage::retryButton() const
{
    return m_body->retryButton();
}

// The order is that in which the cards were added to the layout. relayoutCards adds them back in
// the same order, so this stays the list's order whatever the number of columns.
QList<QWidget *> PlaylistsPage::cards() const
{
    QList<QWidget *> shown;
    for (int i = 0; i < m_cards->count(); ++i) {
        if (QWidget *card = m_cards->itemAt(i)->widget())
            shown.append(card);
    }
    return shown;
}

// The order of the checks matters: loading hides an earlier error, and an error hides the list.
// The early returns leave the cards and `m_shown` alone, so the two keep matching while another
// view is on show.
void PlaylistsPage::render()
{
    const PlaylistsPageSession &s = *m_session;
    if (s.isLoading()) {
        m_body->showLoading();
        return;
    }
    if (s.errorMessage()) {
        m_body->showError(*s.errorMessage());
        return;
    }
    if (s.playlists().isEmpty()) {
        m_body->showView(m_empty);
        return;
    }
    m_body->showView(m_scroll);
    // A reload that brings the same list keeps the existing cards. Zero columns means that they
    // have not been placed yet.
    if (s.playlists() == m_shown && m_columns)
        return;
    m_shown = s.playlists();
    // The focused card is about to be replaced, so its text is noted before hiding it moves the
    // focus away.
    QString focused;
    if (auto *card = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        card && m_grid->isAncestorOf(card))
        focused = card->text();
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // The card may still be in the middle of the event that led here, so it is deleted
            // later; hiding it at once keeps it from lying over the new cards. The layout item
            // belongs to the caller after takeAt and is deleted below.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const Playlist &playlist : m_shown) {
        auto *card = new PlaylistCard(playlist, m_grid);
        // The playlist is captured by value, so the card does not depend on `m_shown`, which the
        // next rebuild replaces.
        connect(card, &QAbstractButton::clicked, this,
                [this, playlist] { startDetached(openEditor(playlist), u"playlist editor"_s); });
        card->onMenu = [this, playlist](QPoint at) { showPlaylistMenu(playlist, at); };
        card->onDelete = [this, name = playlist.name()] {
            startDetached(showDeletePlaylistDialog(name), u"delete playlist"_s);
        };
        // The cell chosen here is provisional; the relayout below assigns the real one.
        m_cards->addWidget(card);
        // Two playlists may show the same name, so the noted text is cleared after the first match
        // and only one card takes the focus.
        if (!focused.isEmpty() && card->text() == focused) {
            card->setFocus(Qt::OtherFocusReason);
            focused.clear();
        }
    }
    m_columns = 0; // laid out afresh
    relayoutCards();
}

// The window's width decides the number of columns, the page's own width the size of the cards.
// The count must be at least one, as it is a divisor below.
void PlaylistsPage::relayoutCards()
{
    const int columns = PlaylistsPageSession::crossAxisCount(window()->width());
    const QList<QWidget *> shown = cards();
    // The cards fill the page's width, less the margins and the room of a scroll bar (kept, so
    // that its coming does not resize them).
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int available = std::max(1, width() - 2 * gridGap - scrollBar);
    // A page 800 wide with a scroll bar of 16 has 752 available; four columns with three gaps of
    // 16 leave 704, so each side is 176. Pixels lost in the division stay free at the right, and
    // very narrow pages stop at 48.
    const int side = std::max(48, (available - (columns - 1) * gridGap) / columns);
    // Cards change cells only when the count changes, and all are taken out first so that no old
    // cell remains. With three columns the card at index 3 goes to row 1, column 0.
    if (columns != m_columns) {
        for (QWidget *card : shown)
            m_cards->removeWidget(card);
        for (int i = 0; i < shown.size(); ++i)
            m_cards->addWidget(shown.at(i), i / columns, i % columns);
        m_columns = columns;
    }
    // Done on every call, because the side follows the width even while the number of columns
    // stays the same.
    for (QWidget *card : shown)
        card->setFixedSize(side, side);
}

void PlaylistsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before there are cards this only records the number of columns; render resets it to zero
    // after building them, so they are placed all the same.
    relayoutCards();
}

// The `stop` callback is left empty, which makes the menu omit that entry. The page is passed as
// the owner, so a choice made just before the page goes away does not run on it.
void PlaylistsPage::showPlaylistMenu(const Playlist &playlist, QPoint globalPos)
{
    const QString name = playlist.name();
    // No "Stop" here: this screen only starts playlists.
    popUpPlaylistMenu(
        this, globalPos,
        {.play = [this, name] { startDetached(playPlaylist(name), u"play playlist"_s); },
         .edit = [this, playlist] { startDetached(openEditor(playlist), u"playlist editor"_s); },
         .remove =
             [this, name] {
                 startDetached(showDeletePlaylistDialog(name), u"delete playlist"_s);
             }});
}

// Playlist actions -----------------------------------------------------------------------------

QCoro::Task<> PlaylistsPage::openEditor(Playlist playlist)
{
    // The playlist and the names in these coroutines are taken by value: a reference could dangle
    // once the coroutine is suspended. The editor may outlast the page, so the guard is checked
    // before `m_session` is touched.
    QPointer<PlaylistsPage> self(this);
    const bool saved = co_await PlaylistEditPage::open(m_context, std::move(playlist));
    if (saved && self)
        startDetached(m_session->loadPlaylists(), u"load playlists"_s);
}

QCoro::Task<> PlaylistsPage::playPlaylist(QString name)
{
    // No guard is needed, since nothing of the page is used after the wait; a step added behind it
    // would need one.
    OperationFeedback shown(this, m_context.messageBar);
    shown.onSuccess(tr("Playlist started playing"))
        .onNotice(MessageBar::Tone::Orange, tr("Playlist is empty. Please add images first."))
        .rewordFailure(&PlaylistsPageSession::playFailureText)
        .failureTone(MessageBar::Tone::Orange)
        .failureDuration(3s);
    co_await runOperation(m_session->playPlaylist(name), std::move(shown));
}

QCoro::Task<> PlaylistsPage::showDeletePlaylistDialog(QString name)
{
    QPointer<PlaylistsPage> self(this);
    // The session is the page's child, so this pointer is valid exactly as long as the guard still
    // holds the page. That is why the guard is checked again after each wait, before the next use.
    PlaylistsPageSession *state = m_session;
    auto *dialog = new DeleteConfirmDialog(
        this, tr("Delete Playlist"),
        tr("Are you sure you want to delete playlist \"%1\"? This action cannot be undone.")
            .arg(name));
    const bool confirmed = co_await dialog->confirm();
    if (!confirmed || !self)
        co_return;
    OperationFeedback shown(this, m_context.messageBar);
    shown.onSuccess(tr("Playlist deleted successfully"))
        .onFailureText(tr("Unable to delete playlist. Please try again in a moment."));
    const bool deleted = co_await runOperation(state->deletePlaylist(name), std::move(shown));
    // Only a deletion that succeeded reloads the list; after a failure the cards stay as they are.
    if (deleted && self)
        co_await state->loadPlaylists();
}

QCoro::Task<> PlaylistsPage::showCreatePlaylistDialog()
{
    QPointer<PlaylistsPage> self(this);
    PlaylistsPageSession *state = m_session;
    auto *dialog =
        new CreatePlaylistDialog(this, CreatePlaylistDialog::Wording::Screen, m_context.messageBar);
    const std::optional<QString> name = co_await dialog->ask();
    // No name means that there is nothing to create, and the page may have gone while the dialog
    // was open; either ends the action without a message.
    if (!name || !self)
        co_return;
    OperationFeedback shown(this, m_context.messageBar);
    shown.onSuccess(tr("Playlist created successfully"))
        .onFailureText(tr("Unable to create playlist. Please try again in a moment."));
    co_await runOperation(state->createPlaylist(*name), std::move(shown));
}

} // namespace quillora
