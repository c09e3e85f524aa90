#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <optional>

namespace quillora {

class ThumbnailService;

/// The cells of an album grid: "Add Images" first (unless the grid has none), then the pictures
/// in order, then (when more may come) "Load More". A grid of pictures to pick marks the picked
/// ones as checked.
class PictureGridModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureGridModel)

public:
    enum class Kind { AddImages, Picture, LoadMore };
    enum Role { KindRole = Qt::UserRole + 1, UrlRole, LandscapeRole, NameRole };

    struct Picture
    {
        QString name{};
        QString url{};
        friend bool operator==(const Picture &, const Picture &) = default;
    };

    explicit PictureGridModel(QObject *parent = nullptr);

    /// Whether the grid starts with the "Add Images" cell (it does by default).
    void setAddCell(bool addCell);
    bool hasAddCell() const { return m_addCell; }
    /// Pictures are picked rather than opened: each is checked or not, by its name.
    void setCheckable(bool checkable);
    /// Tells which pictures (by address) failed to load, for screen readers to say so.
    void setFailedCheck(std::function<bool(const QString &url)> failed)
    {
        m_failed = std::move(failed);
    }
    void setChecked(const QSet<QString> &names);
    bool isChecked(const QString &name) const { return m_checked.contains(name); }

    /// New pictures that continue the ones on show are appended (the view keeps its place);
    /// anything else replaces them.
    void setPictures(const QList<Picture> &pictures, bool loadMoreCell);
    const QList<Picture> &pictures() const { return m_pictures; }
    bool hasLoadMoreCell() const { return m_loadMore; }
    Kind kindAt(int row) const;
    /// The row of picture `index` of the album, and the picture of a picture's row.
    int rowOfPicture(int index) const { return index + offset(); }
    int pictureAt(int row) const { return row - offset(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int offset() const { return m_addCell ? 1 : 0; }

    QList<Picture> m_pictures;
    QSet<QString> m_checked;
    std::function<bool(const QString &)> m_failed;
    bool m_loadMore = false;
    bool m_addCell = true;
    bool m_checkable = false;
};

/// Paints a cell: the thumbnail from the thumbnail service (turned a quarter counter-clockwise
/// with a badge for landscape pictures), its placeholder while it comes, or the "Add Images" and
/// "Load More" tiles.
class PictureTileDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureTileDelegate)

public:
    PictureTileDelegate(ThumbnailService &thumbnails, QObject *parent = nullptr);

    /// The square cell, gap included; the tile is drawn `gap` / 2 inside it.
    void setCell(int cell, int gap, char16_t landscapeBadge);
    /// Where the turning ring of a download without a known size stands, in degrees.
    void setSpin(int degrees) { m_spin = degrees; }
    /// The tile's size in device pixels at `dpr` (what thumbnails are decoded at).
    QSize tilePixels(qreal dpr) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ThumbnailService &m_thumbnails;
    int m_cell = 120;
    int m_gap = 16;
    int m_spin = 0;
    char16_t m_badge = 0;
};

/// An album's grid: square tiles in a number of columns, "Add Images" and "Load More" cells, a
/// keyboard cursor (arrows, Home/End, Enter opens, the context-menu key and Shift+F10 open a
/// picture's menu). The wide form scrolls and asks for more near its end; the compact form is as
/// tall as its rows and leaves scrolling to the column around it.
class PictureGrid final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureGrid)

public:
    PictureGrid(ThumbnailService &thumbnails, bool scrolls, QWidget *parent = nullptr);

    PictureGridModel *gridModel() const { return m_model; }
    /// Columns, gap between tiles and margin around them. Fewer columns are shown where the
    /// view's own width would make tiles narrower than `minimumTile`.
    void setGeometryRules(int columns, int gap, int margin);
    /// The columns on show.
    int columns() const { return m_shownColumns; }
    static constexpr int minimumTile = 96;
    int tileSize() const;
    /// The cell of `row` in the view's coordinates.
    QRect cellRect(int row) const { return visualRect(m_model->index(row)); }

    QSize sizeHint() const override;

    /// What a picture's tile shows while its drawing is not there.
    struct TileLook
    {
        enum class Kind {
            Picture,    ///< the drawing
            Waiting,    ///< an hourglass: queued
            Loading,    ///< a ring: the download's share, or turning while the size is unknown
            Failed,     ///< the loader gave up: a retry is offered (activating the tile)
            Unreadable, ///< the bytes are no picture
        };
        Kind kind = Kind::Waiting;
        std::optional<double> progress{};
    };
    TileLook tileLook(int row) const;
    /// A tile's ring turns: a timer runs only while some tile loads without a known size.
    bool isSpinning() const { return m_spinTimer.isActive(); }
    /// The picture of `row` failed to load: it is asked for again (true), else nothing happens.
    bool retryIfFailed(int row);

Q_SIGNALS:
    void cellActivated(int row);
    /// A picture's menu is asked for at `globalPos` (mouse, menu key or Shift+F10).
    void menuRequested(int row, QPoint globalPos);
    /// Delete was pressed on the cell `row`.
    void deleteRequested(int row);
    /// The wide grid was scrolled near its end.
    void nearEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void relayout();
    int contentHeight() const;
    /// Notes whether `url` loads without a known size, and runs the ring's timer while any does.
    void followSpin(const QString &url);
    void recountSpin();
    void spinStep();
    void repaintPicture(const QString &url);

    PictureGridModel *m_model;
    PictureTileDelegate *m_delegate;
    ThumbnailService &m_thumbnails;
    bool m_scrolls;
    int m_columns = 2;
    int m_shownColumns = 2;
    int m_gap = 16;
    int m_margin = 32;
    int m_laidOutFor = -1;
    QTimer m_spinTimer;
    int m_spin = 0;
    QSet<QString> m_spinning; ///< addresses loading without a known size
};

} // namespace quillora
