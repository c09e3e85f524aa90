/*
 * Shows a playlist's pictures as a list whose rows can be moved and removed, and carries those
 * edits into the PlaylistEditSession. The model keeps its own copy of the rows: session changes
 * arrive through follow(), which turns the difference into row signals, while edits made in the
 * list go through moveRows() and removeRows() to the session and are then read back. The delegate
 * paints the handle and close glyph of a row as drawings, and the mouse handlers hit-test them
 * with the same RowLayout. One pair of real buttons lies over the current row, so placeButtons()
 * has to run after whatever moves, scrolls, resizes or renames that row.
 */
#include "playlist_item_list.h"

#include "imaging/image_utils.h"
#include "models/playlist.h"
#include "pictures/thumbnail_service.h"
#include "session/playlist_edit_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/placeholder_greys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int rowGap = 4;      // between two rows
constexpr int partSize = 28;   // the handle and the close button
constexpr int edgeScroll = 24; // a drag this close to an end of the list scrolls it

/// Where the parts of a row lie inside its rectangle.
struct RowLayout
{
    // QRect::right() is the last pixel inside, hence the odd ones. In a row from x 0 to 299 the
    // handle covers 4 to 31, the thumbnail starts at 38 after a gap of 6, and the close button
    // covers 264 to 291, leaving 8 free. Vertically, a row of height 60 has its centre at 29, so a
    // part starts at 29 - 14 + 1 = 16, with 16 pixels above and below it.
    explicit RowLayout(const QRect &row)
        : card(row)
        , handle(row.left() + 4, row.center().y() - partSize / 2 + 1, partSize, partSize)
        , thumbnail(handle.right() + 7, row.center().y() - PlaylistItemList::thumbnailSize / 2 + 1,
                    PlaylistItemList::thumbnailSize, PlaylistItemList::thumbnailSize)
        , remove(row.right() - 8 - partSize + 1, row.center().y() - partSize / 2 + 1, partSize,
                 partSize)
    {}
    QRect card;
    QRect handle;
    QRect thumbnail;
    QRect remove;
};

void drawGlyph(QPainter &p, const QRectF &box, char16_t glyph, int size, const QColor &color)
{
    // The glyph is a character of the icon font, so it is drawn as centred text and takes its
    // colour from the pen.
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(size);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

// Makes one of the two buttons laid over the current row. It starts hidden, and placeButtons()
// shows it once there is a row to put it on.
QToolButton *partButton(char16_t glyph, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(partSize, partSize);
    button->setIconSize(QSize(20, 20));
    button->setFocusPolicy(Qt::StrongFocus);
    const bool handle = glyph == icons::dragHandle;
    AppTheme::follow(button, [button, glyph, handle] {
        const ThemeColors &c = AppTheme::current().colors();
        button->setIcon(materialIcon(glyph, handle ? c.textTertiary : c.textSecondary, 20));
    });
    button->hide();
    return button;
}

} // namespace

// The model ------------------------------------------------------------------------------------

PlaylistItemsModel::PlaylistItemsModel(PlaylistEditSession &state, QObject *parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_rows(rowsOfState())
{
    // The session is the source of the data and the model follows it. The model's own edits also
    // go through the session, which is why follow() has to tell the two apart.
    connect(&state, &PlaylistEditSession::changed, this, &PlaylistItemsModel::follow);
}

// Takes a snapshot by value, which follow() can compare with the previous one. The rows keep the
// session's order, so a row number is also the item's index in the session; moveRows() and
// removeRows() rely on that.
QList<PlaylistItemsModel::Row> PlaylistItemsModel::rowsOfState() const
{
    QList<Row> rows;
    rows.reserve(m_state.items().size());
    for (const auto &item : m_state.items())
        rows.append({item.path(), item.shownDuration(), m_state.itemUrl(item)});
    return rows;
}

// Finds the smallest block of rows that differs between the old and the new snapshot and announces
// just that block, so the view can keep its current row and scroll position where possible.
void PlaylistItemsModel::follow()
{
    if (m_changing)
        return; // our own change: the rows were moved or removed already
    const QList<Row> now = rowsOfState();
    if (now == m_rows)
        return;
    const qsizetype before = m_rows.size();
    // Rows are told apart by their place; the change is found from both ends.
    qsizetype head = 0;
    // Counts the equal rows at the start. From A B C D to A C D this stops at head = 1.
    while (head < before && head < now.size() && m_rows.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    // Counts the equal rows at the end, but not into the part that head has already taken. Without
    // these bounds, equal neighbours would be counted twice: from A A to A, head is 1 and tail
    // must stay 0, or the number of removed rows would come out wrong.
    while (tail < before - head && tail < now.size() - head &&
           m_rows.at(before - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    // What lies between head and tail was replaced. From A B C D to A C D, head is 1 and tail is
    // 2, so removed = 4 - 1 - 2 = 1 and added = 3 - 1 - 2 = 0: row 1 went. Both cannot be 0 here,
    // since equal snapshots returned above.
    const qsizetype removed = before - head - tail;
    const qsizetype added = now.size() - head - tail;
    if (added == 0 && removed > 0) {
        // Qt wants the first and the last row, both included, and the data may change only between
        // the begin and the end call. The other branches keep to the same order.
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows = now;
        endRemoveRows();
    } else if (removed == 0 && added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        m_rows = now;
        endInsertRows();
    } else if (added == removed &&
               std::equal(now.cbegin() + head, now.cbegin() + head + added, m_rows.cbegin() + head,
                          [](const Row &a, const Row &b) { return a.path == b.path; })) {
        // The same pictures in the same places: a display time or an address changed.
        m_rows = now;
        Q_EMIT dataChanged(index(int(head)), index(int(head + added - 1)));
    } else {
        // Whatever else happened, such as a new order or other pictures in the same places, is
        // announced as a reset. The view then loses its current row, and the list picks row 0
        // again.
        beginResetModel();
        m_rows = now;
        endResetModel();
    }
}

int PlaylistItemsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlaylistItemsModel::rowOf(const QString &path) const
{
    // With the same path on several rows, the first one is found; -1 means there is none.
    const auto it = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                 [&path](const Row &row) { return row.path == path; });
    return it == m_rows.cend() ? -1 : int(it - m_rows.cbegin());
}

Qt::ItemFlags PlaylistItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No drag or drop flags, because the list handles dragging itself through the mouse events.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant PlaylistItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    const QString file = playlist::fileName(row.path);
    switch (role) {
    case Qt::DisplayRole:
        return file;
    case Qt::ToolTipRole:
        // The row shows the file name; a name the optimizer gave says when it was sent.
        if (const std::optional<QString> described = pictureDescription(file))
            return QString(*described + u'\n' + file);
        return file;
    case Qt::AccessibleTextRole:
        return tr("%1, %2").arg(pictureTitle(file), playlist::formatDuration(row.seconds));
    case Qt::AccessibleDescriptionRole:
        return tr("Alt+Up or Alt+Down moves it, Delete removes it");
    case PathRole:
        return row.path;
    case DurationTextRole:
        return playlist::formatDuration(row.seconds);
    case UrlRole:
        return row.url;
    case LandscapeRole:
        return isLandscapeImage(file);
    default:
        return {};
    }
}

// Moves one row, in the view and in the session. destinationChild is the row to insert before,
// counted before the move: to bring row 1 behind row 2, pass 3, and to bring it to the end, pass
// the row count. The session's moveItem() is given the same number, so it has to count the same
// way.
bool PlaylistItemsModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                                  const QModelIndex &destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 ||
        sourceRow >= m_rows.size() || destinationChild < 0 || destinationChild > m_rows.size())
        return false;
    // Dropped on its own place (before itself or before the next row): nothing moves.
    if (!beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild))
        return false;
    // While this is set, follow() ignores the session's signal. Otherwise it would compare the
    // snapshots in the middle of the move and announce the same change a second time, nested in
    // this one.
    m_changing = true;
    m_state.moveItem(sourceRow, destinationChild);
    m_changing = false;
    // The rows are read back from the session instead of being shuffled here, so both hold the
    // same order before the views are told that the move is done.
    m_rows = rowsOfState();
    endMoveRows();
    return true;
}

bool PlaylistItemsModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count != 1 || row < 0 || row >= m_rows.size())
        return false;
    // Same pattern as in moveRows(): announce, change the session with follow() held off, read the
    // rows back, finish. The checks come first because a begin call must be matched by its end
    // call.
    beginRemoveRows({}, row, row);
    m_changing = true;
    m_state.removeItem(row);
    m_changing = false;
    m_rows = rowsOfState();
    endRemoveRows();
    return true;
}

// The rows -------------------------------------------------------------------------------------

/// Paints a row: a card with the handle, the thumbnail (or its placeholder), the file name, the
/// display time and the close button.
class PlaylistItemList::Delegate final : public QStyledItemDelegate
{
public:
    Delegate(ThumbnailService &thumbnails, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_thumbnails(thumbnails)
    {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height is fixed, which is what lets the list use uniform item sizes. The width
        // follows the view but does not drop below 120.
        return {std::max(120, option.rect.width()), rowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const ThemeColors &c = AppTheme::current().colors();
        const bool dark = AppTheme::current().isDark();
        const RowLayout row(option.rect);
        // The view hands the same painter to one row after another, so whatever is set here has to
        // be undone by restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(row.card), 8, 8);
        p->fillPath(card, c.card);
        if (option.state & QStyle::State_MouseOver)
            p->fillPath(card, QColor(128, 128, 128, 20));
        // The focus frame needs both states, so the current row has no frame while the list itself
        // is without focus.
        if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected)) {
            p->setPen(QPen(c.primary, 2));
            p->drawPath(card);
        }

        drawGlyph(*p, row.handle, icons::dragHandle, 20, c.textTertiary);
        paintThumbnail(*p, row.thumbnail, index, dark);

        const QString shown = index.data(PlaylistItemsModel::DurationTextRole).toString();
        const QFont timeFont = AppTheme::plainFont(13);
        // The time is measured first, in the font it is drawn with, because the name gets the
        // space it leaves.
        const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(shown);
        const QRect time(row.remove.left() - 10 - timeWidth, row.card.top(), timeWidth,
                         row.card.height());
        // Leaves 10 pixels on both sides of the name. With the thumbnail ending at 77 and the time
        // starting at 200, the name starts at 88 and is 200 - 10 - 77 - 11 = 102 wide, so it ends
        // at 189. In a very narrow row the width would turn negative, so it stops at 0.
        const QRect name(row.thumbnail.right() + 11, row.card.top(),
                         std::max(0, time.left() - 10 - row.thumbnail.right() - 11),
                         row.card.height());
        const QFont nameFont = AppTheme::plainFont(14);
        p->setFont(nameFont);
        p->setPen(c.textPrimary);
        p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight,
                                                      name.width()));
        p->setFont(timeFont);
        p->setPen(c.textSecondary);
        p->drawText(time, Qt::AlignRight | Qt::AlignVCenter, shown);
        drawGlyph(*p, row.remove, icons::close, 20, c.textSecondary);
        p->restore();
    }

private:
    void paintThumbnail(QPainter &p, const QRect &box, const QModelIndex &index, bool dark) const
    {
        using namespace placeholder;
        const QString url = index.data(PlaylistItemsModel::UrlRole).toString();
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // The thumbnail is asked for in device pixels to stay sharp on scaled screens: a box of 40
        // at a ratio of 1.5 asks for 60. The status below is asked with the same size, so that it
        // belongs to the same request.
        const QSize pixels = (QSizeF(box.size()) * dpr).toSize();
        const QImage image = m_thumbnails.thumbnail(url, pixels);
        p.save();
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(box), 6, 6);
        // The clip is set before the painter is turned, so the rounded corners stay with the box.
        p.setClipPath(rounded);
        if (!image.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            if (index.data(PlaylistItemsModel::LandscapeRole).toBool()) {
                // Turned a quarter counter-clockwise about its centre.
                p.translate(QRectF(box).center());
                // The box is square, so after a quarter turn about its centre it covers the same
                // place and the image can be drawn into the same rectangle.
                p.rotate(-90);
                p.translate(-QRectF(box).center());
            }
            p.drawImage(QRectF(box), image);
        } else {
            p.fillRect(box, dark ? grey800 : grey200);
            const ThumbnailService::Status status = m_thumbnails.status(url, pixels);
            // An empty address counts as failed, so such a row shows the broken picture and not an
            // hourglass that would stay for good.
            const bool failed = url.isEmpty() || status == ThumbnailService::Status::Failed ||
                                status == ThumbnailService::Status::Unreadable;
            drawGlyph(p, box, failed ? icons::brokenImage : icons::hourglassEmpty, 18,
                      dark ? grey600 : grey400);
        }
        p.restore();
    }

    // Not owned: the service has to outlive the delegate.
    ThumbnailService &m_thumbnails;
};

// The list -------------------------------------------------------------------------------------

PlaylistItemList::PlaylistItemList(PlaylistEditSession &state, ThumbnailService &thumbnails,
                                   QWidget *parent)
    : QListView(parent)
    , m_model(new PlaylistItemsModel(state, this))
    , m_thumbnails(thumbnails)
    , m_delegate(new Delegate(thumbnails, this))
    , m_handle(partButton(icons::dragHandle, u"dragHandle"_s, viewport()))
    , m_remove(partButton(icons::close, u"itemRemove"_s, viewport()))
    , m_dropLine(new QWidget(viewport()))
{
    setObjectName(u"selectedList"_s);
    // The buttons and the drop line already exist here, made in the initializer list. This call
    // and the setters below can reach updateGeometries() and currentChanged(), which place the
    // buttons.
    setModel(m_model);
    setItemDelegate(m_delegate);
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(rowGap / 2);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop); // a row is dragged by its handle, below
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // mouseMoveEvent() picks the cursor from moves with no button down, and those arrive only with
    // tracking on.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    verticalScrollBar()->setSingleStep(24);

    // The handle button is there for the keyboard and screen readers; the mouse drags through
    // the list, on any row's handle.
    m_handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_handle->setToolTip(tr("Drag to reorder"));
    m_handle->installEventFilter(this);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->installEventFilter(this);
    connect(m_remove, &QToolButton::clicked, this, &PlaylistItemList::removeCurrent);

    m_dropLine->setObjectName(u"dropLine"_s);
    m_dropLine->setFixedHeight(2);
    m_dropLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::followStyle(m_dropLine, [](const ThemeColors &c) -> QString {
        return u"background: %1;"_s.arg(c.primary.name());
    });
    m_dropLine->hide();

    connect(&thumbnails, &ThumbnailService::changed, this, [this](const QString &url) {
        // Only the rows of this picture are drawn again.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            // The loop does not stop at the first match, so several rows with the same address are
            // all drawn again.
            const QModelIndex index = m_model->index(row);
            if (index.data(PlaylistItemsModel::UrlRole).toString() == url)
                viewport()->update(visualRect(index));
        }
    });
    // The current row's buttons follow it (its place, its name).
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { placeButtons(); });
    // The row signals come after the model has its new rows. currentChanged() can run earlier,
    // while a removal is still being announced, so the buttons are placed again here with the
    // final data.
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { placeButtons(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { placeButtons(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        // The keyboard has a row to start on.
        if (!currentIndex().isValid() && m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0));
        placeButtons();
    });
    // setModel() connected the view's own slots before this one, so the view has already dropped
    // its current row when this runs, and the row chosen here stays. With no rows left,
    // placeButtons() hides the buttons.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0));
        placeButtons();
    });
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
}

PlaylistItemList::~PlaylistItemList() = default;

QRect PlaylistItemList::handleRect(const QModelIndex &index) const
{
    // Callers check the index first: an invalid one has an empty row rectangle, but the handle
    // worked out from it would still be 28 by 28 and could be hit.
    return RowLayout(visualRect(index)).handle;
}

QRect PlaylistItemList::removeRect(const QModelIndex &index) const
{
    return RowLayout(visualRect(index)).remove;
}

QRect PlaylistItemList::nameRect(const QModelIndex &index) const
{
    // Reaches from the name's left edge to just before the close button, so it takes in the
    // display time as well.
    const RowLayout row(visualRect(index));
    return QRect(QPoint(row.thumbnail.right() + 11, row.card.top()),
                 QPoint(row.remove.left() - 11, row.card.bottom()));
}

void PlaylistItemList::moveCurrent(int step)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    // One place up, or one down (past the next row, counted before the move).
    const int to = step < 0 ? row - 1 : row + 2;
    // At the ends nothing moves: up from row 0 gives -1, and down from the last of 4 rows gives 3
    // + 2 = 5, which is past 4.
    if (to < 0 || to > m_model->rowCount())
        return;
    // The current row is a persistent index: it follows the move.
    m_model->moveRows({}, row, 1, {}, to);
    scrollTo(currentIndex());
    placeButtons();
}

void PlaylistItemList::removeCurrent()
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        m_model->removeRows(current.row(), 1);
}

void PlaylistItemList::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, on macOS for instance, and the exact comparisons
    // below would then miss Alt+Up.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::AltModifier &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        moveCurrent(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    if (modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        removeCurrent();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool PlaylistItemList::eventFilter(QObject *watched, QEvent *event)
{
    // The current row's buttons take the list's keys for their row.
    if (event->type() == QEvent::KeyPress && (watched == m_handle || watched == m_remove)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::AltModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
            // True keeps the key from the button. Other keys, such as Space, go on to it and press
            // it as usual.
            return true;
        }
        if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            removeCurrent();
            return true;
        }
    }
    return QListView::eventFilter(watched, event);
}

void PlaylistItemList::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (event->button() == Qt::LeftButton && index.isValid()) {
        if (handleRect(index).contains(at)) {
            // Only the handle starts a drag.
            setCurrentIndex(index);
            m_dragFrom = index.row();
            viewport()->setCursor(Qt::ClosedHandCursor);
            event->accept();
            return;
        }
        if (removeRect(index).contains(at)) {
            // The row is removed on release, not on press, so the user can still slide off the
            // button to cancel. The index is persistent: it follows its row if others change in
            // the meantime, and turns invalid if the row goes. On the current row the real button
            // lies on top and takes the click itself.
            m_pressedRemove = index;
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void PlaylistItemList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragFrom >= 0) {
        if (!(event->buttons() & Qt::LeftButton)) {
            endDrag(); // the button went up outside the window
            return;
        }
        // The list scrolls along when the row is dragged near its ends.
        QScrollBar *bar = verticalScrollBar();
        // Scrolls by half a single step per mouse move, 12 pixels with the step of 24 set above.
        // The scroll bar keeps the value within its range.
        if (at.y() < edgeScroll)
            bar->setValue(bar->value() - bar->singleStep() / 2);
        else if (at.y() > viewport()->height() - edgeScroll)
            bar->setValue(bar->value() + bar->singleStep() / 2);
        // Comes after the scrolling, so the line is placed by where the rows are now.
        showDropLine(dropRowAt(at));
        event->accept();
        return;
    }
    // The base class did not see the press, so it does not get the moves either; it might select
    // rows on the way.
    if (m_pressedRemove.isValid()) {
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        const QModelIndex index = indexAt(at);
        if (index.isValid() && handleRect(index).contains(at))
            viewport()->setCursor(Qt::OpenHandCursor);
        else if (index.isValid() && removeRect(index).contains(at))
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
    QListView::mouseMoveEvent(event);
}

void PlaylistItemList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragFrom >= 0 && event->button() == Qt::LeftButton) {
        // Both numbers are taken before endDrag(), which sets m_dragFrom back to -1. A drop on the
        // row's own place is turned down by moveRows() and changes nothing.
        const int from = m_dragFrom;
        const int to = dropRowAt(at);
        endDrag();
        m_model->moveRows({}, from, 1, {}, to);
        placeButtons();
        event->accept();
        return;
    }
    if (m_pressedRemove.isValid() && event->button() == Qt::LeftButton) {
        // The stored index is cleared before the removal, so no press is left pending whether or
        // not the release is still on the same row's button.
        const QPersistentModelIndex pressed = std::exchange(m_pressedRemove, {});
        if (pressed.isValid() && removeRect(pressed).contains(at))
            m_model->removeRows(pressed.row(), 1);
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void PlaylistItemList::leaveEvent(QEvent *event)
{
    // During a drag the closed hand stays, even when the pointer leaves the list.
    if (m_dragFrom < 0)
        viewport()->unsetCursor();
    QListView::leaveEvent(event);
}

// Gives the row to insert before, from 0 to the row count, just as moveRows() expects it. With row
// centres at 20, 60 and 100, y = 70 gives 2, and y = 150 gives 3, the end of the list.
int PlaylistItemList::dropRowAt(QPoint pos) const
{
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (pos.y() < visualRect(m_model->index(row)).center().y())
            return row;
    }
    return rows;
}

void PlaylistItemList::showDropLine(int row)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    // The line lies in the gap above the target row, or below the last row for a drop at the end.
    // With a spacing of 2, a row whose top is at 60 puts it at 57. A first row with its top at 2
    // would give -1, so the value is raised to 0 to keep the line in view.
    const int y = row < rows ? visualRect(m_model->index(row)).top() - spacing() - 1
                             : visualRect(m_model->index(rows - 1)).bottom() + spacing();
    m_dropLine->setGeometry(0, std::max(0, y), viewport()->width(), 2);
    m_dropLine->show();
    m_dropLine->raise();
}

void PlaylistItemList::endDrag()
{
    m_dragFrom = -1;
    m_dropLine->hide();
    viewport()->unsetCursor();
}

// Puts the two real buttons exactly over the glyphs painted in the current row and names them
// after its picture. It works everything out anew from the current index, so it can be called at
// any time and as often as needed.
void PlaylistItemList::placeButtons()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        m_handle->hide();
        m_remove->hide();
        return;
    }
    const QString file = current.data().toString();
    const QString shown = current.data(PlaylistItemsModel::DurationTextRole).toString();
    const QString path = current.data(PlaylistItemsModel::PathRole).toString();
    m_handle->setAccessibleName(tr("Move %1").arg(file));
    m_handle->setAccessibleDescription(
        tr("%1, %2. Drag, or press Alt+Up or Alt+Down").arg(file, shown));
    m_handle->setProperty("path", path);
    m_remove->setAccessibleName(tr("Remove %1").arg(file));
    m_remove->setToolTip(tr("Remove %1").arg(file));
    m_remove->setProperty("path", path);
    const QRect row = visualRect(current);
    // A current row that is scrolled out of view keeps its buttons up to date but hidden.
    const bool onShow = viewport()->rect().intersects(row);
    m_handle->move(RowLayout(row).handle.topLeft());
    m_remove->move(RowLayout(row).remove.topLeft());
    m_handle->setVisible(onShow);
    m_remove->setVisible(onShow);
}

void PlaylistItemList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    placeButtons();
}

void PlaylistItemList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Runs after the base class has scrolled, because visualRect() then gives the row's new place.
    placeButtons();
}

void PlaylistItemList::updateGeometries()
{
    QListView::updateGeometries();
    placeButtons();
}

void PlaylistItemList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The close button sits at the right end of the row, so a new width moves it.
    placeButtons();
}

} // namespace quillora
