#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace quillora::test {

/// Runs the event loop until `task` ends and returns its result, or rethrows what it threw.
/// (QCoro::waitFor hangs when the task throws; this does not.) Fails with an exception after
/// `timeoutMs`, so a stuck task cannot hang the test.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::exception_ptr error;
    bool done = false;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;

    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();

    const QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace quillora::test
