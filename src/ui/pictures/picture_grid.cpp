/*
 * Shows pictures as a grid of square tiles, optionally with an "Add Images" cell before them and a
 * "Load More" cell after them. The model maps rows to cells, the delegate paints them, and the
 * view works out the cell size and hands it to both the delegate and the grid. Painting asks the
 * thumbnail service for each drawing; the service's changed signal then repaints the tiles of that
 * URL and starts or stops the spinner timer. The view either scrolls by itself or is fixed at the
 * height of its content, in which case each change in rows must set the height again. Clicks and
 * keys leave as signals that carry a row, not a picture index.
 */
#include "picture_grid.h"

#include "imaging/image_utils.h"
#include "pictures/thumbnail_service.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/placeholder_greys.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr qreal tileRadius = 12;
// The mark of a picked picture: the green of "live" and "done" elsewhere.
const QColor pickedGreen(0x4C, 0xAF, 0x50);

using namespace placeholder;

// Leaves the painter's font and pen changed, so a caller that draws text afterwards must set both
// again.
void drawGlyph(QPainter &p, const QRectF &box, char16_t glyph, int size, const QColor &color)
{
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(size);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

/// What the tile of `url` at `pixels` shows while its drawing is not made.
PictureGrid::TileLook lookOf(ThumbnailService &thumbnails, const QString &url, QSize pixels)
{
    using Kind = PictureGrid::TileLook::Kind;
    // The answer depends on the pixel size as well as the URL, so callers must pass the size the
    // tile is painted at. Progress goes along only while loading; statuses not listed here count
    // as waiting.
    switch (thumbnails.status(url, pixels)) {
    case ThumbnailService::Status::Ready:
        return {Kind::Picture};
    case ThumbnailService::Status::Failed:
        return {Kind::Failed};
    case ThumbnailService::Status::Unreadable:
        return {Kind::Unreadable};
    case ThumbnailService::Status::Loading:
        return {Kind::Loading, thumbnails.progress(url)};
    default:
        return {Kind::Waiting};
    }
}

} // namespace

// PictureGridModel -----------------------------------------------------------------------------

PictureGridModel::PictureGridModel(QObject *parent)
    : QAbstractListModel(parent)
{}

// The cell in front shifts the row of each picture, so the whole model is reset. In the grid this
// also puts the keyboard cursor back on the first cell.
void PictureGridModel::setAddCell(bool addCell)
{
    if (addCell == m_addCell)
        return;
    beginResetModel();
    m_addCell = addCell;
    endResetModel();
}

// Names no roles, so views take everything about the cells as changed, as both the flags and the
// check state depend on this. An empty model is skipped because it has no first and last index to
// name.
void PictureGridModel::setCheckable(bool checkable)
{
    if (checkable == m_checkable)
        return;
    m_checkable = checkable;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void PictureGridModel::setChecked(const QSet<QString> &names)
{
    if (names == m_checked)
        return;
    m_checked = names;
    // Only the cells whose mark changes are drawn again; the keyboard cursor stays.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

// A list that starts with all the pictures already held is taken as a continuation and only adds
// rows, which keeps the scroll position and the cursor. Anything else, such as a shorter list, a
// changed order or a first fill, resets the model.
void PictureGridModel::setPictures(const QList<Picture> &pictures, bool loadMoreCell)
{
    const bool continues = !m_pictures.isEmpty() && pictures.size() >= m_pictures.size() &&
                           std::equal(m_pictures.cbegin(), m_pictures.cend(), pictures.cbegin());
    if (!continues) {
        beginResetModel();
        m_pictures = pictures;
        m_loadMore = loadMoreCell;
        endResetModel();
        return;
    }
    // New rows go in ahead of a "Load More" cell, which moves down. With an offset of 1, growing
    // from 3 to 5 pictures inserts rows 4 and 5, and a "Load More" cell at row 4 ends up at row 6.
    const int first = int(m_pictures.size()) + offset();
    if (pictures.size() > m_pictures.size()) {
        beginInsertRows({}, first, int(pictures.size()) + offset() - 1);
        m_pictures = pictures;
        endInsertRows();
    }
    // Handled after the pictures, because the row of this cell follows from their new count. The
    // flag changes between the begin and end calls, as rowCount() reads it.
    if (loadMoreCell != m_loadMore) {
        const int row = int(m_pictures.size()) + offset();
        if (loadMoreCell) {
            beginInsertRows({}, row, row);
            m_loadMore = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, row, row);
            m_loadMore = false;
            endRemoveRows();
        }
    }
}

// Does not check the range: a row past the pictures is reported as LoadMore even when that cell is
// absent. Callers compare with rowCount() first where that matters.
PictureGridModel::Kind PictureGridModel::kindAt(int row) const
{
    if (m_addCell && row <= 0)
        return Kind::AddImages;
    return pictureAt(row) < m_pictures.size() ? Kind::Picture : Kind::LoadMore;
}

// Zero below a valid parent, as a list has no children. With an offset of 1, five pictures and a
// "Load More" cell make 7 rows.
int PictureGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pictures.size()) + offset() + (m_loadMore ? 1 : 0);
}

Qt::ItemFlags PictureGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (m_checkable && index.isValid() && kindAt(index.row()) == Kind::Picture)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant PictureGridModel::data(const QModelIndex &index, int role) const
{
    // Must come before kindAt(), which would take a row past the end for a "Load More" cell.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Kind kind = kindAt(index.row());
    // Null for the two extra cells; the branches below test it before they read a picture.
    const Picture *picture =
        kind == Kind::Picture ? &m_pictures.at(pictureAt(index.row())) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        if (picture)
            return picture->name;
        return kind == Kind::AddImages ? tr("Add Images") : tr("Load More");
    case Qt::AccessibleTextRole:
        // Named for people when the optimizer named the file; the file name is the description.
        if (picture)
            return pictureTitle(picture->name);
        return kind == Kind::AddImages ? tr("Add Images") : tr("Load More");
    case Qt::ToolTipRole:
        if (!picture)
            return {};
        if (const std::optional<QString> described = pictureDescription(picture->name))
            return QString(*described + u'\n' + picture->name);
        return picture->name;
    case Qt::AccessibleDescriptionRole: {
        if (!picture)
            return {};
        // The file name when the name says more, else the turn; and a failed tile's way out.
        QStringList parts;
        if (pictureSentTime(picture->name))
            parts.append(picture->name);
        else if (isLandscapeImage(picture->name))
            parts.append(tr("Landscape picture"));
        // The check is supplied by the grid through setFailedCheck(), so the model needs no
        // thumbnail service and works without one.
        if (m_failed && m_failed(picture->url))
            parts.append(tr("Not loaded, press to try again"));
        return parts.isEmpty() ? QVariant() : QVariant(parts.join(u"; "_s));
    }
    case KindRole:
        return int(kind);
    case UrlRole:
        return picture ? picture->url : QString();
    case LandscapeRole:
        return picture && isLandscapeImage(picture->name);
    case Qt::CheckStateRole:
        // An empty value, unlike Unchecked, tells views and assistive tools that the cell has no
        // check box at all. The delegate reads it as 0, which equals Unchecked, so it paints no
        // mark.
        if (!picture || !m_checkable)
            return {};
        return m_checked.contains(picture->name) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// PictureTileDelegate --------------------------------------------------------------------------

PictureTileDelegate::PictureTileDelegate(ThumbnailService &thumbnails, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_thumbnails(thumbnails)
{}

// Only stores the values. The view must set its grid size to the same cell and lay out its items
// again, as PictureGrid::relayout() does.
void PictureTileDelegate::setCell(int cell, int gap, char16_t landscapeBadge)
{
    m_cell = cell;
    m_gap = gap;
    m_badge = landscapeBadge;
}

// The size of the drawing in device pixels, without the gap: a cell of 120 with a gap of 8 at a
// ratio of 1.5 gives 168 by 168. The maximum keeps the tile at 1 or more when the gap is as large
// as the cell.
QSize PictureTileDelegate::tilePixels(qreal dpr) const
{
    const int tile = std::max(1, m_cell - m_gap);
    return (QSizeF(tile, tile) * dpr).toSize();
}

QSize PictureTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {m_cell, m_cell};
}

// Half the gap is left free on each side of the cell, so two neighbours stand one whole gap apart.
// A picture tile is built up in layers: drawing or placeholder, check mark, turn badge, hover
// tint, then the focus ring.
void PictureTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const ThemeColors &c = AppTheme::current().colors();
    const bool dark = AppTheme::current().isDark();
    const QRectF tile =
        QRectF(option.rect).adjusted(m_gap / 2.0, m_gap / 2.0, -m_gap / 2.0, -m_gap / 2.0);
    const auto kind = PictureGridModel::Kind(index.data(PictureGridModel::KindRole).toInt());
    const bool focused = option.state & QStyle::State_HasFocus;
    const bool hovered = option.state & QStyle::State_MouseOver;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, tileRadius, tileRadius);

    if (kind != PictureGridModel::Kind::Picture) {
        // "Add Images" and "Load More": an outlined tile with an icon over its words.
        QColor fill = c.primary;
        fill.setAlpha(hovered ? 24 : 10);
        p->fillPath(rounded, fill);
        QPen outline(c.border, 1.5);
        outline.setStyle(Qt::DashLine);
        p->setPen(outline);
        p->drawPath(rounded);
        const bool add = kind == PictureGridModel::Kind::AddImages;
        // A quarter of the tile's width, kept between 18 and 36: a tile of 112 gets an icon of 28,
        // one of 60 gets 18 rather than 15.
        const qreal iconSize = std::clamp(tile.width() / 4, 18.0, 36.0);
        const QRectF icon(tile.center().x() - iconSize / 2, tile.center().y() - iconSize, iconSize,
                          iconSize);
        drawGlyph(*p, icon, add ? icons::addPhotoAlternate : icons::expandMore, int(iconSize),
                  c.primary);
        QFont text = AppTheme::plainFont(13, QFont::Medium);
        p->setFont(text);
        p->setPen(c.textSecondary);
        p->drawText(QRectF(tile.left(), tile.center().y() + 4, tile.width(), 24),
                    Qt::AlignHCenter | Qt::AlignTop,
                    index.data(PictureGridModel::NameRole).toString());
    } else {
        // Rounds off the corners of the drawing, the placeholder and the badges, which are all
        // painted as if the tile were square.
        p->setClipPath(rounded);
        const QString url = index.data(PictureGridModel::UrlRole).toString();
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const QSize pixels = tilePixels(dpr);
        // Besides returning the drawing, the call tells the service that this size is wanted. A
        // null image means it is not ready, and the status then decides the placeholder.
        const QImage image = m_thumbnails.thumbnail(url, pixels);
        const bool landscape = index.data(PictureGridModel::LandscapeRole).toBool();
        if (!image.isNull()) {
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            if (landscape) {
                // Turned a quarter counter-clockwise about the tile's centre.
                p->translate(tile.center());
                p->rotate(-90);
                p->translate(-tile.center());
            }
            // The tile is square, so after a quarter turn about its centre the image still covers
            // exactly the same area. The transform is undone at once so that the badges stand
            // upright.
            p->drawImage(tile, image);
            p->resetTransform();
        } else {
            p->fillRect(tile, dark ? grey800 : grey200);
            const PictureGrid::TileLook look = lookOf(m_thumbnails, url, pixels);
            const QPointF centre = tile.center();
            const QColor glyphGrey = dark ? grey600 : grey400;
            switch (look.kind) {
            case PictureGrid::TileLook::Kind::Failed: {
                // The loader gave up: activating the tile asks again.
                const QRectF icon(centre.x() - 12, centre.y() - 20, 24, 24);
                drawGlyph(*p, icon, icons::refresh, 24, c.textSecondary);
                p->setFont(AppTheme::plainFont(12, QFont::Medium));
                p->setPen(c.textSecondary);
                p->drawText(QRectF(tile.left(), centre.y() + 6, tile.width(), 20),
                            Qt::AlignHCenter | Qt::AlignTop, PictureGrid::tr("Retry"));
                break;
            }
            case PictureGrid::TileLook::Kind::Unreadable:
                drawGlyph(*p, tile, icons::brokenImage, 24, glyphGrey);
                break;
            case PictureGrid::TileLook::Kind::Loading: {
                const qreal stroke = 2.5;
                const QRectF ring(centre.x() - 12.75, centre.y() - 12.75, 25.5, 25.5);
                p->setPen(QPen(dark ? grey700 : grey300, stroke));
                p->drawEllipse(ring);
                QPen arc(c.primary, stroke);
                arc.setCapStyle(Qt::RoundCap);
                p->setPen(arc);
                // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock.
                // Starting at 90 * 16 is the top, and a negative span runs clockwise: a progress
                // of 0.25 gives -1440, from twelve to three o'clock.
                if (look.progress) // the share of the download received
                    p->drawArc(ring, 90 * 16, -int(std::lround(*look.progress * 360 * 16)));
                else // its size unknown: a quarter arc turning
                    p->drawArc(ring, (90 - m_spin) * 16, -100 * 16);
                break;
            }
            default:
                drawGlyph(*p, QRectF(centre.x() - 12, centre.y() - 12, 24, 24),
                          icons::hourglassEmpty, 24, glyphGrey);
                break;
            }
        }
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            // Picked: a green check in the top left corner.
            const QRectF badge(tile.left() + 6, tile.top() + 6, 22, 22);
            p->setPen(QPen(Qt::white, 1.5));
            p->setBrush(pickedGreen);
            p->drawEllipse(badge);
            drawGlyph(*p, badge, icons::check, 16, Qt::white);
        }
        // A badge of 0 means none is drawn. It sits in the right corner, so it can appear together
        // with the check mark on the left.
        if (landscape && m_badge) {
            const QRectF badge(tile.right() - 28, tile.top() + 6, 22, 22);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 140));
            p->drawEllipse(badge);
            drawGlyph(*p, badge, m_badge, 14, Qt::white);
        }
        p->setClipping(false);
        if (hovered) {
            p->fillPath(rounded, QColor(255, 255, 255, dark ? 20 : 40));
        }
    }
    if (focused || (option.state & QStyle::State_Selected && focused)) {
        p->setClipping(false);
        p->setPen(QPen(c.primary, 2.5));
        p->setBrush(Qt::NoBrush);
        // The ring lies 1.5 outside the tile, in the gap, and its radius grows by the same amount
        // so that its corners stay parallel to the tile's.
        p->drawRoundedRect(tile.adjusted(-1.5, -1.5, 1.5, 1.5), tileRadius + 1.5, tileRadius + 1.5);
    }
    p->restore();
}

// PictureGrid ----------------------------------------------------------------------------------

PictureGrid::PictureGrid(ThumbnailService &thumbnails, bool scrolls, QWidget *parent)
    : QListView(parent)
    , m_model(new PictureGridModel(this))
    , m_delegate(new PictureTileDelegate(thumbnails, this))
    , m_thumbnails(thumbnails)
    , m_scrolls(scrolls)
{
    setObjectName(u"pictureGrid"_s);
    setAccessibleName(tr("Pictures"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Lets the view measure one cell for all of them, which holds because the delegate's
    // sizeHint() ignores the index.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    // A grid that does not scroll gets its height from contentHeight(), so the layout around it
    // may stretch only its width.
    if (!scrolls)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalScrollBar()->setSingleStep(24);

    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT cellActivated(index.row()); });
    // Fires for every scroll step within 200 pixels of the end, from 800 on when the maximum is
    // 1000. Receivers must therefore cope with repeated signals.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_scrolls && value >= verticalScrollBar()->maximum() - 200)
            Q_EMIT nearEnd();
    });
    m_model->setFailedCheck([this](const QString &url) {
        return m_thumbnails.status(url) == ThumbnailService::Status::Failed;
    });
    // The ring of a download without a known size turns; the timer runs only while one does.
    m_spinTimer.setInterval(40);
    connect(&m_spinTimer, &QTimer::timeout, this, &PictureGrid::spinStep);
    connect(&thumbnails, &ThumbnailService::changed, this, [this](const QString &url) {
        // Only the tiles of this picture are drawn again.
        repaintPicture(url);
        followSpin(url);
    });
    // New rows do not change the width, so relayout() would return early; the height has to be set
    // here.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_scrolls)
            setFixedHeight(contentHeight());
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_scrolls)
            setFixedHeight(contentHeight());
    });
    // Pictures may already be loading when they are added, before any further changed signal names
    // them.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &PictureGrid::recountSpin);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        recountSpin();
        if (!m_scrolls)
            setFixedHeight(contentHeight());
        // The keyboard cursor starts on the first cell.
        setCurrentIndex(m_model->index(0));
    });
    // Comes last because it lays out the view, which needs the model and the delegate in place.
    setGeometryRules(m_columns, m_gap, m_margin);
}

// Asks with the pixel size used for painting, so the answer matches what the tile shows. The two
// extra cells report Picture, as they have no loading state.
PictureGrid::TileLook PictureGrid::tileLook(int row) const
{
    if (m_model->kindAt(row) != PictureGridModel::Kind::Picture)
        return {TileLook::Kind::Picture};
    const QString &url = m_model->pictures().at(m_model->pictureAt(row)).url;
    return lookOf(m_thumbnails, url, m_delegate->tilePixels(viewport()->devicePixelRatioF()));
}

// Returns false for a cell without a picture, and otherwise what the service's retry() reports.
bool PictureGrid::retryIfFailed(int row)
{
    if (m_model->kindAt(row) != PictureGridModel::Kind::Picture)
        return false;
    return m_thumbnails.retry(m_model->pictures().at(m_model->pictureAt(row)).url);
}

// Goes through the whole list instead of stopping at the first match, because the same URL may
// stand in several tiles.
void PictureGrid::repaintPicture(const QString &url)
{
    const QList<PictureGridModel::Picture> &pictures = m_model->pictures();
    for (int i = 0; i < pictures.size(); ++i)
        if (pictures.at(i).url == url)
            viewport()->update(visualRect(m_model->index(m_model->rowOfPicture(i))));
}

// Keeps m_spinning in step for one URL: it holds those that load without a known size. Once a size
// is known the tile shows a share instead and leaves the set.
void PictureGrid::followSpin(const QString &url)
{
    const bool spins = m_thumbnails.status(url) == ThumbnailService::Status::Loading &&
                       !m_thumbnails.progress(url);
    if (spins) {
        // The service may report a picture this grid does not hold. Adding it would keep the timer
        // running with nothing to turn.
        const QList<PictureGridModel::Picture> &pictures = m_model->pictures();
        if (std::any_of(pictures.cbegin(), pictures.cend(),
                        [&url](const PictureGridModel::Picture &p) { return p.url == url; }))
            m_spinning.insert(url);
    } else {
        m_spinning.remove(url);
    }
    // While the grid is hidden the set is still kept up to date, but the timer stays off.
    // Comparing with isActive() avoids restarting a running timer, which would put off its next
    // tick.
    const bool run = !m_spinning.isEmpty() && isVisible();
    if (run != m_spinTimer.isActive())
        run ? m_spinTimer.start() : m_spinTimer.stop();
}

// Builds the set anew from the current pictures, for when the list has changed or the grid comes
// back into view and single updates do not suffice.
void PictureGrid::recountSpin()
{
    m_spinning.clear();
    for (const PictureGridModel::Picture &picture : m_model->pictures())
        if (m_thumbnails.status(picture.url) == ThumbnailService::Status::Loading &&
            !m_thumbnails.progress(picture.url))
            m_spinning.insert(picture.url);
    const bool run = !m_spinning.isEmpty() && isVisible();
    if (run != m_spinTimer.isActive())
        run ? m_spinTimer.start() : m_spinTimer.stop();
}

void PictureGrid::spinStep()
{
    // With 14 degrees every 40 ms, a full turn takes about 26 steps, or roughly one second. The
    // remainder keeps the angle below 360: 350 is followed by 4.
    m_spin = (m_spin + 14) % 360;
    m_delegate->setSpin(m_spin);
    // A copy, because followSpin() may remove entries from m_spinning during the loop.
    const QSet<QString> spinning = m_spinning;
    for (const QString &url : spinning) {
        repaintPicture(url);
        followSpin(url); // stops once nothing turns any more
    }
}

// Starts the timer again after hideEvent() stopped it, if something is still turning.
void PictureGrid::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    recountSpin();
}

void PictureGrid::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    m_spinTimer.stop();
}

// Takes the number of columns wanted, which is an upper limit: relayout() may show fewer.
void PictureGrid::setGeometryRules(int columns, int gap, int margin)
{
    const bool changed = columns != m_columns || gap != m_gap || margin != m_margin;
    m_columns = std::max(1, columns);
    m_gap = gap;
    m_margin = margin;
    // The delegate already leaves half a gap around each tile, so the margin is reduced by that
    // much. A margin of 16 with a gap of 8 gives an inset of 12, and 12 plus 4 puts the outer
    // tiles 16 from the edge.
    const int inset = std::max(0, margin - gap / 2);
    setViewportMargins(inset, inset, inset, inset);
    // New rules can apply at an unchanged width, where relayout() would otherwise return without
    // doing anything.
    if (changed)
        m_laidOutFor = -1;
    relayout();
}

int PictureGrid::tileSize() const
{
    return std::max(1, gridSize().width() - m_gap);
}

// Depends on the width alone and returns when that is the same as last time. This also ends the
// recursion: setting the fixed height below causes a resize event, which calls this method again.
void PictureGrid::relayout()
{
    const int inset = std::max(0, m_margin - m_gap / 2);
    int available = width() - 2 * frameWidth() - 2 * inset;
    if (m_scrolls) // the scroll bar's room is kept, so that its coming does not move the tiles
        available -= verticalScrollBar()->sizeHint().width();
    if (available == m_laidOutFor)
        return;
    m_laidOutFor = available;
    // As many of the asked columns as leave each tile at least its minimum width (the columns
    // follow the window's width, the view may be much narrower than the window).
    m_shownColumns = m_columns;
    // With 301 available and a gap of 8, three columns leave tiles of 300 / 3 - 8 = 92 and two
    // leave 142. One column is kept however narrow the view is.
    while (m_shownColumns > 1 && (available - 1) / m_shownColumns - m_gap < minimumTile)
        --m_shownColumns;
    // One pixel spare: the view wraps a row that would end exactly at its edge.
    const int cell = std::max(24, (available - 1) / m_shownColumns);
    m_delegate->setCell(cell, m_gap, m_scrolls ? icons::screenRotation : icons::cropLandscape);
    setGridSize(QSize(cell, cell));
    // Must follow the new column count and grid size, as contentHeight() computes from both.
    if (!m_scrolls)
        setFixedHeight(contentHeight());
    doItemsLayout();
    viewport()->update();
}

// The division rounds up, so a row that is only partly filled counts in full: 5 cells in 3 columns
// give (5 + 2) / 3 = 2 rows.
int PictureGrid::contentHeight() const
{
    const int inset = std::max(0, m_margin - m_gap / 2);
    const int rows = (m_model->rowCount() + m_shownColumns - 1) / m_shownColumns;
    return rows * gridSize().height() + 2 * inset + 2 * frameWidth();
}

QSize PictureGrid::sizeHint() const
{
    if (m_scrolls)
        return QListView::sizeHint();
    return {QListView::sizeHint().width(), contentHeight()};
}

void PictureGrid::paintEvent(QPaintEvent *event)
{
    // The view paints its cells in no particular order; the thumbnails of the cells about to be
    // painted are asked for in reading order first, so that they come from the frame that way.
    const QRect area = event->rect();
    const QSize pixels = m_delegate->tilePixels(viewport()->devicePixelRatioF());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QRect cell = visualRect(m_model->index(row));
        // Rows run from top to bottom, so the first cell below the painted area ends the search.
        if (cell.top() > area.bottom())
            break;
        // The result is dropped on purpose; the call is made for the request. It uses the
        // delegate's pixel size, so that painting then asks for the same drawing.
        if (cell.intersects(area) && m_model->kindAt(row) == PictureGridModel::Kind::Picture)
            m_thumbnails.thumbnail(m_model->pictures().at(m_model->pictureAt(row)).url, pixels);
    }
    QListView::paintEvent(event);
}

void PictureGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
}

// Keys with a meaning here are accepted and not passed on; the rest, such as the arrows, go to the
// list view. Without a current cell everything goes there.
void PictureGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // Keys of the number pad carry a modifier of their own, which is ignored so that its Enter
    // works like the main one.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (current.isValid() && plain &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space)) {
        Q_EMIT cellActivated(current.row());
        event->accept();
        return;
    }
    if (current.isValid() && plain && event->key() == Qt::Key_Delete) {
        Q_EMIT deleteRequested(current.row());
        event->accept();
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (current.isValid() && menuKey) {
        Q_EMIT menuRequested(current.row(), viewport()->mapToGlobal(visualRect(current).center()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// With the mouse the menu belongs to the cell under the pointer and opens there. From the keyboard
// it belongs to the current cell and opens at its centre. The cell is made current before the
// signal, so the cursor stands on the one the menu acts on.
void PictureGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = event->reason() == QContextMenuEvent::Mouse
                                  ? indexAt(viewport()->mapFromGlobal(event->globalPos()))
                                  : currentIndex();
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(visualRect(index).center());
    Q_EMIT menuRequested(index.row(), at);
    event->accept();
}

void PictureGrid::wheelEvent(QWheelEvent *event)
{
    if (!m_scrolls) {
        event->ignore(); // the column around the compact grid scrolls
        return;
    }
    QListView::wheelEvent(event);
}

} // namespace quillora
