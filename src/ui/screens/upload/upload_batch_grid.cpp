/*
 * Shows an image upload session as a scrolling grid of cards whose clicks and keys become calls to
 * the owner's act callback; the grid itself never edits the session. When the session emits
 * changed, the model first brings its list of ids in line, then the grid drops drawings of
 * departed pictures and moves the real buttons. The delegate paints each card by row from the
 * session's entries and asks for its drawing; when the thumbnail service later reports that
 * drawing's key, the key leads back to an id and that row is repainted. One layout struct places
 * both the painted and the real buttons, so they coincide.
 */
#include "upload_batch_grid.h"

#include "pictures/thumbnail_service.h"
#include "session/image_upload_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// A card: its row of small buttons above the picture.
constexpr int cardButton = 28;
// Used both around the buttons and between them, so a change here moves the button row, the
// picture and the click areas together.
constexpr int cardPadding = 6;
constexpr int cardRowHeight = cardButton + 2 * cardPadding;
const QColor editBlue{0x21, 0x96, 0xF3};
const QColor resetOrange{0xFF, 0x98, 0x00};
const QColor removeRed{0xF4, 0x43, 0x36};

/// Where a card's buttons sit inside its cell.
struct CardLayout
{
    // For a cell of 150 by 200 at (0, 0): edit starts at x 6, reset at 6 + 28 + 6 = 40, remove at
    // 149 - 6 - 28 + 1 = 116, and the picture is 138 by 154 from (6, 40). The + 1 is there because
    // QRect::right() is the last column inside the rectangle, 149 and not 150. The members are
    // initialised in declaration order, so edit must stay ahead of reset, which is derived from
    // it.
    explicit CardLayout(const QRect &cell)
        : edit(cell.left() + cardPadding, cell.top() + cardPadding, cardButton, cardButton)
        , reset(edit.translated(cardButton + cardPadding, 0))
        , remove(cell.right() - cardPadding - cardButton + 1, cell.top() + cardPadding, cardButton,
                 cardButton)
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

// Leaves its own pen, brush and font on the painter; the caller has to set them again before
// drawing anything else.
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

// The button belongs to `parent`. Its colours and size match paintRoundButton, because it lies
// exactly on top of a painted one.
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
    // All three values go into one arg call. The radius of half the side, 14 of 28, turns the
    // square into a circle.
    button->setStyleSheet(
        u"QToolButton { background: %1; border: none; border-radius: %2px; }"
        u"QToolButton:hover { background: %3; }"
        u"QToolButton:focus { border: 2px solid palette(highlight); }"_s.arg(
            colour.name(), QString::number(cardButton / 2), colour.darker(115).name()));
    return button;
}

} // namespace

// Thumbnails ------------------------------------------------------------------------------------

/// Drawings of the batch's pictures at the size of their cells, from the window's thumbnail
/// service (its decoder, on the thread pool, and its cache); while a picture is drawn at a new
/// size or after an edit, its card keeps the last drawing it had.
class UploadBatchGrid::Thumbnails final : public QObject
{
public:
    Thumbnails(ThumbnailService &service, std::function<void(quint64)> ready, QObject *parent)
        : QObject(parent)
        , m_service(service)
        , m_ready(std::move(ready))
        , m_prefix(u"batch:"_s + QString::number(++batches) + u'/')
    {
        // The service reports keys for all its users. A key this grid did not ask for is not in
        // m_ids and is passed over; one of its own is turned back into the picture's id.
        connect(&service, &ThumbnailService::changed, this, [this](const QString &key) {
            if (const auto it = m_ids.constFind(key); it != m_ids.cend())
                m_ready(it.value());
        });
    }

    struct Look
    {
        // A new revision gives a new key, so a drawing made before an edit is not taken for the
        // current one.
        int revision = 0;
        QSize size;
        bool cover = true;
    };

    /// The drawing of `entry` for `look`; when it is not made yet, the last one this grid had
    /// (possibly of another size), or a null image. `failed` tells that the picture cannot be
    /// drawn at all.
    QImage image(const ImageUploadSession::Entry &entry, const Look &look, bool *failed)
    {
        // Named by the batch, the picture and its revision: an edit makes another drawing.
        const QString key =
            m_prefix + QString::number(entry.id) + u'#' + QString::number(look.revision);
        // Recorded before the service is asked, so that a report about this key can be matched.
        // Keys of older revisions stay until the picture leaves the batch.
        m_ids.insert(key, entry.id);
        const ThumbnailService::Fit fit =
            look.cover ? ThumbnailService::Fit::Crop : ThumbnailService::Fit::Contain;
        // Creates a null image the first time a picture is asked for, which is what the caller
        // then gets while the first drawing is being made.
        QImage &kept = m_kept[entry.id];
        // Size and fit are passed beside the key, so the same key serves every cell size.
        const QImage drawing = m_service.thumbnailOf(key, entry.item.bytes(), look.size, fit);
        *failed = drawing.isNull() &&
                  m_service.status(key, look.size, fit) == ThumbnailService::Status::Unreadable;
        // The kept drawing is not handed out here, so the card shows the broken picture instead of
        // an outdated one.
        if (*failed)
            return {};
        if (!drawing.isNull())
            kept = drawing;
        return kept;
    }

    /// Forgets pictures no longer in the batch.
    void keepOnly(const QSet<quint64> &ids)
    {
        // erase returns the next valid iterator, so the loop must not advance after it; only the
        // entries that stay use std::next.
        for (auto it = m_kept.begin(); it != m_kept.end();)
            it = ids.contains(it.key()) ? std::next(it) : m_kept.erase(it);
        for (auto it = m_ids.begin(); it != m_ids.end();)
            it = ids.contains(it.value()) ? std::next(it) : m_ids.erase(it);
    }

private:
    // Shared by all grids. Two grids may show pictures with equal ids, and the number keeps their
    // keys apart in the common service: picture 7 at revision 2 is "batch:1/7#2" in one and
    // "batch:2/7#2" in the next.
    static inline std::atomic<quint64> batches{0};

    ThumbnailService &m_service;
    std::function<void(quint64)> m_ready;
    const QString m_prefix;
    QHash<QString, quint64> m_ids; ///< drawing names → pictures
    // The last finished drawing of each picture, at whatever size and revision it was made.
    QHash<quint64, QImage> m_kept;
};

// The model -------------------------------------------------------------------------------------

/// The batch as a list: one row per picture, named for screen readers by its file.
class UploadBatchGrid::Model final : public QAbstractListModel
{
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    Model(ImageUploadSession &session, QObject *parent)
        : QAbstractListModel(parent)
        , m_session(session)
    {
        // Connected while the grid is still building its members, ahead of the grid's own
        // connection to the same signal. Qt calls slots in the order of connection, so the grid's
        // handler finds these rows already up to date.
        QObject::connect(&session, &ImageUploadSession::changed, this, [this] { sync(); });
        sync();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Counts the ids the views have been told of, not the session's entries; the two can
        // differ until sync has run. A list has no children, hence 0 for a valid parent.
        return parent.isValid() ? 0 : int(m_ids.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row comes from m_ids but the entry from the session, which may already be shorter,
        // so the row is checked against the session.
        if (!index.isValid() || index.row() >= m_session.count())
            return {};
        const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: {
            // Gives for example "photo.jpg, picture 2 of 5, edited". The three values go in with
            // one arg call, so a file name that itself contains "%2" is left as it is.
            QString text = UploadBatchGrid::tr("%1, picture %2 of %3")
                               .arg(fileNameOf(entry.item), QString::number(index.row() + 1),
                                    QString::number(m_session.count()));
            if (entry.item.options().hasChanges())
                text += UploadBatchGrid::tr(", edited");
            // A file that is no picture says so, and why: it is left out of the upload.
            if (!entry.problem.isEmpty())
                text += UploadBatchGrid::tr(", not uploaded: %1").arg(entry.problem);
            return text;
        }
        case Qt::AccessibleDescriptionRole:
            return UploadBatchGrid::tr("Enter edits the picture, R resets it, Delete removes it");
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
        // A drawing can arrive after its picture was removed; indexOf then gives -1 and nothing is
        // announced.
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
        // The same pictures in the same order: an edit or a setting may still have changed how
        // they look, so all rows are announced as changed and no row is moved.
        if (now == m_ids) {
            if (!m_ids.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
            return;
        }
        const qsizetype before = m_ids.size();
        // Additions count as such only at the end, when the old list is an unchanged beginning of
        // the new one. From an empty list this holds for any new pictures.
        if (now.size() > before && now.mid(0, before) == m_ids) {
            beginInsertRows({}, int(before), int(now.size()) - 1);
            // m_ids has to change between the begin and end calls: views still see the old row
            // count at the first and must see the new one at the second.
            m_ids = now;
            endInsertRows();
        } else if (now.size() == before - 1) {
            // Finds the single missing row. From [1, 2, 3] to [1, 3] the lists part at index 1,
            // and the rests [3] and [3] agree, so row 1 is removed. When the last picture went,
            // the loop runs to the end and both rests are empty.
            qsizetype gone = 0;
            while (gone < now.size() && now.at(gone) == m_ids.at(gone))
                ++gone;
            if (now.mid(gone) == m_ids.mid(gone + 1)) {
                beginRemoveRows({}, int(gone), int(gone));
                m_ids = now;
                endRemoveRows();
            } else {
                // One fewer, but other pictures or another order as well: no single removal
                // describes it.
                beginResetModel();
                m_ids = now;
                endResetModel();
            }
        } else {
            // Everything else, such as several removals at once or a new order. A reset clears the
            // view's current index; the grid's modelReset handler then selects the first picture.
            beginResetModel();
            m_ids = now;
            endResetModel();
        }
        if (!m_ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1)); // "n of m" changed
    }

    ImageUploadSession &m_session;
    // The ids in row order as last announced to the views; sync compares the session with it and
    // is the only place that changes it.
    QList<quint64> m_ids;
};

// The cards -------------------------------------------------------------------------------------

/// Draws a card: its buttons, and the picture as the frame will lay it out (cover or contain,
/// on white or black). Clicks on the painted buttons of any card act on its picture.
class UploadBatchGrid::Delegate final : public QStyledItemDelegate
{
public:
    Delegate(ImageUploadSession &session, Thumbnails &thumbnails,
             std::function<void(quint64, Action)> act, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_session(session)
        , m_thumbnails(thumbnails)
        , m_act(std::move(act))
    {}

    // Takes effect at the next layout; refit sets the grid size right after it, which brings that
    // about.
    void setCellSize(QSize size) { m_cell = size; }
    QSize cellSize() const { return m_cell; }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The same for every row, as setUniformItemSizes in the grid's constructor requires.
        return m_cell;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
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
        painter->setPen(QPen(focused   ? c.primary
                             : current ? c.textTertiary
                                       : c.border,
                             focused ? 2.0 : 1.0));
        painter->setBrush(c.card);
        // Drawn one pixel inside the cell because a pen 2 wide spreads 1 to each side of its path;
        // the focus frame would otherwise be cut at the cell's edge.
        painter->drawRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 12, 12);

        paintRoundButton(*painter, layout.edit, editBlue, icons::tune);
        // editorEvent makes the same test, so the two have to change together; otherwise an empty
        // spot would react to clicks or a visible button would not.
        if (entry.item.options().hasChanges())
            paintRoundButton(*painter, layout.reset, resetOrange, icons::refresh);
        paintRoundButton(*painter, layout.remove, removeRed, icons::close);

        // The picture, as the optimizer will lay it out.
        const QRect box = layout.picture;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 8, 8);
        // Rounds the picture's corners and cuts off what a covering picture has beyond the box. It
        // stays in force until restore().
        painter->setClipPath(clip);
        // Compared letter by letter: any other value of fillColor gives black.
        const bool white = settings.fillColor == u"#FFFFFF";
        painter->fillRect(box, white ? Qt::white : Qt::black);
        const qreal ratio = painter->device()->devicePixelRatioF();
        Thumbnails::Look look;
        look.revision = entry.revision;
        // The drawing is requested in device pixels, so a box of 138 by 154 on a screen with ratio
        // 2 asks for 276 by 308 and stays sharp.
        look.size = box.size() * ratio;
        look.cover = settings.isCover();
        bool failed = false;
        const QImage image =
            entry.problem.isEmpty() ? m_thumbnails.image(entry, look, &failed) : QImage();
        if (!entry.problem.isEmpty()) {
            // Flagged: the reason in words on the card's own colour, under a broken picture.
            painter->fillRect(box, c.card);
            QFont font(AppTheme::iconFamily());
            font.setPixelSize(28);
            painter->setFont(font);
            painter->setPen(c.danger);
            // The icon's last row lies 3 pixels above the box's centre and the text starts 1 pixel
            // below it, so the two do not overlap however tall the card is.
            const QRect icon(box.left(), box.center().y() - 34, box.width(), 32);
            painter->drawText(icon, Qt::AlignCenter, QString(QChar(icons::brokenImage)));
            painter->setFont(AppTheme::plainFont(12, QFont::Medium));
            painter->setPen(c.textPrimary);
            painter->drawText(box.adjusted(6, icon.bottom() - box.top() + 4, -6, -4),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, entry.problem);
        } else if (failed) {
            QFont font(AppTheme::iconFamily());
            font.setPixelSize(32);
            painter->setFont(font);
            painter->setPen(white ? c.textTertiary : QColor(Qt::gray));
            painter->drawText(box, Qt::AlignCenter, QString(QChar(icons::brokenImage)));
        } else if (!image.isNull()) {
            // The drawing may be one kept from another size, so it is fitted again here. One of
            // 100 by 100 in a box of 138 by 154 becomes 154 by 154 when covering, with 8 pixels
            // clipped left and right, and 138 by 138 when contained, with 8 pixels of fill above
            // and below.
            const QSizeF shown =
                QSizeF(image.size())
                    .scaled(QSizeF(box.size()),
                            look.cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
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
        // The type is tested before the cast below, since only then is the event known to be a
        // QMouseEvent. The actions run on release, not on press.
        if (event->type() != QEvent::MouseButtonRelease || index.row() >= m_session.count())
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
        const CardLayout layout(option.rect);
        const QPoint at = mouse->position().toPoint();
        if (layout.edit.contains(at)) {
            // The id is passed by value. The action may change the session's list, to which
            // `entry` refers, so `entry` is not used after the call.
            m_act(entry.id, Action::Edit);
            return true;
        }
        if (entry.item.options().hasChanges() && layout.reset.contains(at)) {
            m_act(entry.id, Action::Reset);
            return true;
        }
        if (layout.remove.contains(at)) {
            m_act(entry.id, Action::Remove);
            return true;
        }
        return false;
    }

private:
    ImageUploadSession &m_session;
    Thumbnails &m_thumbnails;
    std::function<void(quint64, Action)> m_act;
    // The size until the first refit; it matches the grid's defaults, 150 wide at a ratio of 0.75,
    // hence 200 high.
    QSize m_cell{150, 200};
};

/// Real buttons laid over the painted ones of the current card, so that Tab reaches them and a
/// screen reader names them; one set for the whole grid.
class UploadBatchGrid::CardButtons final : public QWidget
{
public:
    explicit CardButtons(UploadBatchGrid *grid)
        : QWidget(grid->viewport())
        , edit(roundToolButton(editBlue, icons::tune, u"cardEditButton"_s, this))
        , reset(roundToolButton(resetOrange, icons::refresh, u"cardResetButton"_s, this))
        , remove(roundToolButton(removeRed, icons::close, u"cardRemoveButton"_s, this))
    {
        setObjectName(u"cardActions"_s);
        edit->setToolTip(UploadBatchGrid::tr("Edit"));
        reset->setToolTip(UploadBatchGrid::tr("Reset"));
        remove->setToolTip(UploadBatchGrid::tr("Remove"));
        // The buttons carry no id: the current picture is looked up at the moment of the click, so
        // one set of connections serves every card.
        QObject::connect(edit, &QToolButton::clicked, grid,
                         [grid] { grid->actOnCurrent(Action::Edit); });
        QObject::connect(reset, &QToolButton::clicked, grid,
                         [grid] { grid->actOnCurrent(Action::Reset); });
        QObject::connect(remove, &QToolButton::clicked, grid,
                         [grid] { grid->actOnCurrent(Action::Remove); });
        hide();
    }

    /// Over `cell`, named for the picture `name`; the reset button only for an edited one.
    void place(const QRect &cell, const QString &name, bool edited, bool onShow)
    {
        const CardLayout layout(cell);
        const QRect row(cell.left(), cell.top(), cell.width(), cardRowHeight);
        setGeometry(row);
        // The layout is in viewport coordinates and a child's position is relative to its parent,
        // so the strip's corner is subtracted.
        edit->move(layout.edit.topLeft() - row.topLeft());
        reset->move(layout.reset.topLeft() - row.topLeft());
        remove->move(layout.remove.topLeft() - row.topLeft());
        edit->setAccessibleName(UploadBatchGrid::tr("Edit %1").arg(name));
        reset->setAccessibleName(UploadBatchGrid::tr("Reset %1").arg(name));
        remove->setAccessibleName(UploadBatchGrid::tr("Remove %1").arg(name));
        // Must come before the reset button is hidden: hiding a focused widget makes Qt pass the
        // focus on by itself, and the keyboard could leave the card.
        if (!edited && reset->hasFocus())
            edit->setFocus(Qt::OtherFocusReason);
        reset->setVisible(edited);
        setVisible(onShow);
        raise();
    }

    QToolButton *edit;
    QToolButton *reset;
    QToolButton *remove;
};

// The grid --------------------------------------------------------------------------------------

UploadBatchGrid::UploadBatchGrid(ImageUploadSession &session, ThumbnailService &thumbnails,
                                 std::function<void(quint64, Action)> act, QWidget *parent)
    : QListView(parent)
    , m_session(session)
    , m_act(std::move(act))
    , m_model(new Model(session, this))
    , m_thumbnails(new Thumbnails(
          thumbnails, [this](quint64 id) { m_model->repaintId(id); }, this))
    , m_delegate(new Delegate(session, *m_thumbnails, m_act, this))
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
    setItemDelegate(m_delegate);
    // This can already call the overridden layout and selection handlers, which need the delegate;
    // followCurrentCard returns early because m_buttons is still null.
    setModel(m_model);
    m_buttons = new CardButtons(this);

    connect(&session, &ImageUploadSession::changed, this, [this] {
        QSet<quint64> ids;
        for (const ImageUploadSession::Entry &entry : m_session.entries())
            ids.insert(entry.id);
        // Frees the drawings of removed pictures, which would otherwise be held as long as the
        // grid lives.
        m_thumbnails->keepOnly(ids);
        viewport()->update();
        followCurrentCard();
    });
    // A new batch, or the current picture removed: the keyboard stays on a picture.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        // Only when nothing is current, so that adding pictures does not take the user away from
        // the one being worked on.
        if (!currentIndex().isValid() && m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0, 0));
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0, 0));
    });
}

// Nothing to delete by hand: model, thumbnails and delegate are children of the grid, and the
// buttons are children of its viewport.
UploadBatchGrid::~UploadBatchGrid() = default;

void UploadBatchGrid::fitCells(int maxCellWidth, double aspectRatio, int spacing)
{
    // The limits keep the divisions in refit from meeting zero; a ratio that is zero, negative or
    // not a number becomes a square.
    m_maxCellWidth = std::max(1, maxCellWidth);
    m_aspectRatio = aspectRatio > 0 ? aspectRatio : 1.0;
    m_spacing = std::max(0, spacing);
    refit();
    followCurrentCard();
}

void UploadBatchGrid::refit()
{
    const int available = std::max(1, viewport()->width());
    // Rounding up keeps a cell within the maximum. With 500 available, spacing 12 and maximum 150,
    // 512 / 162 = 3.2 gives 4 columns; each cell is 512 / 4 - 12 = 116 wide and, at 0.75, 155
    // high. The spacing is added once to the width because n columns have only n - 1 gaps.
    const int columns = std::max(
        1, int(std::ceil(double(available + m_spacing) / double(m_maxCellWidth + m_spacing))));
    // Whole-number division drops the remainder. In a very narrow grid the cell stays 40 wide,
    // even if that is more than the room there is.
    const int cellWidth = std::max(40, (available + m_spacing) / columns - m_spacing);
    const int cellHeight = int(std::lround(cellWidth / m_aspectRatio));
    const QSize cell(cellWidth, cellHeight);
    // setGridSize causes a new layout, which comes back here through updateGeometries; doing
    // nothing for an unchanged size ends that circle.
    if (m_delegate->cellSize() != cell) {
        m_delegate->setCellSize(cell);
        setGridSize(QSize(cellWidth + m_spacing, cellHeight + m_spacing));
    }
}

QSize UploadBatchGrid::cellSize() const
{
    return m_delegate->cellSize();
}

std::optional<quint64> UploadBatchGrid::currentId() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return std::nullopt;
    return index.data(Model::IdRole).toULongLong();
}

void UploadBatchGrid::focusPicture(quint64 id)
{
    // The session's row is used as the model's, which holds because sync keeps the same order. For
    // an unknown id neither the selection nor the focus changes.
    const qsizetype row = m_session.indexOf(id);
    if (row < 0)
        return;
    setCurrentIndex(m_model->index(int(row), 0));
    setFocus(Qt::OtherFocusReason);
}

QToolButton *UploadBatchGrid::editButton() const
{
    return m_buttons->edit;
}

QToolButton *UploadBatchGrid::resetButton() const
{
    return m_buttons->reset;
}

QToolButton *UploadBatchGrid::removeButton() const
{
    return m_buttons->remove;
}

bool UploadBatchGrid::holdsFocus() const
{
    // The grid itself loses the focus when Tab moves to one of the card's buttons, so those are
    // asked as well.
    return hasFocus() || m_buttons->isAncestorOf(QApplication::focusWidget());
}

void UploadBatchGrid::actOnCurrent(Action action)
{
    // Does nothing without a current picture. It does not check for edits, so a reset asked for by
    // key reaches the callback for an unedited picture too.
    if (const std::optional<quint64> id = currentId())
        m_act(*id, action);
}

void UploadBatchGrid::followCurrentCard()
{
    if (!m_buttons)
        return; // still being built
    const QModelIndex index = currentIndex();
    // The row is checked against the session because this can run while the model and the session
    // differ in length.
    if (!index.isValid() || index.row() >= m_session.count()) {
        m_buttons->hide();
        return;
    }
    const ImageUploadSession::Entry &entry = m_session.entries().at(index.row());
    const QRect cell = visualRect(index);
    // A current card scrolled out of view keeps its place and names, but its buttons are hidden.
    m_buttons->place(cell, fileNameOf(entry.item), entry.item.options().hasChanges(),
                     viewport()->rect().intersects(cell));
}

void UploadBatchGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys with a modifier go to the list view. A handled key returns without reaching it, so R
    // does not start the view's search by typing.
    if (currentIndex().isValid() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            actOnCurrent(Action::Edit);
            return;
        case Qt::Key_R:
            actOnCurrent(Action::Reset);
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            actOnCurrent(Action::Remove);
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void UploadBatchGrid::scrollContentsBy(int dx, int dy)
{
    // The base class moves the contents first; only then does visualRect give the card's new
    // place.
    QListView::scrollContentsBy(dx, dy);
    followCurrentCard();
}

void UploadBatchGrid::updateGeometries()
{
    QListView::updateGeometries();
    // Qt also calls this when the layout or the scroll bars change, which can alter the viewport's
    // width without a resize of the grid.
    refit();
    followCurrentCard();
}

void UploadBatchGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    refit();
    followCurrentCard();
}

void UploadBatchGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    followCurrentCard();
}

} // namespace quillora
