/*
 * Painting and the tooltip both take the cut text from shownText(), so the test for a cut agrees
 * with what is drawn at the current width.
 */
#include "elided_label.h"

#include <QHelpEvent>
#include <QToolTip>

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace quillora {

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets a layout squeeze the label below the width of its whole text; the ellipsis then
    // takes up the difference.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(u'…') * 2, QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool ElidedLabel::event(QEvent *event)
{
    // The whole text, for a pointer that rests on a cut one.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // Elision returns text that fits unchanged, so any difference means that something is cut.
        if (shownText() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), option.palette, isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace quillora
