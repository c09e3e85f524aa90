/*
 * Draws a turning arc from a step counter that a timer advances about every 16 ms, each step
 * asking for a repaint. Showing the widget starts the timer and hiding it stops it, so a hidden
 * ring does no work and resumes at the step it had reached.
 */
#include "progress_ring.h"

#include "theme/app_theme.h"

#include <QPainter>

#include <cmath>

namespace quillora {

ProgressRing::ProgressRing(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 3600;
        update();
    });
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : AppTheme::current().colors().primary;
    QPen pen(color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the pen's width falls outside the arc's path, so without this inset the widget's edge
    // would clip the stroke.
    const qreal inset = m_stroke / 2 + 1;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows and shrinks while the whole ring turns, as the platform spinners do.
    const double t = m_step / 60.0; // seconds at 60 steps a second
    const double sweep = 40 + 230 * (0.5 + 0.5 * std::sin(t * 3.0));
    const double start = std::fmod(t * 360.0, 360.0);
    // drawArc takes sixteenths of a degree, and negative angles run clockwise.
    painter.drawArc(box, int(-start * 16), int(-sweep * 16));
}

} // namespace quillora
