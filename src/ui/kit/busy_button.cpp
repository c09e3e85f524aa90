#include "busy_button.h"

#include "kit/progress_ring.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QEvent>

#include <algorithm>

namespace quillora {

namespace {
constexpr int iconSide = 20;
constexpr int spinnerSize = 18;
constexpr int spinnerGap = 10; ///< between the spinner and the label
} // namespace

BusyButton::BusyButton(char16_t glyph, int height, QWidget *parent)
    : QPushButton(parent)
    , m_ring(new ProgressRing(spinnerSize, this))
    , m_glyph(glyph)
{
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(true); // Enter presses it, as Space does
    setFixedHeight(height);
    setIconSize(QSize(iconSide, iconSide));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ring->setStrokeWidth(2);
    m_ring->hide();
    AppTheme::follow(this, [this] { restyle(); });
}

void BusyButton::setBusy(bool busy, const QString &text)
{
    m_busy = busy;
    setText(text);
    m_ring->setVisible(busy);
    restyle();
    place();
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    place();
}

void BusyButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

void BusyButton::restyle()
{
    const ThemeColors &c = AppTheme::current().colors();
    // Dimmed with the label while disabled; no icon beside the spinner.
    setIcon(m_busy ? QIcon()
                   : materialIcon(m_glyph, isEnabled() ? c.onPrimary : c.textTertiary, iconSide));
    m_ring->setColor(c.textTertiary);
}

void BusyButton::place()
{
    // Where the icon would be: left of the centred label.
    const int label = fontMetrics().horizontalAdvance(text());
    const int x = (width() - label) / 2 - m_ring->width() - spinnerGap;
    m_ring->move(std::max(8, x), (height() - m_ring->height()) / 2);
}

} // namespace quillora
