#include "focus_ring.h"

#include "theme/app_theme.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace quillora {

FocusRing *FocusRing::install(QWidget *window)
{
    // It may be parked inside a scrolling column of the window.
    if (auto *existing = window->findChild<FocusRing *>())
        return existing;
    return new FocusRing(window);
}

FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(u"focusRing"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
    // Focus moving to a control arrives as its FocusIn (with the reason); focus leaving the
    // application only as this.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now)
            follow(nullptr, Qt::OtherFocusReason);
    });
    AppTheme::follow(this, [this] { update(); });
}

QWidget *FocusRing::target() const
{
    return isVisible() ? m_target.data() : nullptr;
}

bool FocusRing::wantsRing(const QWidget *widget)
{
    // Text fields draw a focused border of their own.
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QComboBox *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget))
        return false;
    return widget->focusPolicy() & Qt::TabFocus;
}

void FocusRing::follow(QWidget *focus, Qt::FocusReason reason)
{
    unwatch();
    m_target = nullptr;
    if (!focus || !m_window || focus->window() != m_window || !wantsRing(focus)) {
        hide();
        return;
    }
    const bool byKeyboard =
        m_keyboard || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    if (byKeyboard) {
        // Keep the control in view in every scrolling column around it, innermost first.
        for (QWidget *w = focus->parentWidget(); w && w != m_window; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w))
                area->ensureWidgetVisible(focus, 16, 16);
    }
    m_target = focus;
    for (QWidget *w = focus; w && w != m_window; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
    m_wanted = byKeyboard;
    place();
}

void FocusRing::unwatch()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
}

void FocusRing::place()
{
    if (!m_wanted || !m_target || !m_target->isVisible() || !m_window) {
        hide();
        return;
    }
    const QRect target(m_target->mapTo(m_window, QPoint(0, 0)), m_target->size());
    const QRect ring = target.adjusted(-offset, -offset, offset, offset);
    // Cut off where the scrolling columns around the control cut it off. A control wholly in
    // view keeps its whole ring, also where it touches the column's edge (the first row of a
    // list, a tab at the strip's end): the ring may stand out over the column's border.
    QRect visible = ring;
    for (QWidget *w = m_target->parentWidget(); w && w != m_window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
            area && area->viewport() == w) {
            const QRect viewport(w->mapTo(m_window, QPoint(0, 0)), w->size());
            visible &= viewport.contains(target)
                           ? viewport.adjusted(-offset - 2, -offset - 2, offset + 2, offset + 2)
                           : viewport;
        }
    }
    visible &= m_window->rect();
    if (visible.isEmpty()) {
        hide(); // scrolled out of sight
        return;
    }
    setGeometry(ring);
    if (visible == ring)
        clearMask();
    else
        setMask(QRegion(visible.translated(-ring.topLeft())));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_keyboard && watched->isWidgetType()) {
            m_keyboard = true;
            m_wanted = m_target != nullptr;
            place();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_keyboard) {
            m_keyboard = false;
            m_wanted = false;
            hide();
        }
        break;
    case QEvent::FocusIn:
        if (watched == QApplication::focusWidget())
            follow(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (m_wanted && m_watched.contains(qobject_cast<QWidget *>(watched)))
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const qreal radius = qMin(12.0 + offset, ring.height() / 2);
    painter.setPen(QPen(AppTheme::current().colors().textPrimary, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, radius, radius);
}

} // namespace quillora
