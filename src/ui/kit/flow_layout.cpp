/*
 * Measuring and placing share one routine, arrange(): heightForWidth() runs it without touching
 * the items and setGeometry() runs it to move them, so the height promised for a width matches the
 * lines laid out at it. The layout owns the items added to it.
 */
#include "flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace quillora {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // The null past the end also stops the destructor's loop.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    // Room for the largest single item is enough, as the others can wrap below it.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    QList<std::pair<QLayoutItem *, QRect>> line;
    // With an area 100 wide from 0 and a line ending at 80, the shift is (100 - 80) / 2 = 10. An
    // overlong line gives a negative slack, held at 0.
    const auto place = [&] {
        // The line's slack goes to both sides when centred.
        const int shift =
            m_centered && !line.isEmpty()
                ? std::max(0, (area.right() + 1 - (line.last().second.right() + 1)) / 2)
                : 0;
        if (apply)
            for (const auto &[item, geometry] : std::as_const(line))
                item->setGeometry(geometry.translated(shift, 0));
        line.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A line's first item is exempt, so one wider than the area does not leave an empty line
        // above it. At width 100 and spacing 8, items 40 wide start at 0 and 48; the third would
        // end at 136 and wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            place();
            x = area.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + m_hSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // No further item wraps the last line, so it is placed here.
    place();
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace quillora
