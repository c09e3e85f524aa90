/*
 * Builds one list row as a single button: a horizontal layout holds a leading widget, a column
 * with the title and subtitle, and a trailing widget, over a surface the row paints itself.
 * Widgets are made transparent to the mouse as they join the row, so presses reach the button.
 * Keys arrive in keyPressEvent(), which asks neighbour() where to go; that looks only among the
 * direct children of the row's parent, so the rows of one list must share one parent widget.
 */
#include "row_button.h"

#include "theme/app_theme.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

RowButton::RowButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_row(new QHBoxLayout(this))
    , m_texts(new QVBoxLayout)
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the row when the pointer enters or leaves, which the hover tint in paintEvent()
    // relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setObjectName(u"rowTitle"_s);
    m_subtitle->setObjectName(u"rowSubtitle"_s);
    for (QLabel *label : {m_title, m_subtitle})
        label->setTextFormat(Qt::PlainText); // titles are often names from outside (SSIDs)
    m_subtitle->hide();
    m_row->setContentsMargins(8, 8, 8, 8);
    m_row->setSpacing(16);
    m_texts->setSpacing(2);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    m_row->addLayout(m_texts, 1);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

void RowButton::setLeading(QWidget *widget)
{
    widget->setParent(this);
    // Index 0 puts the widget ahead of the texts even when a trailing widget is already there; the
    // texts hold the only stretch, so they take the spare width.
    m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void RowButton::setTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void RowButton::setTitle(const QString &title)
{
    m_title->setText(title);
    // The button's own text is what assistive technology reads; the row draws its labels.
    setText(title);
}

QString RowButton::title() const
{
    return m_title->text();
}

void RowButton::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden label takes no room in the layout, so a row without a subtitle is shorter and its
    // size hint follows.
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
}

void RowButton::setPadding(const QMargins &padding)
{
    m_row->setContentsMargins(padding);
}

void RowButton::setSpacing(int spacing)
{
    m_row->setSpacing(spacing);
}

void RowButton::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void RowButton::setSurface(const QColor &fill, const QColor &outline, qreal outlineWidth)
{
    m_fill = fill;
    m_outline = outline;
    m_outlineWidth = outlineWidth;
    update();
}

QSize RowButton::sizeHint() const
{
    return m_row->sizeHint();
}

QSize RowButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

void RowButton::childEvent(QChildEvent *event)
{
    QAbstractButton::childEvent(event);
    // Whatever the row holds is part of the one button: a press anywhere lands on the row.
    if (event->added())
        if (auto *child = qobject_cast<QWidget *>(event->child()))
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_fill.isValid() || m_outline.isValid()) {
        painter.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
        painter.setPen(m_outline.isValid() ? QPen(m_outline, m_outlineWidth) : QPen(Qt::NoPen));
        // The pen is centred on the path, so the path moves in by half its width to keep the
        // stroke inside the box: a 2 px outline has its path 1.5 px from the widget's edge and
        // covers 0.5 to 2.5 px.
        const qreal inset = m_outline.isValid() ? m_outlineWidth / 2 : 0;
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    }
    if (!isEnabled())
        return;
    // Hover and press tint the row in the primary colour, as the look's other controls.
    const bool hovered = underMouse();
    // A press wins over hover, so a held row shows the stronger tint alone.
    if (isDown() || hovered) {
        QColor tint = AppTheme::current().colors().primary;
        tint.setAlphaF(isDown() ? 0.12f : 0.05f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, m_radius, m_radius);
    }
}

// Finds the row that `key` leads to, by position on screen rather than order of creation. Returns
// null past either end (there is no wrapping), for other keys, and when this row is itself hidden,
// disabled or unfocusable.
RowButton *RowButton::neighbour(int key) const
{
    QWidget *list = parentWidget();
    if (!list)
        return nullptr;
    QList<RowButton *> rows;
    for (RowButton *row : list->findChildren<RowButton *>(Qt::FindDirectChildrenOnly))
        // Not the Tab stop alone: in a radio group Qt leaves Tab to the member with the focus.
        if (row->isVisible() && row->isEnabled() && row->focusPolicy() != Qt::NoFocus)
            rows.append(row);
    // Stable, so rows at the same height keep their order as children.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RowButton *a, const RowButton *b) { return a->y() < b->y(); });
    const qsizetype at = rows.indexOf(const_cast<RowButton *>(this));
    if (rows.isEmpty() || at < 0)
        return nullptr;
    // With rows at y 0, 60 and 120, Down from the middle one (at = 1) gives index 2, and Down from
    // there gives null because 3 is not below the size.
    switch (key) {
    case Qt::Key_Up:
        return at > 0 ? rows.at(at - 1) : nullptr;
    case Qt::Key_Down:
        return at + 1 < rows.size() ? rows.at(at + 1) : nullptr;
    case Qt::Key_Home:
        return rows.first();
    case Qt::Key_End:
        return rows.last();
    default:
        return nullptr;
    }
}

void RowButton::keyPressEvent(QKeyEvent *event)
{
    // Keys of the numeric pad carry KeypadModifier, so they are let through; other modifiers leave
    // the key to the base class, as does Space, which QAbstractButton handles itself.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // In a radio group the arrows of both axes move the choice, as in any radio group.
            if (!isCheckable() || !autoExclusive())
                break;
            [[fallthrough]];
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End: {
            const int key = event->key() == Qt::Key_Left    ? int(Qt::Key_Up)
                            : event->key() == Qt::Key_Right ? int(Qt::Key_Down)
                                                            : event->key();
            // Home on the first row returns that row itself; the isChecked() test then avoids a
            // second click on a choice already made.
            if (RowButton *next = neighbour(key)) {
                next->setFocus(Qt::TabFocusReason);
                // A radio group chooses as it moves.
                if (next->isCheckable() && next->autoExclusive() && !next->isChecked())
                    next->click();
            }
            // Accepted even when there is no neighbour, so an arrow at the end of the list does
            // not travel on to a parent, such as a scroll area.
            event->accept();
            return;
        }
        default:
            break;
        }
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace quillora
