/*
 * Builds a flat tool button whose icon and style sheet are set together in one theme callback, so
 * both are taken from the same palette.
 */
#include "icon_tool_button.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace quillora {

QToolButton *makeIconToolButton(char16_t glyph, const QString &name, const QString &objectName,
                                QWidget *parent, const QColor &color)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    // The colour is captured by value and its validity tested on each run, so a button without a
    // colour of its own picks up the palette current at that moment.
    AppTheme::follow(button, [button, glyph, color] {
        const ThemeColors &c = AppTheme::current().colors();
        button->setIcon(
            materialIcon(glyph, color.isValid() ? color : c.textSecondary, c.textTertiary, 22));
        // The 22 px icon with 8 px padding on both sides makes 38 px, and a radius of 19 turns
        // that into a circle.
        button->setStyleSheet(
            u"QToolButton { border: none; padding: 8px; border-radius: 19px; }"
            u"QToolButton::menu-indicator { image: none; width: 0; }"
            u"QToolButton:hover { background: rgba(128,128,128,40); }"
            u"QToolButton:focus { background: rgba(128,128,128,40); border: 2px solid %1; }"_s.arg(
                c.primary.name()));
    });
    return button;
}

} // namespace quillora
