#pragma once

#include <QColor>
#include <QString>

class QToolButton;
class QWidget;

namespace quillora {

/// A round icon button of a title bar or card header: the glyph in `color` (the look's secondary
/// text colour when invalid), named in words for screen readers and shown as its tooltip, with
/// a hand cursor and a focus ring. Follows the look.
QToolButton *makeIconToolButton(char16_t glyph, const QString &name, const QString &objectName,
                                QWidget *parent, const QColor &color = QColor());

} // namespace quillora
