#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <optional>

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

/// Runs `work` on the global thread pool and hands back its result, or rethrows its error
/// here (a QFuture would only carry QException errors across).
template <typename T, typename Work> QCoro::Task<T> runInPool(Work work)
{
    // Temporaries are never created inside a co_await expression here: g++ 12 destroys such
    // temporaries twice. The future is made in a statement of its own.
    struct Outcome
    {
        std::optional<T> value{};
        std::exception_ptr error{};
    };
    QFuture<Outcome> future = QtConcurrent::run([work]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

/// Waits for one emission of `signal` by `sender`, resuming the waiting coroutine inside the
/// emission itself. Unlike qCoro(sender, signal), which resumes through a queued call, it still
/// resumes when the sender is destroyed right after emitting (or without emitting):
/// `co_await signalOnce(…)` is true when the signal came, false when the sender went away first.
template <typename Sender, typename Signal> class SignalOnce
{
public:
    SignalOnce(Sender *sender, Signal signal)
        : m_sender(sender)
        , m_signal(signal)
    {}
    // Copied into the coroutine frame before it waits, so a copy carries no connection.
    SignalOnce(const SignalOnce &other)
        : m_sender(other.m_sender)
        , m_signal(other.m_signal)
    {}
    SignalOnce &operator=(const SignalOnce &) = delete;
    ~SignalOnce() { disconnectAll(); }

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        m_fired = QObject::connect(
            m_sender.data(), m_signal, m_sender.data(), [this](auto &&...) { finish(true); },
            Qt::DirectConnection);
        m_gone = QObject::connect(
            m_sender.data(), &QObject::destroyed, m_sender.data(), [this] { finish(false); },
            Qt::DirectConnection);
    }

    bool await_resume() const noexcept { return m_result; }

private:
    void finish(bool fired)
    {
        disconnectAll();
        m_result = fired;
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    void disconnectAll()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_gone);
    }

    QPointer<Sender> m_sender;
    Signal m_signal;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_gone;
    std::coroutine_handle<> m_waiter;
    bool m_result = false;
};

template <typename Sender, typename Signal>
SignalOnce<Sender, Signal> signalOnce(Sender *sender, Signal signal)
{
    return SignalOnce<Sender, Signal>(sender, signal);
}

} // namespace quillora
