#include "message_bar.h"

#include "theme/app_theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace quillora {

MessageBar::MessageBar(QWidget *window)
    : QFrame(window)
    , m_label(new QLabel(this))
{
    setObjectName(u"messageBar"_s);
    m_label->setObjectName(u"messageBarText"_s);
    m_label->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
}

void MessageBar::showMessage(const QString &text, Tone tone, std::chrono::milliseconds duration)
{
    m_tone = tone;
    m_label->setText(text);
    m_history.append(text);
    applyLook();
    place();
    show();
    raise();
    m_timer.start(duration);
    // Screen readers announce the message as it appears.
    QAccessibleEvent alert(m_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString MessageBar::currentText() const
{
    return isHidden() ? QString() : m_label->text();
}

void MessageBar::applyLook()
{
    QColor background = AppTheme::current().messageBarBackground();
    if (m_tone == Tone::Red)
        background = red;
    else if (m_tone == Tone::Orange)
        background = orange;
    setStyleSheet(u"QFrame#messageBar { background: %1; border-radius: 8px; }"
                  u"QLabel#messageBarText { color: %2; font-size: 14px; }"_s.arg(background.name(),
                                                                                 textColor.name()));
}

void MessageBar::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const int margin = 16;
    const int width = qMin(window->width() - 2 * margin, 600);
    m_label->setFixedWidth(width - 32);
    adjustSize();
    resize(width, sizeHint().height());
    move((window->width() - width) / 2, window->height() - height() - margin);
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && !isHidden())
        raise();
    return QFrame::eventFilter(watched, event);
}

} // namespace quillora
