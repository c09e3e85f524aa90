#pragma once

#include "app/app_context.h"
#include "models/playlist.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QGridLayout;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace quillora {

class CommonAppBar;
class LoadStateView;
class PlaylistsPageSession;

/// "Playlist Management": the frame's playlists as a grid of cards, with create, play, edit and
/// delete. A card opens the playlist editor; a long press or a secondary click (or the menu key)
/// opens its menu.
class PlaylistsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistsPage)

public:
    explicit PlaylistsPage(AppContext &context, QWidget *parent = nullptr);
    ~PlaylistsPage() override;

    PlaylistsPageSession &session() const { return *m_session; }
    CommonAppBar *appBar() const { return m_appBar; }
    QToolButton *createButton() const { return m_create; }
    QToolButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const;
    /// The body's text on show: the error, "no playlists", or "" (spinner or cards).
    QString message() const;
    bool isLoadingShown() const;
    /// The cards on show, in the frame's order.
    QList<QWidget *> cards() const;
    int columns() const { return m_columns; }

    /// Opens a card's menu at `globalPos`, as a secondary click does.
    void showPlaylistMenu(const Playlist &playlist, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void relayoutCards();
    QCoro::Task<> openEditor(Playlist playlist);
    QCoro::Task<> playPlaylist(QString name);
    QCoro::Task<> showDeletePlaylistDialog(QString name);
    QCoro::Task<> showCreatePlaylistDialog();

    AppContext &m_context;
    PlaylistsPageSession *m_session;
    CommonAppBar *m_appBar;
    QToolButton *m_create;
    QToolButton *m_refresh;
    LoadStateView *m_body;
    QWidget *m_empty;
    QWidget *m_grid;
    QScrollArea *m_scroll;
    QGridLayout *m_cards;
    QList<Playlist> m_shown;
    int m_columns = 0;
};

} // namespace quillora
