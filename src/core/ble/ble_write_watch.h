#pragma once

#include "ble/ble_central.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace quillora {

/// The writes without response of one sequence (a bring-up, a wake, a reconnection) whose
/// refusal may still come. The sequence goes on at its own pace, and the platform's time to
/// refuse runs alongside its own waits instead of adding to them: a refusal fails the sequence
/// at its next wait. Its pauses (pause()) end early with the refusal's error, and its end
/// (settle()) waits only for the checks still open.
class BleWriteWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BleWriteWatch)

public:
    /// Turns the platform's reason for a refusal into the error the write's operation raises.
    using Failure = std::function<std::exception_ptr(const QString &reason)>;

    BleWriteWatch() = default;
    ~BleWriteWatch() override = default;

    /// Watches `check`; its refusal becomes `failure(reason)`.
    void add(std::shared_ptr<BleWriteCheck> check, Failure failure);

    /// Waits `duration`; throws, as soon as one comes, the error of a refusal (also of one that
    /// came before the pause).
    QCoro::Task<> pause(std::chrono::milliseconds duration);
    /// Waits until every watched write has its verdict; throws the error of the first refusal.
    QCoro::Task<> settle();
    /// Throws the error of the first refusal seen so far.
    void throwIfRefused() const;
    /// No watched write is still waiting for its verdict.
    bool isSettled() const;

private:
    struct Watched
    {
        std::shared_ptr<BleWriteCheck> check{};
        Failure failure{};
    };
    /// Suspends the waiting coroutine until wake() resumes it.
    struct Sleep
    {
        BleWriteWatch *watch;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { watch->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    void onSettled(BleWriteCheck *check);
    /// Resumes the waiting coroutine once, from the event loop: never inside the emission that
    /// woke it (the coroutine may end and take this watch with it), and never twice.
    void wake();

    QList<Watched> m_watched;
    std::exception_ptr m_failure;
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
};

} // namespace quillora
