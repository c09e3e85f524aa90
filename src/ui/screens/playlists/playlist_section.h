#pragma once

#include "app/app_context.h"
#include "app/screen_operation.h"
#include "models/playlist.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;
class QVBoxLayout;

namespace quillora {

class PlaylistsSession;
class SectionCard;

/// The device screen's playlist section: the frame's playlists, one row each (a green dot on
/// the one the frame plays, an icon, the name), a spinner while they load, or "No playlists";
/// "Create Playlist" and "Refresh" in its header. Its rows open the playlist editor and have a
/// menu (Play, Stop, Edit, Delete) in both forms: the wide form scrolls through them inside its
/// share of the column, the compact form of the narrow layout grows with them. It shows and
/// changes the screen's PlaylistsSession; the screen tells it its layout and the frame's state.
class PlaylistSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistSection)

public:
    enum class Form { Wide, Compact };

    struct State
    {
        Form form = Form::Wide;
        /// The frame is reachable over WiFi; without it the section only says so.
        bool wifiConnected = false;
        bool isLoadingPlaylists = false;
        /// The frame's playlists, in its order.
        QList<Playlist> playlists{};
        /// The frame's play state, as its record holds it.
        qint64 playType = 0;
        QString playlist{};

        friend bool operator==(const State &, const State &) = default;
    };

    PlaylistSection(AppContext &context, PlaylistsSession &playlists, QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    /// The frame plays the playlist named `name`.
    bool isPlaylistPlaying(const QString &name) const;

    /// The body's text on show, or "" while it shows rows or the spinner.
    QString message() const;
    bool isLoadingShown() const;
    /// The rows on show, top to bottom.
    QList<QWidget *> rows() const;
    QToolButton *createButton() const { return m_create; }
    QToolButton *refreshButton() const { return m_refresh; }

private:
    void render(bool formChanged);
    void rebuildRows();
    OperationFeedback feedback();

    void showContextMenu(const Playlist &playlist, QPoint globalPos);
    QCoro::Task<> openEditor(Playlist playlist);
    QCoro::Task<> showCreateDialog();
    QCoro::Task<> playPlaylist(QString name);
    QCoro::Task<> stopPlaylist();
    QCoro::Task<> showDeleteDialog(QString name);

    AppContext &m_context;
    PlaylistsSession &m_playlists;
    State m_state;
    SectionCard *m_card;
    QToolButton *m_create;
    QToolButton *m_refresh;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace quillora
