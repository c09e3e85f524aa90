#pragma once

class QScrollArea;
class QWidget;

namespace quillora {

/// How a scrolling column shows that it scrolls.
enum class ScrollBars { AsNeeded, Hidden };

/// A vertical scroll area around `content`: no frame, no sideways scrolling, the content as wide
/// as the area. The area itself never takes the keyboard focus: Tab goes to the controls inside
/// it, and the column scrolls to whichever of them has the focus.
QScrollArea *makeScrollColumn(QWidget *content, QWidget *parent,
                              ScrollBars bars = ScrollBars::AsNeeded);

} // namespace quillora
