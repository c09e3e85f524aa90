/*
 * Shows a batch of pictures in a grid beside its display settings, lets single pictures be edited,
 * reset or removed, and uploads the batch. The ImageUploadSession holds the batch and the
 * settings: buttons, keys and drops change the session, and its changed signal updates the model,
 * the thumbnail cache and then render(). Cards are painted by a delegate from drawings decoded on
 * the thread pool, while one set of real buttons follows the current card. The editor and the
 * upload are awaited, so afterwards the code checks that the dialog still exists and is open.
 */
#include "image_upload_dialog.h"

#include "app/message_bar.h"
#include "app/screen_operation.h"
#include "app/shortcuts.h"
#include "imaging/picture_decoder.h"
#include "pages/image_edit_page.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "session/image_upload_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "widgets/busy_button.h"
#include "widgets/progress_ring.h"
#include "widgets/scroll_column.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int maxDialogWidth = 1000;
constexpr int maxDialogHeight = 800;
constexpr double dialogShare = 0.85;
constexpr int settingsWidth = 280;
// This gap is not the view's spacing: sizeCells() adds it to the cell to get the grid step.
constexpr int gridSpacing = 12;
constexpr int gridMargin = 20;
constexpr int uploadButtonHeight = 48;
// A card: its row of small buttons above the picture.
constexpr int cardButton = 28;
constexpr int cardPadding = 6;
// 28 + 2 × 6 = 40 pixels: the strip of a card above its picture, and the height of the CardActions
// widget laid over it.
constexpr int cardRowHeight = cardButton + 2 * cardPadding;
const QColor editBlue{0x21, 0x96, 0xF3};
const QColor resetOrange{0xFF, 0x98, 0x00};
const QColor removeRed{0xF4, 0x43, 0x36};

enum class CardAction { Edit, Reset, Remove };

/// Where a card's buttons sit inside its cell.
struct CardLayout
{
    // Painting, hit testing and the real buttons take their places from here, which keeps them on
    // top of each other. In a 150 × 200 cell at (0, 0) the edit button starts at x 6, reset at 40
    // and remove at 149 - 6 - 28 + 1 = 116, and the picture gets 138 × 154 from (6, 40). `reset`
    // is derived from `edit`, so `edit` must stay declared before it.
    explicit CardLayout(const QRect &cell)
        : edit(cell.left() + cardPadding, cell.top() + cardPadding, cardButton, cardButton)
        , reset(edit.translated(cardButton + cardPadding, 0))
        , remove(cell.right() - cardPadding - cardButton + 1, cell.top() + cardPadding,
                 cardButton, cardButton)
        , picture(cell.adjusted(cardPadding, cardRowHeight, -cardPadding, -cardPadding))
    {}
    QRect edit;
    QRect reset;
    QRect remove;
    QRect picture;
};

QString fileNameOf(const ImageItem &item)
{
    return QFileInfo(item.file()).fileName();
}

/// The local files among what is dragged, in order.
QStringList localFiles(const QMimeData *data)
{
    // Links that are not local files are skipped; missing data or data without links gives an
    // empty list, which the drag handlers take as nothing to accept.
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

// Thumbnails ------------------------------------------------------------------------------------

/// Small drawings of the batch's pictures at the size of their cells, decoded on the thread pool
/// (JPEGs shrunk while decoding) and kept one per picture: what the grid paints from.
class ThumbnailCache final : public QObject
{
public:
    // `ready` is called with the picture's id when a decode ends, after a failure too, but not for
    // a result that is out of date by then.
    explicit ThumbnailCache(std::function<void(quint64)> ready, QObject *parent)
        : QObject(parent)
        , m_ready(std::move(ready))
    {}

    // What a drawing depends on. A difference in one of these fields makes the stored drawing
    // stale and leads to a new decode.
    struct Look
    {
        int revision = 0;
        QSize size;
        bool cover = true;
        friend bool operator==(const Look &, const Look &) = default;
    };

    /// The drawing of `entry` for `look`; when it is not ready yet, starts it and hands back the
    /// last one made (possibly of another size), or a null image. `failed` tells that the
    /// picture cannot be drawn at all.
    QImage image(const ImageUploadSession::Entry &entry, const Look &look, bool *failed)
    {
        // The first request for a picture creates its empty record here, which decode() later
        // looks up again by id.
        Thumb &thumb = m_thumbs[entry.id];
        *failed = thumb.failed && thumb.failedRevision == entry.revision;
        if (*failed || look.size.isEmpty())
            return thumb.image;
        // Painting asks again and again while a decode runs; the test against `pending` keeps
        // those repaints from starting the same work twice. A different look replaces `pending`,
        // and the older decode then finds itself outdated.
        if (!(thumb.look == look) && !(thumb.pending == look)) {
            thumb.pending = look;
            startDetached(decode(entry.id, entry.item.bytes(), look), u"thumbnail"_s);
        }
        return thumb.image;
    }

    /// Forgets pictures no longer in the batch.
    void keepOnly(const QSet<quint64> &ids)
    {
        // erase() hands back the next position, so the iterator moves on by itself only when the
        // entry is kept.
        for (auto it = m_thumbs.begin(); it != m_thumbs.end();) {
            if (ids.contains(it.key()))
                ++it;
            else
                it = m_thumbs.erase(it);
        }
    }

private:
    struct Thumb
    {
        QImage image;
        // Revision -1 with an empty size means "none": image() turns empty sizes away before
        // comparing, so this value never equals a look it is about to start.
        Look look{-1, {}, true};
        Look pending{-1, {}, true};
        bool failed = false;
        int failedRevision = -1;
    };

    QCoro::Task<> decode(quint64 id, QByteArray bytes, Look look)
    {
        // The cache can be destroyed while the pool still works; this pointer tells so afterwards.
        QPointer<ThumbnailCache> self(this);
        // Runs on a pool thread, so it owns its bytes and its look and touches no member of the
        // cache.
        auto work = [bytes = std::move(bytes), look]() -> QImage {
            const QSize target = look.size;
            const Qt::AspectRatioMode mode =
                look.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
            // Tells the decoder what size is needed of a picture whose full size it has found. A
            // 4000 × 3000 picture for a 138 × 154 box needs 205 × 154 to cover it, or 138 × 103 to
            // fit inside.
            const auto needed = [target, mode](QSize full) { return full.scaled(target, mode); };
            const imaging::DecodedPicture decoded = imaging::decodePicture(bytes, needed);
            // The proportions come from the full size, not from the possibly shrunken decoded
            // image. A very flat picture could round to no height (4000 × 10 fitted into 138 gives
            // 138 × 0), so each side is kept at one pixel or more. The premultiplied format is the
            // one QPainter draws fast.
            const QSize fitted = decoded.fullSize.scaled(target, mode).expandedTo(QSize(1, 1));
            return decoded.image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QImage image;
        bool failed = false;
        try {
            QCoro::Task<QImage> decoding = runInPool<QImage>(std::move(work));
            image = co_await std::move(decoding);
        } catch (const std::exception &) {
            failed = true; // drawn as a broken picture; the upload says the rest
        }
        // `self` has to be tested first, since m_thumbs is a member. A picture that keepOnly()
        // dropped meanwhile must not get a new record through the operator[] below.
        if (!self || !m_thumbs.contains(id))
            co_return;
        Thumb &thumb = m_thumbs[id];
        if (!(thumb.pending == look))
            co_return; // a newer drawing is on its way
        // Cleared on success and on failure, so that a later request is no longer held back by
        // this one.
        thumb.pending = Look{-1, {}, true};
        if (failed) {
            thumb.failed = true;
            // Tied to the revision that was decoded, which image() compares with the entry's
            // current one.
            thumb.failedRevision = look.revision;
            thumb.image = QImage();
        } else {
            thumb.failed = false;
            thumb.image = std::move(image);
            thumb.look = look;
        }
        // Leads to a repaint of the row, whose call to image() now finds the finished drawing or
        // the failure.
        m_ready(id);
    }

    std::function<void(quint64)> m_ready;
    QHash<quint64, Thumb> m_thumbs;
};

// The model and the cards -----------------------------------------------------------------------

/// The batch as a list: one row per picture, named for screen readers by its file.
class BatchModel final : public QAbstractListModel
{
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    // The model keeps its own list of ids instead of counting the session's entries, because a
    // view may learn of new or removed rows only between the begin and end calls that sync()
    // makes.
    BatchModel(ImageUploadSession &session, QObject *parent)
        : QAbstractListModel(parent)
        , m_session(session)
    {
        QObject::connect(&session, &ImageUploadSession::changed, this, [this] { sync(); });
        sync();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_ids.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows are counted from m_ids but read from the live session. Between a change of the
        // batch and sync() the session can be shorter, hence the test against its count.
        if (!index.isValid() || index.row() >= m_session.count())
            return {};
        const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: {
            // One text serves as label, screen reader name and tooltip: row 1 of five gives
            // "photo.jpg, picture 2 of 5", with ", edited" added when the picture has changes.
            QString text = tr("%1, picture %2 of %3")
                               .arg(fileNameOf(entry.item))
                               .arg(index.row() + 1)
                               .arg(m_session.count());
            if (entry.item.options().hasChanges())
                text += tr(", edited");
            return text;
        }
        case Qt::AccessibleDescriptionRole:
            return tr("Enter edits the picture, R resets it, Delete removes it");
        case IdRole:
            return entry.id;
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void repaintId(quint64 id)
    {
        // A drawing can finish for a picture that has just left the list; its row is then -1 and
        // nothing is repainted.
        const int row = int(m_ids.indexOf(id));
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }

private:
    /// Follows the batch with the smallest change a view understands, so that the current
    /// picture and the scroll position survive a removal or an addition.
    void sync()
    {
        QList<quint64> now;
        for (const ImageUploadSession::Entry &entry : m_session.entries())
            now.append(entry.id);
        // The same pictures in the same order: an edit or a setting may have changed how they
        // look, so the rows are announced as changed and the current index stays.
        if (now == m_ids) {
            if (!m_ids.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
            return;
        }
        const qsizetype before = m_ids.size();
        // Additions count when they follow the old list unchanged: from [1, 2] to [1, 2, 3, 4],
        // rows 2 to 3 are inserted.
        if (now.size() > before && now.mid(0, before) == m_ids) {
            beginInsertRows({}, int(before), int(now.size()) - 1);
            m_ids = now;
            endInsertRows();
        } else if (now.size() == before - 1) {
            // Looks for the first place where the lists differ. From [1, 2, 3] to [1, 3] that is
            // row 1; removing the last picture runs the loop to the end of `now`, which is the
            // removed row's index.
            qsizetype gone = 0;
            while (gone < now.size() && now.at(gone) == m_ids.at(gone))
                ++gone;
            // One entry fewer does not prove a plain removal. The rest has to match as well;
            // otherwise the views would keep wrong rows, so the model is reset.
            if (now.mid(gone) == m_ids.mid(gone + 1)) {
                beginRemoveRows({}, int(gone), int(gone));
                m_ids = now;
                endRemoveRows();
            } else {
                beginResetModel();
                m_ids = now;
                endResetModel();
            }
        } else {
            // Other changes, such as clearing several pictures at once, reset the model. Views
            // then lose their current index, and the dialog's modelReset handler picks the first
            // row again.
            beginResetModel();
            m_ids = now;
            endResetModel();
        }
        if (!m_ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1)); // "n of m" changed
    }

    ImageUploadSession &m_session;
    QList<quint64> m_ids;
};

void paintRoundButton(QPainter &painter, const QRect &rect, const QColor &colour, char16_t glyph)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(rect);
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
}

/// Draws a card: its buttons, and the picture as the frame will lay it out (cover or contain,
/// on white or black). Clicks on the painted buttons of any card act on its picture.
class CardDelegate final : public QStyledItemDelegate
{
public:
    CardDelegate(ImageUploadSession &session, ThumbnailCache &thumbnails,
                 std::function<void(quint64, CardAction)> act, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_session(session)
        , m_thumbnails(thumbnails)
        , m_act(std::move(act))
    {}

    // Stores the size that sizeHint() reports but does not make the view lay out again;
    // sizeCells() therefore sets the view's grid size along with it.
    void setCellSize(QSize size) { m_cell = size; }
    QSize cellSize() const { return m_cell; }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return m_cell;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view may paint a row that the session no longer has, before the model has followed.
        if (index.row() >= m_session.count())
            return;
        const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
        const ThemeColors &c = AppTheme::current().colors();
        const DisplaySettings &settings = m_session.displaySettings();
        const QRect cell = option.rect;
        const CardLayout layout(cell);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool focused = option.state & QStyle::State_HasFocus;
        const bool current = option.state & QStyle::State_Selected;
        // Keyboard focus outranks selection: a focused card gets a thick border in the primary
        // colour, a selected card without focus a thin one in the tertiary text colour.
        painter->setPen(QPen(focused ? c.primary : current ? c.textTertiary : c.border,
                             focused ? 2.0 : 1.0));
        painter->setBrush(c.card);
        painter->drawRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 12, 12);

        paintRoundButton(*painter, layout.edit, editBlue, icons::tune);
        // Drawn on the same condition under which editorEvent() accepts a click there, so a button
        // that is not shown cannot be pressed.
        if (entry.item.options().hasChanges())
            paintRoundButton(*painter, layout.reset, resetOrange, icons::refresh);
        paintRoundButton(*painter, layout.remove, removeRed, icons::close);

        // The picture, as the optimizer will lay it out.
        const QRect box = layout.picture;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 8, 8);
        // In cover mode the picture is larger than its box; the clip cuts off what hangs over and
        // rounds the corners.
        painter->setClipPath(clip);
        // Compared as text: a fill colour other than exactly "#FFFFFF" is painted as black.
        const bool white = settings.fillColor == u"#FFFFFF";
        painter->fillRect(box, white ? Qt::white : Qt::black);
        const qreal ratio = painter->device()->devicePixelRatioF();
        ThumbnailCache::Look look;
        look.revision = entry.revision;
        // In device pixels, so the drawing stays sharp on dense screens: a 138 × 154 box at ratio
        // 2 asks for 276 × 308.
        look.size = box.size() * ratio;
        look.cover = settings.isCover();
        bool failed = false;
        // May start a decode and give an older drawing or a null image. In the null case the plain
        // fill stays until the finished decode has the row repainted.
        const QImage image = m_thumbnails.image(entry, look, &failed);
        if (failed) {
            QFont font(AppTheme::iconFamily());
            font.setPixelSize(32);
            painter->setFont(font);
            painter->setPen(white ? c.textTertiary : QColor(Qt::gray));
            painter->drawText(box, Qt::AlignCenter, QString(QChar(icons::brokenImage)));
        } else if (!image.isNull()) {
            // Works from the image's proportions and not its pixel size, so a drawing made for
            // another cell size still lands in the right place. A 205 × 154 image covering a 138
            // wide box starts (138 - 205) / 2 = -33.5 pixels from the box's left edge, so the same
            // amount is cut off on both sides.
            const QSizeF shown = QSizeF(image.size())
                                     .scaled(QSizeF(box.size()), look.cover
                                                                    ? Qt::KeepAspectRatioByExpanding
                                                                    : Qt::KeepAspectRatio);
            const QRectF target(box.left() + (box.width() - shown.width()) / 2.0,
                                box.top() + (box.height() - shown.height()) / 2.0, shown.width(),
                                shown.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
        }
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Acts on the release of the left button. False leaves the event to the view, which is
        // what a click on the picture itself gets.
        if (event->type() != QEvent::MouseButtonRelease || index.row() >= m_session.count())
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
        const CardLayout layout(option.rect);
        const QPoint at = mouse->position().toPoint();
        if (layout.edit.contains(at)) {
            m_act(entry.id, CardAction::Edit);
            return true;
        }
        if (entry.item.options().hasChanges() && layout.reset.contains(at)) {
            m_act(entry.id, CardAction::Reset);
            return true;
        }
        if (layout.remove.contains(at)) {
            // `entry` refers into the session's list and may be gone after this call, so nothing
            // of it is read before returning.
            m_act(entry.id, CardAction::Remove);
            return true;
        }
        return false;
    }

private:
    ImageUploadSession &m_session;
    ThumbnailCache &m_thumbnails;
    std::function<void(quint64, CardAction)> m_act;
    QSize m_cell{150, 200};
};

/// The grid: Enter edits the current picture, R resets it and Delete (or Backspace) removes it.
class BatchView final : public QListView
{
public:
    // `moved` is called after scrolling, a change of geometry, a resize and a change of the
    // current picture: the moments when the real buttons can be out of place.
    BatchView(std::function<void(CardAction)> act, std::function<void()> moved, QWidget *parent)
        : QListView(parent)
        , m_act(std::move(act))
        , m_moved(std::move(moved))
    {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Handled ahead of the base class, which would take a plain R as a search by typing.
        // Without a current picture, or with a modifier held, the key goes to QListView.
        if (currentIndex().isValid() && event->modifiers() == Qt::NoModifier) {
            switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_act(CardAction::Edit);
                return;
            case Qt::Key_R:
                m_act(CardAction::Reset);
                return;
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                m_act(CardAction::Remove);
                return;
            default:
                break;
            }
        }
        QListView::keyPressEvent(event);
    }
    void scrollContentsBy(int dx, int dy) override
    {
        // The base class goes first, so that the callback reads the card's place after the scroll
        // and not before it.
        QListView::scrollContentsBy(dx, dy);
        m_moved();
    }
    void updateGeometries() override
    {
        QListView::updateGeometries();
        m_moved();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        m_moved();
    }
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QListView::currentChanged(current, previous);
        m_moved();
    }

private:
    std::function<void(CardAction)> m_act;
    std::function<void()> m_moved;
};

/// The box shown while the batch is empty: "Add Images", a click (Enter, Space) browses.
class EmptyBatchBox final : public QAbstractButton
{
public:
    explicit EmptyBatchBox(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"uploadEmptyBox"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(tr("Add Images"));
        setAccessibleDescription(tr("Click to browse or drag & drop"));
        setMinimumSize(240, 220);
        AppTheme::follow(this, [this] { update(); });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QAbstractButton already presses on Space but not on Enter, so Enter is turned into a
        // click here.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = AppTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is centred on the edge it follows; drawn without this inset, half of a 2
        // pixel line would fall outside the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPen outline(hasFocus() ? c.primary : c.border, hasFocus() ? 2.0 : 1.5);
        outline.setStyle(Qt::DashLine);
        painter.setPen(outline);
        QColor fill = c.primary;
        fill.setAlpha(underMouse() || isDown() ? 18 : 0);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 16, 16);

        const QFont titleFont = AppTheme::plainFont(18, QFont::DemiBold);
        const QFont hintFont = AppTheme::plainFont(14);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics hintMetrics(hintFont);
        constexpr int icon = 56;
        // The height of the icon, the title and the hint with their gaps, used to centre them as
        // one block. With a title line of 22 and a hint line of 17 pixels that is 56 + 16 + 22 + 6
        // + 17 = 117, so in a box 220 high the icon starts at y 51.
        const int block = icon + 16 + titleMetrics.height() + 6 + hintMetrics.height();
        int y = (height() - block) / 2;
        QFont glyph(AppTheme::iconFamily());
        glyph.setPixelSize(icon);
        painter.setFont(glyph);
        painter.setPen(c.primary);
        painter.drawText(QRect(0, y, width(), icon), Qt::AlignCenter,
                         QString(QChar(icons::addPhotoAlternate)));
        y += icon + 16;
        painter.setFont(titleFont);
        painter.setPen(c.textPrimary);
        painter.drawText(QRect(8, y, width() - 16, titleMetrics.height()), Qt::AlignCenter,
                         tr("Add Images"));
        y += titleMetrics.height() + 6;
        painter.setFont(hintFont);
        painter.setPen(c.textSecondary);
        painter.drawText(QRect(8, y, width() - 16, hintMetrics.height()), Qt::AlignCenter,
                         tr("Click to browse or drag & drop"));
    }
};

QToolButton *roundToolButton(const QColor &colour, char16_t glyph, const QString &name,
                             QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(cardButton, cardButton);
    button->setIconSize(QSize(18, 18));
    button->setIcon(materialIcon(glyph, Qt::white, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    // A radius of half the fixed side (28 / 2 = 14) turns the square button into a circle,
    // matching the one that paintRoundButton() draws beneath it.
    button->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: %2px; }"
                          u"QToolButton:hover { background: %3; }"
                          u"QToolButton:focus { border: 2px solid palette(highlight); }"_s.arg(
                              colour.name())
                              .arg(cardButton / 2)
                              .arg(colour.darker(115).name()));
    return button;
}

} // namespace

// The current card's buttons ---------------------------------------------------------------------

/// Real buttons laid over the painted ones of the current card, so that Tab reaches them and a
/// screen reader names them ("Edit photo.jpg" …); one set for the whole grid.
class ImageUploadDialog::CardActions final : public QWidget
{
public:
    // The parent is the viewport and not the view, because visualRect() answers in the viewport's
    // coordinates.
    CardActions(QListView *view, ImageUploadSession &session,
                std::function<void(quint64, CardAction)> act)
        : QWidget(view->viewport())
        , m_view(view)
        , m_session(session)
        , edit(roundToolButton(editBlue, icons::tune, u"cardEditButton"_s, this))
        , reset(roundToolButton(resetOrange, icons::refresh, u"cardResetButton"_s, this))
        , remove(roundToolButton(removeRed, icons::close, u"cardRemoveButton"_s, this))
    {
        setObjectName(u"cardActions"_s);
        edit->setToolTip(tr("Edit"));
        reset->setToolTip(tr("Reset"));
        remove->setToolTip(tr("Remove"));
        // The picture is looked up at the click, not when the buttons are made, since the same
        // three buttons serve whichever card is current.
        const auto run = [this, act](CardAction action) {
            if (const std::optional<quint64> id = currentId())
                act(*id, action);
        };
        QObject::connect(edit, &QToolButton::clicked, this, [run] { run(CardAction::Edit); });
        QObject::connect(reset, &QToolButton::clicked, this, [run] { run(CardAction::Reset); });
        QObject::connect(remove, &QToolButton::clicked, this, [run] { run(CardAction::Remove); });
        hide();
    }

    std::optional<quint64> currentId() const
    {
        const QModelIndex index = m_view->currentIndex();
        if (!index.isValid())
            return std::nullopt;
        return index.data(BatchModel::IdRole).toULongLong();
    }

    /// Follows the current card: its place, its name and whether it has edits to reset.
    void follow()
    {
        const QModelIndex index = m_view->currentIndex();
        // The view's index can be ahead of or behind the session while a change is being passed
        // on; the buttons hide until both agree.
        if (!index.isValid() || index.row() >= m_session.count()) {
            hide();
            return;
        }
        const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
        const QRect cell = m_view->visualRect(index);
        const CardLayout layout(cell);
        // Covers just the 40 pixel strip of buttons, so clicks on the picture below still reach
        // the view.
        const QRect row(cell.left(), cell.top(), cell.width(), cardRowHeight);
        setGeometry(row);
        // CardLayout answers in viewport coordinates, while a child is placed relative to its
        // parent. For a card at x 162 the edit button is at 168 there and at 6 in here.
        edit->move(layout.edit.topLeft() - row.topLeft());
        reset->move(layout.reset.topLeft() - row.topLeft());
        remove->move(layout.remove.topLeft() - row.topLeft());
        const QString name = fileNameOf(entry.item);
        edit->setAccessibleName(tr("Edit %1").arg(name));
        reset->setAccessibleName(tr("Reset %1").arg(name));
        remove->setAccessibleName(tr("Remove %1").arg(name));
        const bool changes = entry.item.options().hasChanges();
        // Has to come before the reset button is hidden: hiding the widget that has the focus
        // would send the focus somewhere else, away from this card.
        if (!changes && reset->hasFocus())
            edit->setFocus(Qt::OtherFocusReason);
        reset->setVisible(changes);
        // A current card that is scrolled out of sight takes its buttons with it, so Tab does not
        // land on an invisible one.
        setVisible(m_view->viewport()->rect().intersects(cell));
        raise();
    }

    QListView *m_view;
    ImageUploadSession &m_session;
    QToolButton *edit;
    QToolButton *reset;
    QToolButton *remove;
};

// The dialog ----------------------------------------------------------------------------------

ImageUploadDialog::ImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                     std::function<void()> onUploaded)
    : OverlayDialog(owner)
    , m_context(context)
    , m_session(new ImageUploadSession(context.registry.get<DeviceProvider>(),
                                       std::move(galleryName), this))
    , m_onUploaded(std::move(onUploaded))
{
    setObjectName(u"imageUploadDialog"_s);
    setBarrierDismissible(false);
    setAcceptDrops(true);
    setAccessibleName(tr("Upload to %1").arg(m_session->galleryName()));

    // The dialog draws its own header and button: the panel holds one root, edge to edge.
    panel()->layout()->setContentsMargins(0, 0, 0, 0);
    panel()->layout()->setSpacing(0);
    if (auto *buttons = panel()->findChild<QWidget *>(u"dialogButtons"_s))
        buttons->hide();
    // Made before the build methods run, since they use it as the parent of their parts.
    m_root = new QWidget;
    m_root->setObjectName(u"uploadDialogRoot"_s);
    auto *column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *line = new QFrame(m_root);
    line->setProperty("role", u"divider"_s);
    line->setFixedHeight(1);
    column->addWidget(line);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildGridArea(), 1);
    body->addWidget(buildSettingsPanel());
    column->addLayout(body, 1);
    contentLayout()->addWidget(m_root);

    // From here on the parts must exist: m_close comes from buildHeader(), and render() touches
    // widgets of all three build methods, so the signals are connected after them.
    setEscapeButton(m_close);
    connect(m_session, &ImageUploadSession::changed, this, &ImageUploadDialog::render);
    connect(m_session, &ImageUploadSession::notice, this, [this](const QString &text) {
        m_context.messageBar.showMessage(text, MessageBar::Tone::Orange);
    });
    // Tab: header, grid and the current card's buttons, the settings, the upload button.
    setTabOrder(m_clear, m_close);
    // Each call puts its second widget right after its first, so the chain has to be written from
    // front to back.
    setTabOrder(m_close, m_emptyBox);
    setTabOrder(m_emptyBox, m_grid);
    setTabOrder(m_grid, m_cardActions->edit);
    setTabOrder(m_cardActions->edit, m_cardActions->reset);
    setTabOrder(m_cardActions->reset, m_cardActions->remove);
    setTabOrder(m_cardActions->remove, m_settingButtons.first());
    setInitialFocus(m_emptyBox);
    fitPanel();
    render();
}

ImageUploadDialog::~ImageUploadDialog() = default;

QWidget *ImageUploadDialog::buildHeader()
{
    auto *header = new QWidget(m_root);
    header->setObjectName(u"uploadHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 14, 14, 14);
    row->setSpacing(12);
    auto *icon = new IconLabel(icons::collections, 24, header);
    icon->followColor(&ThemeColors::primary);
    row->addWidget(icon);
    m_title = new QLabel(tr("Upload to %1").arg(m_session->galleryName()), header);
    m_title->setObjectName(u"uploadTitle"_s);
    m_title->setTextFormat(Qt::PlainText); // an album's name comes from the frame
    AppTheme::followStyle(m_title, [](const ThemeColors &c) {
        return AppTheme::displayStyle(18, c.textPrimary);
    });
    row->addWidget(m_title, 1);

    m_clear = new QPushButton(tr("Clear"), header);
    m_clear->setObjectName(u"uploadClearButton"_s);
    m_clear->setProperty("variant", u"text"_s);
    m_clear->setCursor(Qt::PointingHandCursor);
    // An auto-default push button can become a dialog's default and answer Enter; this keeps such
    // an Enter from emptying the batch.
    m_clear->setAutoDefault(false);
    AppTheme::follow(m_clear, [this] {
        m_clear->setIcon(materialIcon(icons::clearAll, AppTheme::current().colors().primary, 18));
    });
    connect(m_clear, &QPushButton::clicked, m_session, &ImageUploadSession::clear);
    row->addWidget(m_clear);

    m_close = new QPushButton(header);
    m_close->setObjectName(u"uploadCloseButton"_s);
    m_close->setProperty("variant", u"text"_s);
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setAutoDefault(false);
    m_close->setIconSize(QSize(22, 22));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(u"QPushButton { padding: 6px; }"_s);
    AppTheme::follow(m_close, [this] {
        m_close->setIcon(
            materialIcon(icons::close, AppTheme::current().colors().textSecondary, 22));
    });
    connect(m_close, &QPushButton::clicked, this, [this] { closeWith(Outcome::Close); });
    row->addWidget(m_close);
    return header;
}

QWidget *ImageUploadDialog::buildGridArea()
{
    auto *area = new QWidget(m_root);
    area->setObjectName(u"uploadGridArea"_s);
    // The grid and, over it while files hover, the drop overlay share one cell.
    auto *cellLayout = new QGridLayout(area);
    cellLayout->setContentsMargins(gridMargin, gridMargin, gridMargin, gridMargin);
    m_gridStack = new QStackedWidget(area);
    cellLayout->addWidget(m_gridStack, 0, 0);

    m_emptyBox = new EmptyBatchBox(m_gridStack);
    connect(m_emptyBox, &QAbstractButton::clicked, this,
            &ImageUploadDialog::selectMultipleImages);
    m_gridStack->addWidget(m_emptyBox);

    // The grid and its parts share the session; the view owns the model and the delegate.
    auto *view = new BatchView(
        [this](CardAction action) {
            // Keys act on the current card, so its id is looked up here. The painted and the real
            // buttons pass an id of their own and go through `act` below instead.
            if (const std::optional<quint64> id = m_cardActions->currentId()) {
                switch (action) {
                case CardAction::Edit:
                    startDetached(showEditDialog(*id), u"image editor"_s);
                    break;
                case CardAction::Reset:
                    resetImage(*id);
                    break;
                case CardAction::Remove:
                    removeImage(*id);
                    break;
                }
            }
        },
        [this] {
            // The view reports moves while it is still being set up. Once m_cardActions is set,
            // the CardDelegate that sizeCells() casts to is in place as well, because it is
            // installed earlier in this method.
            if (m_cardActions) {
                sizeCells();
                m_cardActions->follow();
            }
        },
        m_gridStack);
    m_grid = view;
    m_grid->setObjectName(u"uploadGrid"_s);
    m_grid->setAccessibleName(tr("Pictures to upload"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setUniformItemSizes(true);
    // The gaps between cards come from a grid step larger than the cell; spacing here would add to
    // them.
    m_grid->setSpacing(0);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setDragDropMode(QAbstractItemView::NoDragDrop);
    // The view takes no drops itself, so dragged files reach the dialog's own drag handlers.
    m_grid->setAcceptDrops(false);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->verticalScrollBar()->setSingleStep(24);
    m_grid->setMouseTracking(true);
    m_grid->viewport()->setAutoFillBackground(false);
    m_grid->setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
    // Takes the id from the caller and not from the current index: a click on a painted button
    // acts on the card it belongs to, even when another card is current.
    const auto act = [this](quint64 id, CardAction action) {
        switch (action) {
        case CardAction::Edit:
            startDetached(showEditDialog(id), u"image editor"_s);
            break;
        case CardAction::Reset:
            resetImage(id);
            break;
        case CardAction::Remove:
            removeImage(id);
            break;
        }
    };
    // The order of the connections to `changed` counts, as Qt calls slots in the order they were
    // connected: the model updates its rows first, then the thumbnails are pruned, and render(),
    // connected at the end of the constructor, works with rows that are up to date.
    auto *model = new BatchModel(*m_session, m_grid);
    auto *thumbnails =
        new ThumbnailCache([model](quint64 id) { model->repaintId(id); }, m_grid);
    m_grid->setItemDelegate(new CardDelegate(*m_session, *thumbnails, act, m_grid));
    m_grid->setModel(model);
    connect(m_session, &ImageUploadSession::changed, thumbnails, [this, thumbnails] {
        QSet<quint64> ids;
        // The ids left in the batch; keepOnly() drops the drawings of the others, which would
        // otherwise stay in memory as long as the dialog does.
        for (const ImageUploadSession::Entry &entry : m_session->entries())
            ids.insert(entry.id);
        thumbnails->keepOnly(ids);
    });
    m_gridStack->addWidget(m_grid);
    // Created last because it is laid over the view's viewport and reads the model through the
    // view.
    m_cardActions = new CardActions(m_grid, *m_session, act);
    // A new batch, or the current picture removed: the keyboard stays on a picture.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        // Pictures added to a batch that has a current one leave that choice alone; only a grid
        // without a current picture gets its first.
        if (!m_grid->currentIndex().isValid() && m_grid->model()->rowCount() > 0)
            m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_grid->model()->rowCount() > 0)
            m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    });

    // While files hover over the window: an overlay over the grid area.
    m_dragOverlay = new QFrame(area);
    m_dragOverlay->setObjectName(u"uploadDragOverlay"_s);
    m_dragOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::followStyle(m_dragOverlay, [](const ThemeColors &c) {
        QColor tint = c.primary;
        tint.setAlpha(30);
        return u"QFrame#uploadDragOverlay { background: rgba(%1, %2, %3, 30);"
               u" border: 3px solid %4; border-radius: 16px; }"_s.arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue())
            .arg(c.primary.name());
    });
    auto *overlayColumn = new QVBoxLayout(m_dragOverlay);
    overlayColumn->addStretch(1);
    auto *overlayIcon = new IconLabel(icons::addPhotoAlternate, 56, m_dragOverlay);
    overlayIcon->followColor(&ThemeColors::primary);
    overlayColumn->addWidget(overlayIcon, 0, Qt::AlignHCenter);
    auto *overlayText = new QLabel(tr("Release to add images"), m_dragOverlay);
    overlayText->setObjectName(u"uploadDragText"_s);
    AppTheme::followText(overlayText, 18, &ThemeColors::primary, 600);
    overlayColumn->addWidget(overlayText, 0, Qt::AlignHCenter);
    overlayColumn->addStretch(1);
    // Hidden until render() finds m_dragging set.
    m_dragOverlay->hide();
    cellLayout->addWidget(m_dragOverlay, 0, 0);
    return area;
}

QWidget *ImageUploadDialog::buildSettingsPanel()
{
    auto *panel = new QFrame(m_root);
    panel->setObjectName(u"uploadSettingsPanel"_s);
    panel->setFixedWidth(settingsWidth);
    AppTheme::followStyle(panel, [](const ThemeColors &c) {
        return u"QFrame#uploadSettingsPanel { background: transparent; border: none;"
               u" border-left: 1px solid %1; }"_s.arg(c.border.name());
    });
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *settings = new QWidget;
    auto *list = new QVBoxLayout(settings);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(10);

    auto *summary = new QWidget(settings);
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(8);
    auto *libraryIcon = new IconLabel(icons::photoLibrary, 20, summary);
    libraryIcon->followColor(&ThemeColors::primary);
    summaryRow->addWidget(libraryIcon);
    m_summary = new QLabel(summary);
    m_summary->setObjectName(u"uploadSummary"_s);
    AppTheme::followText(m_summary, 14, &ThemeColors::textPrimary, 600);
    summaryRow->addWidget(m_summary, 1);
    list->addWidget(summary);
    list->addSpacing(8);

    const auto label = [settings, list](const QString &text) {
        auto *l = new QLabel(text, settings);
        AppTheme::followText(l, 13, &ThemeColors::textSecondary, 600);
        list->addWidget(l);
    };
    const auto segments = [this, settings, list](
                              const QList<std::pair<QString, QString>> &choices,
                              std::function<void(const QString &)> choose) {
        auto *box = new QWidget(settings);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Makes the row behave as one choice: checking a button unchecks its neighbour.
        auto *exclusive = new QButtonGroup(box);
        for (const auto &[text, value] : choices) {
            auto *button = new QPushButton(text, box);
            button->setObjectName(u"uploadSetting_"_s + value);
            // The untranslated value travels with the button; render() and settingButton()
            // recognise the button by it, whatever its label says in the user's language.
            button->setProperty("value", value);
            button->setCheckable(true);
            button->setAutoDefault(false);
            button->setCursor(Qt::PointingHandCursor);
            exclusive->addButton(button);
            row->addWidget(button, 1);
            m_settingButtons.append(button);
            // Listens to `clicked` and not `toggled`: render() calls setChecked(), which must not
            // come back as a choice by the user. Both captures are copies, as the loop variables
            // are gone by then.
            connect(button, &QPushButton::clicked, this, [choose, value] { choose(value); });
        }
        AppTheme::followStyle(box, [](const ThemeColors &c) {
            return u"QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                   u" padding: 8px 10px; border-radius: 0; }"
                   u"QPushButton:checked { background: %3; color: %4; border-color: %3; }"_s
                .arg(c.textSecondary.name(), c.border.name(), c.primary.name(),
                     c.onPrimary.name());
        });
        list->addWidget(box);
    };
    label(tr("Orientation"));
    segments({{tr("Portrait"), u"portrait"_s}, {tr("Landscape"), u"landscape"_s}},
             [this](const QString &value) { m_session->setOrientation(value); });
    list->addSpacing(8);
    label(tr("Fill Mode"));
    segments({{tr("Cover"), u"cover"_s}, {tr("Contain"), u"contain"_s}},
             [this](const QString &value) { m_session->setFillMode(value); });

    m_fillColors = new QWidget(settings);
    m_fillColors->setObjectName(u"uploadFillColors"_s);
    auto *fillColumn = new QVBoxLayout(m_fillColors);
    fillColumn->setContentsMargins(0, 8, 0, 0);
    fillColumn->setSpacing(10);
    auto *fillLabel = new QLabel(tr("Fill Color"), m_fillColors);
    AppTheme::followText(fillLabel, 13, &ThemeColors::textSecondary, 600);
    fillColumn->addWidget(fillLabel);
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(10);
    for (const auto &[colour, name] :
         {std::pair{u"#FFFFFF"_s, tr("White margins")}, {u"#000000"_s, tr("Black margins")}}) {
        auto *swatch = new QToolButton(m_fillColors);
        swatch->setObjectName(u"uploadSetting_"_s + colour);
        swatch->setProperty("value", colour);
        // The swatches are in no button group; render() checks the one whose value equals the
        // session's fill colour.
        swatch->setCheckable(true);
        swatch->setFixedHeight(44);
        swatch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        swatch->setToolTip(name);
        swatch->setAccessibleName(name);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setFocusPolicy(Qt::StrongFocus);
        swatch->setIconSize(QSize(22, 22));
        const QString value = colour;
        AppTheme::follow(swatch, [swatch, value] {
            const ThemeColors &c = AppTheme::current().colors();
            swatch->setStyleSheet(
                u"QToolButton { background: %1; border: 1px solid %2; border-radius: 10px; }"
                u"QToolButton:checked { border: 3px solid %3; }"_s.arg(value, c.border.name(),
                                                                       c.primary.name()));
        });
        connect(swatch, &QToolButton::clicked, this,
                [this, value] { m_session->setFillColor(value); });
        m_settingButtons.append(swatch);
        swatchRow->addWidget(swatch);
    }
    fillColumn->addLayout(swatchRow);
    list->addWidget(m_fillColors);
    list->addSpacing(12);

    m_addMore = new QPushButton(tr("Add More Images"), settings);
    m_addMore->setObjectName(u"uploadAddMoreButton"_s);
    m_addMore->setProperty("variant", u"outlined"_s);
    m_addMore->setCursor(Qt::PointingHandCursor);
    m_addMore->setAutoDefault(false);
    AppTheme::follow(m_addMore, [this] {
        m_addMore->setIcon(
            materialIcon(icons::addPhotoAlternate, AppTheme::current().colors().textSecondary, 18));
    });
    connect(m_addMore, &QPushButton::clicked, this, &ImageUploadDialog::selectMultipleImages);
    m_addMore->setToolTip(shortcuts::tip(tr("Add More Images"), shortcuts::open()));
    // Ctrl+O adds pictures as "Add Images" and "Add More Images" do, while nothing uploads.
    shortcuts::bind(this, shortcuts::open(), [this] {
        if (!isBusy())
            selectMultipleImages();
    });
    list->addWidget(m_addMore);
    list->addStretch(1);
    // Only the settings scroll. The upload button is added below the scroll area and stays in view
    // in a low window.
    column->addWidget(makeScrollColumn(settings, panel), 1);

    auto *bottom = new QWidget(panel);
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(20, 12, 20, 20);
    m_upload = new BusyButton(icons::upload, uploadButtonHeight, bottom);
    m_upload->setObjectName(u"uploadImagesButton"_s);
    m_upload->spinner()->setObjectName(u"uploadSpinner"_s);
    connect(m_upload, &QPushButton::clicked, this,
            [this] { startDetached(uploadImages(), u"upload images"_s); });
    bottomColumn->addWidget(m_upload);
    column->addWidget(bottom);
    return panel;
}

QAbstractButton *ImageUploadDialog::settingButton(const QString &value) const
{
    // Finds a setting's button by its stored value, such as "cover" or "#000000"; an unknown value
    // gives null.
    for (QAbstractButton *button : m_settingButtons)
        if (button->property("value").toString() == value)
            return button;
    return nullptr;
}

QToolButton *ImageUploadDialog::cardEditButton() const
{
    return m_cardActions->edit;
}

QToolButton *ImageUploadDialog::cardResetButton() const
{
    return m_cardActions->reset;
}

QToolButton *ImageUploadDialog::cardRemoveButton() const
{
    return m_cardActions->remove;
}

double ImageUploadDialog::deviceAspectRatio() const
{
    return m_session->deviceAspectRatio();
}

int ImageUploadDialog::maxCellWidth() const
{
    // Wider than high allows 200; upright and exactly square frames (ratio 1.0) get 150.
    return deviceAspectRatio() > 1.0 ? 200 : 150;
}

// Operations ----------------------------------------------------------------------------------

void ImageUploadDialog::loadInitialFiles(const QStringList &paths)
{
    // Does not wait: the pictures appear through the session's changed signal, while the dialog
    // may already be on show.
    startDetached(m_session->loadInitialFiles(paths), u"initial images"_s);
}

void ImageUploadDialog::selectMultipleImages()
{
    // Opened without a nested event loop; the choice arrives as a signal.
    auto *files = new QFileDialog(this, QString(), QString(),
                                  tr("Images (*.jpg *.jpeg *.png *.gif *.webp)"));
    files->setObjectName(u"uploadImagesFileDialog"_s);
    // The file dialog deletes itself when it closes, chosen or cancelled, so no pointer to it is
    // kept.
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFiles);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    connect(files, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        if (!paths.isEmpty())
            startDetached(addFiles(paths), u"add images"_s);
    });
    files->open();
}

void ImageUploadDialog::handleDroppedFiles(const QStringList &paths)
{
    // A drop can bring files of other kinds, which the file dialog's name filter hides. When no
    // picture is left, nothing happens and no message is shown.
    const QStringList pictures = ImageUploadSession::filterImageFiles(paths);
    if (pictures.isEmpty())
        return;
    startDetached(addFiles(pictures), u"add images"_s);
}

QCoro::Task<> ImageUploadDialog::addFiles(QStringList paths)
{
    OperationFeedback feedback(this, m_context.messageBar);
    // Shows the error's message alone, with no prefix. A success needs no text, as the new cards
    // show it.
    feedback.onFailure(QString(), OperationFeedback::ErrorForm::Message);
    QCoro::Task<> adding = m_session->addFiles(std::move(paths));
    co_await runOperation(std::move(adding), std::move(feedback));
}

QCoro::Task<> ImageUploadDialog::showEditDialog(quint64 id)
{
    // Set while an editor is open, so that a second request, from a key or a button, does not open
    // another one.
    if (m_editorOpen)
        co_return;
    // None when there is nothing to edit under this id. Tested before the dialog is hidden, as
    // there would be no editor to bring it back.
    const std::optional<ImageUploadSession::EditInput> input = m_session->editInput(id);
    if (!input)
        co_return;
    m_editorOpen = true;
    EditRequest request;
    request.imageBytes = input->fileBytes;
    request.displaySettings = input->displaySettings;
    request.initialOptions = input->options;
    request.deviceWidth = input->deviceWidth;
    request.deviceHeight = input->deviceHeight;
    // The editor is a screen of the window: the dialog steps aside while it is open.
    QPointer<ImageUploadDialog> self(this);
    // This hides but does not close: m_open stays true, since done() is what clears it.
    hide();
    QCoro::Task<std::optional<EditResult>> editing =
        ImageEditPage::open(m_context, std::move(request));
    const std::optional<EditResult> result = co_await std::move(editing);
    // `self` first, because m_open is a member of an object that may be gone. A dialog closed
    // meanwhile is not shown again.
    if (!self || !m_open)
        co_return;
    m_editorOpen = false;
    show();
    // Leaving the editor without a result keeps the picture as it was. A result carries display
    // settings too, which go to the session along with the picture's new bytes and options.
    if (result)
        m_session->applyEdit(id, result->bytes, result->options, result->displaySettings);
    // Back on the picture that was edited, once the window has finished closing the editor
    // (it hands the focus to the screen below as it does).
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // The row is looked up when the queued call runs, as the batch may have changed since;
            // -1 means the picture is gone. With `this` as context the call is dropped if the
            // dialog is destroyed first.
            const qsizetype row = m_session->indexOf(id);
            if (!m_open || row < 0)
                return;
            m_grid->setCurrentIndex(m_grid->model()->index(int(row), 0));
            m_grid->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void ImageUploadDialog::resetImage(quint64 id)
{
    m_session->resetImage(id);
}

void ImageUploadDialog::removeImage(quint64 id)
{
    // Read before the removal, which can hide the button that has the focus or change the current
    // card.
    const bool hadFocus = m_grid->hasFocus() || m_cardActions->isAncestorOf(focusWidget());
    m_session->removeImage(id);
    // With an empty batch the grid gives way to the empty box, so it is not given the focus then.
    if (hadFocus && m_session->count() > 0)
        m_grid->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ImageUploadDialog::uploadImages()
{
    if (!m_session->canUpload())
        co_return;
    QPointer<ImageUploadDialog> self(this);
    MessageBar *bar = &m_context.messageBar;
    int sent = 0;
    QString failure;
    try {
        QCoro::Task<int> uploading = m_session->upload();
        sent = co_await std::move(uploading);
    } catch (const Error &error) {
        // The application's own errors show their message alone; the handler for std::exception
        // comes second, because placed first it would catch these as well.
        failure = error.message();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Closed meanwhile: the upload has ended all the same, and nobody is told.
    if (!self || !m_open)
        co_return;
    // After a failure the dialog stays open and `m_onUploaded` is not called.
    if (!failure.isEmpty()) {
        bar->showMessage(failure);
        co_return;
    }
    bar->showMessage(tr("Successfully uploaded %1 images").arg(sent));
    if (m_onUploaded)
        m_onUploaded();
    // Tested again because the callback above is foreign code that may have closed or deleted the
    // dialog.
    if (self && m_open)
        closeWith(Outcome::Uploaded);
}

// Drops --------------------------------------------------------------------------------------

void ImageUploadDialog::setDragging(bool dragging)
{
    // Called with false on each drop and leave; without a change there is nothing to draw again.
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    render();
}

void ImageUploadDialog::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag without a local file is not accepted, so no overlay invites a drop that would bring
    // nothing.
    if (!localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void ImageUploadDialog::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ImageUploadDialog::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragging(false);
    event->accept();
}

void ImageUploadDialog::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the overlay has to be taken away here.
    setDragging(false);
    const QStringList files = localFiles(event->mimeData());
    event->acceptProposedAction();
    handleDroppedFiles(files);
}

// Layout ----------------------------------------------------------------------------------------

void ImageUploadDialog::done(int code)
{
    // Cleared before the base class ends the dialog, so that whatever the closing sets off already
    // finds it closed. showEditDialog() and uploadImages() test this flag after their waits.
    m_open = false;
    OverlayDialog::done(code);
}

void ImageUploadDialog::resizeEvent(QResizeEvent *event)
{
    OverlayDialog::resizeEvent(event);
    fitPanel();
}

void ImageUploadDialog::fitPanel()
{
    // 85 % of the window, at most 1000 × 800.
    const int width = std::min(int(this->width() * dialogShare), maxDialogWidth);
    // A dialog area of 1600 × 800 gives 1360 cut to 1000 wide and 680 high. The lower limits win
    // in a small one: 400 × 250 gives 340 × 212, raised to 420 × 240.
    const int height =
        std::max(240, std::min(int(this->height() * dialogShare), maxDialogHeight));
    // Set only when it differs, so a resize that leaves the height alone does not start another
    // round of layout.
    if (m_root->minimumHeight() != height || m_root->maximumHeight() != height)
        m_root->setFixedHeight(height);
    setPanelWidth(std::max(width, 420));
    render();
}

void ImageUploadDialog::render()
{
    // Writes the state of the session and m_dragging into the widgets and changes nothing in the
    // session, so it can be called again at will.
    const ImageUploadSession &s = *m_session;
    const qsizetype n = s.count();
    const bool empty = n == 0;
    m_clear->setVisible(!empty);
    m_gridStack->setCurrentWidget(empty ? static_cast<QWidget *>(m_emptyBox) : m_grid);
    m_summary->setText(tr("%1 images selected").arg(n));

    const DisplaySettings &settings = s.displaySettings();
    for (QAbstractButton *button : std::as_const(m_settingButtons)) {
        const QString value = button->property("value").toString();
        bool on = false;
        // Each pair is settled by one comparison: in landscape "portrait" gives false == true, so
        // off, and "landscape" gives true == true, so on. Values outside the two pairs are fill
        // colours.
        if (value == u"portrait" || value == u"landscape")
            on = (value == u"landscape") == settings.isLandscape();
        else if (value == u"cover" || value == u"contain")
            on = (value == u"cover") == settings.isCover();
        else
            on = value == settings.fillColor;
        // Qt refuses to uncheck the checked button of an exclusive group, but checking its
        // neighbour does uncheck it, so a pair comes out right in either order.
        button->setChecked(on);
        // The chosen fill colour carries a check mark.
        if (value.startsWith(u'#')) {
            // The mark takes the opposite colour of its swatch to stay visible on it.
            const bool white = value == u"#FFFFFF";
            button->setIcon(on ? materialIcon(icons::check, white ? Qt::black : Qt::white, 22)
                               : QIcon());
        }
    }
    // A covering picture leaves no margins to colour, so the choice is offered for "Contain"
    // alone.
    m_fillColors->setVisible(!settings.isCover());

    m_upload->setBusy(s.isUploading(),
                      s.isUploading() ? tr("Uploading...") : tr("Upload %1 Images").arg(n));
    m_upload->setEnabled(s.canUpload());

    // The order counts: cells get their size first, so that follow() measures the card's final
    // place. The viewport is repainted as a whole because fill mode and colour affect all cards.
    sizeCells();
    m_grid->viewport()->update();
    m_cardActions->follow();

    m_dragOverlay->setVisible(m_dragging);
    if (m_dragging)
        m_dragOverlay->raise();
}

void ImageUploadDialog::sizeCells()
{
    // Cells as wide as the grid allows, at most 200 (landscape) or 150 wide, 12 apart.
    auto *delegate = static_cast<CardDelegate *>(m_grid->itemDelegate());
    // At least 1, as the viewport can have no width before the first layout.
    const int available = std::max(1, m_grid->viewport()->width());
    const int maxWidth = maxCellWidth();
    // The last column needs no gap after it, so one gap is added to the width before dividing.
    // With 660 pixels and a limit of 150 that is 672 / 162 = 4.15, rounded up to 5; rounding down
    // would make cells wider than the limit.
    const int columns = std::max(1, int(std::ceil(double(available + gridSpacing) /
                                                  double(maxWidth + gridSpacing))));
    // Continues the example: 672 / 5 = 134, less the gap of 12, gives 122. The height follows from
    // the frame's proportions: at a ratio of 0.6 it is 122 / 0.6, rounded to 203.
    const int cellWidth = std::max(40, (available + gridSpacing) / columns - gridSpacing);
    const int cellHeight = int(std::lround(cellWidth / deviceAspectRatio()));
    const QSize cell(cellWidth, cellHeight);
    // A new grid size makes the view lay out again, which calls back into this method through the
    // view's `moved` callback. Leaving an unchanged size alone ends that circle.
    if (delegate->cellSize() != cell) {
        delegate->setCellSize(cell);
        m_grid->setGridSize(QSize(cellWidth + gridSpacing, cellHeight + gridSpacing));
    }
}

// Opens the dialog and waits for it to end. The answer is true when it closed by itself after an
// upload that succeeded, and false after "Close".
QCoro::Task<bool> showImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                        QStringList initialFiles,
                                        std::function<void()> onUploaded)
{
    auto *dialog =
        new ImageUploadDialog(context, owner, std::move(galleryName), std::move(onUploaded));
    dialog->loadInitialFiles(initialFiles);
    // Left empty: there is nothing to read from the dialog as it closes, since the outcome says it
    // all.
    std::function<void()> atClose;
    QCoro::Task<std::optional<ImageUploadDialog::Outcome>> running =
        dialog->run<ImageUploadDialog::Outcome>(std::move(atClose));
    const std::optional<ImageUploadDialog::Outcome> outcome = co_await std::move(running);
    // An ending without an outcome compares unequal to Uploaded and so counts as false.
    co_return outcome == ImageUploadDialog::Outcome::Uploaded;
}

} // namespace quillora
