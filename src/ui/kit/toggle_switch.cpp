/*
 * Paints a pill-shaped track with a round thumb, taking the checked state from QAbstractButton and
 * the colours from the current theme at each paint. The thumb is larger and sits at the right when
 * on, smaller and at the left when off.
 */
#include "toggle_switch.h"

#include "theme/app_theme.h"

#include <QPainter>

namespace quillora {

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {52, 32};
}

QColor ToggleSwitch::thumbColor() const
{
    const AppTheme &theme = AppTheme::current();
    if (!isChecked())
        return theme.colors().textTertiary;
    return theme.isDark() ? QColor(Qt::black) : QColor(Qt::white);
}

QColor ToggleSwitch::trackColor() const
{
    const AppTheme &theme = AppTheme::current();
    if (!isChecked())
        return theme.colors().border;
    return theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything drawn below, so a disabled switch fades as a whole.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 52 by 32 the track is 50 by 30, from x 1 to 51: on, the thumb is 22 wide and centred at
    // 51 - 15 = 36; off, it is 16 wide and centred at 1 + 15 = 16.
    const qreal d = isChecked() ? track.height() - 8 : track.height() - 14;
    const qreal cx =
        isChecked() ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    painter.setBrush(thumbColor());
    painter.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppTheme::current().colors().primary, 1, Qt::DotLine));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

} // namespace quillora
