#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

class QAbstractButton;
class QShortcut;
class QWidget;

namespace quillora::shortcuts {

/// The application's keys. Each is bound to the screen or section that shows its control, so
/// the same key on two screens never collides and works only where its control is on show.
inline QKeySequence open()
{
    return QKeySequence(QKeySequence::Open);
}
inline QKeySequence save()
{
    return QKeySequence(QKeySequence::Save);
}
inline QKeySequence refresh()
{
    return QKeySequence(Qt::Key_F5);
}
inline QKeySequence paste()
{
    return QKeySequence(QKeySequence::Paste);
}
inline QKeySequence back()
{
    return QKeySequence(Qt::ALT | Qt::Key_Left);
}
inline QKeySequence quit()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}
inline QKeySequence undo()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Z);
}
inline QKeySequence redo()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
}

/// "Refresh (F5)": a tooltip that names its key, in the platform's spelling.
QString tip(const QString &text, const QKeySequence &keys);

/// `keys` run `action` while the keyboard focus is inside `scope`.
QShortcut *bind(QWidget *scope, const QKeySequence &keys, std::function<void()> action);

/// `keys` press `button` while the keyboard focus is inside `scope`, when the button is on show
/// and enabled (a key does nothing that a click could not do).
QShortcut *press(QWidget *scope, const QKeySequence &keys, QAbstractButton *button);

} // namespace quillora::shortcuts
