/*
 * Wraps a widget in a frameless, see-through QScrollArea, which takes ownership of it.
 */
#include "scroll_column.h"

#include <QScrollArea>

namespace quillora {

QScrollArea *makeScrollColumn(QWidget *content, QWidget *parent, ScrollBars bars)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (bars == ScrollBars::Hidden)
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns on the content's autoFillBackground; this attribute keeps that background
    // from being painted over what lies behind.
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    return scroll;
}

} // namespace quillora
