/*
 * Works out a Tab order from where controls sit on screen and moves the keyboard focus along it.
 * Each visible section is sorted on its own and the results are joined in the order the caller
 * lists them. Nothing is cached, so every move reflects the current layout.
 */
#include "reading_order.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace quillora {

namespace {

bool takesTab(const QWidget *w, const QWidget *section)
{
    // A widget with a focus proxy is left out because setFocus() on it would land on the proxy.
    if (!w->isVisibleTo(section) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
        w->focusProxy())
        return false;
    // A radio group is one stop, at its chosen member.
    if (const auto *button = qobject_cast<const QAbstractButton *>(w);
        button && button->isCheckable() && button->autoExclusive() && !button->isChecked())
        return false;
    return true;
}

/// The section's controls from top to bottom, a row (controls whose heights overlap) at a time,
/// each row from left to right.
QList<QWidget *> sectionOrder(QWidget *section)
{
    struct Placed
    {
        QWidget *widget;
        QRect box;
        int row = 0;
    };
    QList<Placed> placed;
    if (takesTab(section, section))
        placed.append({section, QRect(QPoint(0, 0), section->size())});
    for (QWidget *w : section->findChildren<QWidget *>()) {
        if (takesTab(w, section))
            placed.append({w, QRect(w->mapTo(section, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.box.top() < b.box.top(); });
    int row = -1;
    int rowBottom = -1;
    for (Placed &p : placed) {
        // Overlap is tested against the lowest bottom in the row so far, not the first control's.
        // With tops 0, 20 and 50, each 30 high, the second joins the first (20 is not past 29) and
        // extends the row to 49; the third starts a new row.
        if (row < 0 || p.box.top() > rowBottom) {
            ++row;
            rowBottom = p.box.bottom();
        } else {
            rowBottom = std::max(rowBottom, p.box.bottom());
        }
        p.row = row;
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.row != b.row ? a.row < b.row : a.box.left() < b.box.left();
    });
    QList<QWidget *> order;
    order.reserve(placed.size());
    for (const Placed &p : std::as_const(placed))
        order.append(p.widget);
    return order;
}

} // namespace

QList<QWidget *> readingOrder(const QList<QWidget *> &sections)
{
    QList<QWidget *> order;
    for (QWidget *section : sections)
        if (section && section->isVisible())
            order += sectionOrder(section);
    return order;
}

bool focusInReadingOrder(const QList<QWidget *> &sections, bool next)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    const QList<QWidget *> order = readingOrder(sections);
    if (order.isEmpty())
        return false;
    // The focus may be inside a control (a view's editor): the control counts.
    qsizetype at = -1;
    // Climbs from the focused widget to its nearest ancestor in the order; if there is none, the
    // focus lies outside these sections and false leaves the move to the caller.
    for (QWidget *w = focus; w && at < 0; w = w->parentWidget())
        at = order.indexOf(w);
    if (at < 0)
        return false;
    const qsizetype count = order.size();
    // Adding count - 1 steps back without a negative index: with three controls, going back from 0
    // gives (0 + 2) % 3 = 2, the last one.
    QWidget *target = order.at((at + (next ? 1 : count - 1)) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace quillora
