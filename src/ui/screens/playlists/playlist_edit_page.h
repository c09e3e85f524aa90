#pragma once

#include "app/app_context.h"
#include "app/unsaved_work_guard.h"
#include "models/playlist.h"

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QToolButton;

namespace quillora {

class AlbumTabBar;
class CommonAppBar;
class FlowLayout;
class PictureGrid;
class PlaylistEditSession;
class PlaylistItemList;
class ProgressRing;

/// The playlist editor: the playlist's pictures on the left in playing order, each with its
/// display time (a PlaylistItemList: reordered by dragging a row's handle or with Alt+Up and
/// Alt+Down, removed by its close button or Delete); the frame's albums as tabs on the right with
/// the first pictures of the chosen one, where a click adds a picture with the chosen display time
/// or takes it out again; the display times as chips; "Save" writes the playlist back and closes
/// the screen with true.
class PlaylistEditPage final : public QWidget, public UnsavedWorkGuard
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistEditPage)

public:
    PlaylistEditPage(AppContext &context, const Playlist &playlist, QWidget *parent = nullptr);
    ~PlaylistEditPage() override;

    /// Opens the editor for `playlist` on top of the window's screens and waits until it
    /// closes: true after a successful save.
    static QCoro::Task<bool> open(AppContext &context, Playlist playlist);

    PlaylistEditSession &session() const { return *m_state; }
    CommonAppBar *appBar() const { return m_appBar; }
    QToolButton *saveButton() const { return m_save; }
    AlbumTabBar *tabBar() const { return m_tabs; }
    PictureGrid *grid() const { return m_grid; }
    QLabel *selectedHeading() const { return m_heading; }
    /// The list of the selected pictures, and its rows top to bottom.
    PlaylistItemList *itemList() const { return m_itemList; }
    QList<QModelIndex> itemRows() const;
    /// The eight preset chips in order, then the custom chip.
    const QList<QAbstractButton *> &chips() const { return m_chips; }
    bool isLoadingShown() const;
    bool isLoadingImagesShown() const;
    /// The custom chip's dialog, as a tap on the chip opens it.
    void openCustomDialog();
    /// Presses "Save" as the button does.
    void save();

    // UnsavedWorkGuard: with unsaved changes, back and Escape ask "Discard changes?" first.
    bool hasUnsavedWork() const override;
    QString discardedWork() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLeftPanel();
    QWidget *buildRightPanel();
    void render();
    QCoro::Task<> showCustomDialog();
    QCoro::Task<> saveAndClose();

    AppContext &m_context;
    PlaylistEditSession *m_state;
    CommonAppBar *m_appBar;
    QToolButton *m_save;
    QStackedLayout *m_body;
    ProgressRing *m_spinner;
    QWidget *m_content;
    QLabel *m_heading;
    QStackedLayout *m_itemPages;
    QLabel *m_noImages;
    PlaylistItemList *m_itemList;
    AlbumTabBar *m_tabs;
    FlowLayout *m_chipRow;
    QList<QAbstractButton *> m_chips;
    QStackedLayout *m_gridPages;
    ProgressRing *m_gridSpinner;
    PictureGrid *m_grid;
    QStringList m_tabsKey;
};

} // namespace quillora
