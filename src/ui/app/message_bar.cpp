#include "message_bar.h"

#include "theme/app_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The bar is an alert to assistive technology, named by the message it shows: screen readers
/// speak an alert as it comes into view (on Linux the bridge carries its "showing" change, and
/// alerts are what a screen reader reads out of one).
class MessageBarAccessible final : public QAccessibleWidget
{
public:
    explicit MessageBarAccessible(QWidget *bar)
        : QAccessibleWidget(bar, QAccessible::AlertMessage)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<MessageBar *>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
    // The text is the bar's name: its label is not read a second time.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *messageBarFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("quillora::MessageBar") && object && object->isWidgetType())
        return new MessageBarAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

MessageBar::MessageBar(QWidget *window)
    : QFrame(window)
    , m_label(new QLabel(this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(messageBarFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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
    if (m_history.size() > historyLimit)
        m_history.removeFirst();
    applyLook();
    place();
    show();
    raise();
    m_timer.start(duration);
    // Screen readers announce the message as it appears, also when it replaces one on show
    // (the bar stays visible then, so no show of its own would tell them).
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(this, text);
    announcement.setPoliteness(tone == Tone::Default
                                   ? QAccessible::AnnouncementPoliteness::Polite
                                   : QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&announcement);
#endif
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
