/*
 * Ties key sequences to a widget and its children, running either an action or a button's click.
 * press() is built on bind(), so both have the same focus rule, and the scope owns the shortcut.
 */
#include "shortcuts.h"

#include <QAbstractButton>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillora::shortcuts {

QString tip(const QString &text, const QKeySequence &keys)
{
    return u"%1 (%2)"_s.arg(text, keys.toString(QKeySequence::NativeText));
}

QShortcut *bind(QWidget *scope, const QKeySequence &keys, std::function<void()> action)
{
    auto *shortcut = new QShortcut(keys, scope);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, scope, std::move(action));
    return shortcut;
}

QShortcut *press(QWidget *scope, const QKeySequence &keys, QAbstractButton *button)
{
    // The shortcut may outlive the button; a QPointer turns null when the button is deleted.
    const QPointer<QAbstractButton> target(button);
    return bind(scope, keys, [target] {
        if (target && target->isVisible() && target->isEnabled())
            target->click();
    });
}

} // namespace quillora::shortcuts
