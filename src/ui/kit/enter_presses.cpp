#include "enter_presses.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace quillora::keyboard {

namespace {

class EnterPresses final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() ||
            !button->isVisible())
            return false;
        // A push button made for Enter presses itself; its own handling stays.
        if (auto *push = qobject_cast<QPushButton *>(button);
            push && (push->autoDefault() || push->isDefault()))
            return false;
        // A row of the application's own handles Enter itself (and its subclasses more).
        if (button->inherits("quillora::RowButton"))
            return false;
        button->click();
        return true;
    }
};

} // namespace

void installEnterPresses()
{
    static EnterPresses *installed = nullptr;
    if (installed)
        return;
    installed = new EnterPresses(qApp);
    qApp->installEventFilter(installed);
}

} // namespace quillora::keyboard
