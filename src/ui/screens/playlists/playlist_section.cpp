#include "playlist_section.h"

#include "app/message_bar.h"
#include "kit/accessibility.h"
#include "kit/confirm_dialog.h"
#include "kit/elided_label.h"
#include "kit/row_button.h"
#include "kit/scroll_column.h"
#include "kit/section_card.h"
#include "kit/shortcuts.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_menu.h"
#include "services/playlist_play.h"
#include "session/playlists_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// The same green as the status card's "Connected": on this screen green means "live".
const QColor playingGreen(0x4C, 0xAF, 0x50);
constexpr int dotSize = 8;

/// The small green dot of the playlist the frame plays. Rows that are not playing keep its
/// place empty, so that all names start at the same indent.
class PlayingDot final : public QWidget
{
public:
    explicit PlayingDot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"playingDot"_s);
        setFixedSize(dotSize, dotSize);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(playingGreen);
        painter.drawEllipse(rect());
    }
};

/// One playlist: dot, icon, name cut with an ellipsis. The playing one sits on a tint of the
/// accent colour and draws icon and name in it. In the wide form it is a button (Enter, Space
/// or a click open the editor; a secondary click, the menu key or Shift+F10 its menu); the
/// compact form's rows only show.
class PlaylistRow final : public RowButton
{
public:
    PlaylistRow(const QString &name, bool playing, bool actionable)
    {
        setObjectName(u"playlistRow"_s);
        setPadding(QMargins(12, 8, 12, 8));
        setSpacing(10);
        setRadius(8);
        titleLabel()->hide(); // the elided label below shows the name
        auto *label = new ElidedLabel(this);
        label->setObjectName(u"playlistName"_s);
        label->setText(name);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        AppTheme::followText(label, 14, playing ? &ThemeColors::primary : &ThemeColors::textPrimary,
                             playing ? 500 : 0);
        setLeading(label);
        auto *icon = new IconLabel(icons::playlistPlay, 20, this);
        icon->followColor(playing ? &ThemeColors::primary : &ThemeColors::textSecondary);
        setLeading(icon);
        auto *dot = new PlayingDot(this);
        dot->setVisible(playing);
        setLeading(dot);
        setTitle(name);
        if (playing)
            setSubtitle(PlaylistSection::tr("Playing"));
        subtitleLabel()->hide(); // the dot says it on screen; the description says it aloud
        if (playing) {
            AppTheme::follow(this, [this] {
                QColor tint = AppTheme::current().colors().primary;
                tint.setAlphaF(0.08f);
                setSurface(tint);
            });
        }
        if (!actionable) {
            setFocusPolicy(Qt::NoFocus);
            setCursor(Qt::ArrowCursor);
            setAttribute(Qt::WA_TransparentForMouseEvents);
            // A list item to screen readers, not a button that cannot be pressed.
            accessibility::refresh(this);
        }
        setContextMenuPolicy(actionable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    }

    std::function<void(QPoint)> onMenu;
    /// Delete on the focused row: the same confirmation as the menu's "Delete".
    std::function<void()> onDelete;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (!onMenu)
            return;
        onMenu(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                           : mapToGlobal(rect().center()));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (onMenu && event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
            onMenu(mapToGlobal(rect().center()));
            event->accept();
            return;
        }
        if (onDelete && event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            onDelete();
            event->accept();
            return;
        }
        RowButton::keyPressEvent(event);
    }
};

} // namespace

PlaylistSection::PlaylistSection(AppContext &context, PlaylistsSession &playlists, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_playlists(playlists)
    , m_card(new SectionCard(tr("Playlist"), this))
    , m_create(SectionCard::headerButton(icons::add, tr("Create Playlist"), u"playlistCreate"_s))
    , m_refresh(SectionCard::headerButton(icons::refresh, tr("Refresh"), u"playlistRefresh"_s))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    m_card->addHeaderWidget(m_create);
    m_card->addHeaderWidget(m_refresh);
    connect(m_create, &QToolButton::clicked, this,
            [this] { startDetached(showCreateDialog(), u"create playlist"_s); });
    shortcuts::press(this, shortcuts::refresh(), m_refresh);
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { startDetached(m_playlists.loadPlaylists(), u"load playlists"_s); });
    render(true);
}

void PlaylistSection::setState(const State &state)
{
    if (state == m_state)
        return;
    const bool formChanged = state.form != m_state.form;
    m_state = state;
    render(formChanged);
}

bool PlaylistSection::isPlaylistPlaying(const QString &name) const
{
    return !name.isEmpty() && m_state.playType == PlaylistsSession::playlistPlayType &&
           m_state.playlist == name;
}

QString PlaylistSection::message() const
{
    return m_card->message();
}

bool PlaylistSection::isLoadingShown() const
{
    return m_card->isLoadingShown();
}

QList<QWidget *> PlaylistSection::rows() const
{
    QList<QWidget *> shown;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (QWidget *row = m_rows->itemAt(i)->widget())
            shown.append(row);
    }
    return shown;
}

OperationFeedback PlaylistSection::feedback()
{
    return OperationFeedback(this, m_context.messageBar);
}

void PlaylistSection::render(bool formChanged)
{
    const bool wide = m_state.form == Form::Wide;
    if (formChanged) {
        // The wide form's list scrolls inside its share of the column; the compact form grows
        // with its few rows inside the screen's own scrolling column.
        auto *list = new QWidget;
        m_rows = new QVBoxLayout(list);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(4);
        QWidget *content = list;
        if (wide)
            content = makeScrollColumn(list, nullptr);
        m_card->setContent(content);
    }
    // Only the wide header's buttons have tooltips.
    m_create->setToolTip(wide ? tr("Create Playlist") : QString());
    m_refresh->setToolTip(wide ? shortcuts::tip(tr("Refresh"), shortcuts::refresh()) : QString());
    m_create->setEnabled(m_state.wifiConnected);
    m_refresh->setEnabled(m_state.wifiConnected);
    rebuildRows();
    if (!m_state.wifiConnected)
        m_card->showOffWifi();
    else if (m_state.isLoadingPlaylists)
        m_card->showLoading();
    else if (m_state.playlists.isEmpty())
        m_card->showMessage(tr("No playlists"));
    else
        m_card->showContent();
}

void PlaylistSection::rebuildRows()
{
    QString focused;
    if (auto *row = qobject_cast<RowButton *>(QApplication::focusWidget());
        row && isAncestorOf(row))
        focused = row->title();
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // A row may be the one whose click or key led here: it goes once that is over.
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // Both forms list every playlist, and their rows act alike: a window that is merely narrow
    // must not take away what a wide one offers (the editor, the menu, Delete).
    for (qsizetype i = 0; i < m_state.playlists.size(); ++i) {
        const Playlist playlist = m_state.playlists.at(i);
        const QString name = playlist.name();
        auto *row =
            new PlaylistRow(PlaylistsSession::displayName(playlist), isPlaylistPlaying(name), true);
        connect(row, &QAbstractButton::clicked, this,
                [this, playlist] { startDetached(openEditor(playlist), u"playlist editor"_s); });
        row->onMenu = [this, playlist](QPoint at) { showContextMenu(playlist, at); };
        row->onDelete = [this, name] {
            startDetached(showDeleteDialog(name), u"delete playlist"_s);
        };
        m_rows->addWidget(row);
        if (!focused.isEmpty() && row->title() == focused) {
            row->setFocus(Qt::OtherFocusReason);
            focused.clear();
        }
    }
    m_rows->addStretch(1);
}

void PlaylistSection::showContextMenu(const Playlist &playlist, QPoint globalPos)
{
    const QString name = playlist.name();
    PlaylistMenuActions actions{
        .play = [this, name] { startDetached(playPlaylist(name), u"play playlist"_s); },
        .edit = [this, playlist] { startDetached(openEditor(playlist), u"playlist editor"_s); },
        .remove = [this, name] { startDetached(showDeleteDialog(name), u"delete playlist"_s); }};
    // "Stop" only while the frame, as the device holder holds it now, plays this playlist.
    const auto &device = m_context.registry.get<DeviceProvider>().connectedDevice();
    if (device && PlaylistsSession::isPlaylistPlaying(*device, name))
        actions.stop = [this] { startDetached(stopPlaylist(), u"stop playlist"_s); };
    popUpPlaylistMenu(this, globalPos, std::move(actions));
}

// Playlist actions -----------------------------------------------------------------------------

QCoro::Task<> PlaylistSection::openEditor(Playlist playlist)
{
    QPointer<PlaylistSection> self(this);
    PlaylistsSession *playlists = &m_playlists;
    const bool saved = co_await PlaylistEditPage::open(m_context, std::move(playlist));
    if (saved && self)
        startDetached(playlists->loadPlaylists(), u"load playlists"_s);
}

QCoro::Task<> PlaylistSection::showCreateDialog()
{
    QPointer<PlaylistSection> self(this);
    PlaylistsSession *playlists = &m_playlists;
    auto *dialog = new CreatePlaylistDialog(this, CreatePlaylistDialog::Wording::Section,
                                            m_context.messageBar);
    const std::optional<QString> name = co_await dialog->ask();
    if (!name || !self)
        co_return;
    const QString created = tr("\"%1\" created").arg(*name);
    OperationFeedback shown = feedback();
    shown.onSuccess(created).failureTone(MessageBar::Tone::Red);
    co_await runOperation(playlists->createPlaylist(*name), std::move(shown));
}

QCoro::Task<> PlaylistSection::playPlaylist(QString name)
{
    OperationFeedback shown = feedback();
    shown.onSuccess(tr("Playlist started")).failureTone(MessageBar::Tone::Orange);
    co_await runOperation(m_playlists.playPlaylist(name), std::move(shown));
}

QCoro::Task<> PlaylistSection::stopPlaylist()
{
    OperationFeedback shown = feedback();
    shown.onSuccess(tr("Playlist stopped")).failureTone(MessageBar::Tone::Orange);
    co_await runOperation(m_playlists.stopPlaylist(), std::move(shown));
}

QCoro::Task<> PlaylistSection::showDeleteDialog(QString name)
{
    QPointer<PlaylistSection> self(this);
    PlaylistsSession *playlists = &m_playlists;
    auto *dialog =
        new DeleteConfirmDialog(this, tr("Delete Playlist"), tr("Delete \"%1\"?").arg(name));
    const bool confirmed = co_await dialog->confirm();
    if (!confirmed || !self)
        co_return;
    const QString deleted = tr("\"%1\" deleted").arg(name);
    OperationFeedback shown = feedback();
    shown.onSuccess(deleted).failureTone(MessageBar::Tone::Red);
    co_await runOperation(playlists->deletePlaylist(name), std::move(shown));
}

} // namespace quillora
