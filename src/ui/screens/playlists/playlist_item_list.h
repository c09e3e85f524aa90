#pragma once

#include <QAbstractListModel>
#include <QListView>

class QToolButton;

namespace quillora {

class PlaylistEditSession;
class ThumbnailService;

/// The playlist editor's items as a list: one row per item in playing order, named for screen
/// readers by its file and display time. Rows move and go through the model (moveRows,
/// removeRows), which hands the change to the editor's state; any other change of the state is
/// followed with the smallest change a view understands, so the current row survives it.
class PlaylistItemsModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistItemsModel)

public:
    enum Role {
        PathRole = Qt::UserRole + 1, ///< the item's picture path, "/gallerys/album/file"
        DurationTextRole,            ///< its display time as the row shows it ("5 min")
        UrlRole,                     ///< where the frame serves the picture ("" without WiFi)
        LandscapeRole,               ///< the picture is a landscape one (drawn turned)
    };

    explicit PlaylistItemsModel(PlaylistEditSession &state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// Moves one row to before `destinationChild` (counted before the move; the row count is
    /// the end), as the editor's state moves an item.
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    /// The row of the item with `path`, or -1.
    int rowOf(const QString &path) const;

private:
    /// What a row shows of an item: the one place that reads the state's item records.
    struct Row
    {
        QString path{};
        qint64 seconds = 0;
        QString url{};
        friend bool operator==(const Row &, const Row &) = default;
    };

    QList<Row> rowsOfState() const;
    void follow();

    PlaylistEditSession &m_state;
    QList<Row> m_rows;
    bool m_changing = false; ///< a change of ours is being handed to the state
};

/// The list of the playlist editor's items: each row shows its drag handle, a thumbnail from
/// the window's thumbnail service (turned for landscape pictures), the file name, the display
/// time and a close button. Only the handle drags a row (a line shows where it goes); the close
/// button removes it. From the keyboard the arrows choose a row, Alt+Up and Alt+Down move it
/// and Delete removes it; the current row's handle and close button are real buttons too,
/// reached by Tab and named for screen readers ("Move p001.jpg", "Remove p001.jpg").
class PlaylistItemList final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistItemList)

public:
    static constexpr int rowHeight = 52;
    static constexpr int thumbnailSize = 40;

    PlaylistItemList(PlaylistEditSession &state, ThumbnailService &thumbnails,
                     QWidget *parent = nullptr);
    ~PlaylistItemList() override;

    PlaylistItemsModel *itemsModel() const { return m_model; }
    /// Where a row's parts are, in the viewport's coordinates.
    QRect handleRect(const QModelIndex &index) const;
    QRect nameRect(const QModelIndex &index) const;
    QRect removeRect(const QModelIndex &index) const;
    /// The current row's real handle and close button.
    QToolButton *handleButton() const { return m_handle; }
    QToolButton *removeButton() const { return m_remove; }

    /// Moves the current row one place up (-1) or down (1); the row stays the current one.
    void moveCurrent(int step);
    void removeCurrent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Delegate;

    /// The row a drop at `pos` (viewport) puts the dragged row before (the count: at the end).
    int dropRowAt(QPoint pos) const;
    void showDropLine(int row);
    void endDrag();
    void placeButtons();

    PlaylistItemsModel *m_model;
    ThumbnailService &m_thumbnails;
    Delegate *m_delegate;
    QToolButton *m_handle;
    QToolButton *m_remove;
    QWidget *m_dropLine;
    int m_dragFrom = -1;
    QPersistentModelIndex m_pressedRemove;
};

} // namespace quillora
