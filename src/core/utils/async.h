#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

namespace quillora {

namespace detail {
void logDetachedFailure(const QString &what, std::exception_ptr error);

template <typename T> QCoro::Task<> guardDetached(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logDetachedFailure(what, std::current_exception());
    }
}
} // namespace detail

/// Runs `task` without waiting for it (the "without waiting" of the application's sequences).
/// Whatever it throws is logged to the debug output and dropped, never lost silently. A task
/// whose owner can be destroyed must check for that itself after each wait.
template <typename T> void startDetached(QCoro::Task<T> task, const QString &what)
{
    // The guard runs eagerly up to its first wait; its frame frees itself when it ends.
    detail::guardDetached(std::move(task), what);
}

} // namespace quillora
