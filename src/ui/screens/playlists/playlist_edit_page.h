#pragma once

#include "app/app_context.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace quillora {

class AlbumTabBar;
class CommonAppBar;
class FlowLayout;
class PictureGrid;
class PlaylistEditState;
class ProgressRing;

/// The playlist editor: the playlist's pictures on the left in playing order, each with its
/// display time, reordered by dragging a row's handle (or Alt+Up/Alt+Down on it) and removed by
/// its close button; the frame's albums as tabs on the right with the first pictures of the
/// chosen one, where a click adds a picture with the chosen display time or takes it out again;
/// the display times as chips; "Save" writes the playlist back and closes the screen with true.
class PlaylistEditPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistEditPage)

public:
    PlaylistEditPage(AppContext &context, const QJsonObject &playlist, QWidget *parent = nullptr);
    ~PlaylistEditPage() override;

    /// Opens the editor for `playlist` on top of the window's screens and waits until it
    /// closes: true after a successful save.
    static QCoro::Task<bool> open(AppContext &context, QJsonObject playlist);

    PlaylistEditState &state() const { return *m_state; }
    CommonAppBar *appBar() const { return m_appBar; }
    QToolButton *saveButton() const { return m_save; }
    AlbumTabBar *tabBar() const { return m_tabs; }
    PictureGrid *grid() const { return m_grid; }
    QLabel *selectedHeading() const { return m_heading; }
    /// The rows of the selected pictures, top to bottom.
    QList<QWidget *> itemRows() const;
    /// The eight preset chips in order, then the custom chip.
    const QList<QAbstractButton *> &chips() const { return m_chips; }
    bool isLoadingShown() const;
    bool isLoadingImagesShown() const;
    /// The custom chip's dialog, as a tap on the chip opens it.
    void openCustomDialog();
    /// Presses "Save" as the button does.
    void save();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLeftPanel();
    QWidget *buildRightPanel();
    void render();
    void rebuildItems();
    void beginDrag(int index);
    void dragTo(QPoint globalPos);
    void endDrag(QPoint globalPos);
    int dropIndexAt(QPoint globalPos) const;
    QCoro::Task<> showCustomDialog();
    QCoro::Task<> saveAndClose();

    AppContext &m_context;
    PlaylistEditState *m_state;
    CommonAppBar *m_appBar;
    QToolButton *m_save;
    QStackedLayout *m_body;
    ProgressRing *m_spinner;
    QWidget *m_content;
    QLabel *m_heading;
    QStackedLayout *m_itemPages;
    QLabel *m_noImages;
    QScrollArea *m_itemScroll;
    QWidget *m_itemList;
    QVBoxLayout *m_itemRows;
    QWidget *m_dropLine;
    AlbumTabBar *m_tabs;
    FlowLayout *m_chipRow;
    QList<QAbstractButton *> m_chips;
    QStackedLayout *m_gridPages;
    ProgressRing *m_gridSpinner;
    PictureGrid *m_grid;
    QStringList m_itemsKey;
    QStringList m_tabsKey;
    int m_dragFrom = -1;
};

} // namespace quillora
