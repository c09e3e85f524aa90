#include "ble_write_watch.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace quillora {

void BleWriteWatch::add(std::shared_ptr<BleWriteCheck> check, Failure failure)
{
    if (!check)
        return;
    BleWriteCheck *raw = check.get();
    m_watched.append(Watched{std::move(check), std::move(failure)});
    if (raw->isSettled()) {
        onSettled(raw);
        return;
    }
    connect(raw, &BleWriteCheck::settled, this, [this, raw] { onSettled(raw); });
}

void BleWriteWatch::onSettled(BleWriteCheck *check)
{
    if (check->isRefused() && !m_failure) {
        const auto watched =
            std::find_if(m_watched.cbegin(), m_watched.cend(),
                         [check](const Watched &w) { return w.check.get() == check; });
        if (watched != m_watched.cend() && watched->failure)
            m_failure = watched->failure(check->refusal());
        if (!m_failure)
            m_failure = std::make_exception_ptr(BleError(check->refusal()));
    }
    if (m_failure || isSettled())
        wake();
}

void BleWriteWatch::wake()
{
    if (!m_waiter || m_wakePosted)
        return;
    m_wakePosted = true;
    // Dropped with this watch if it goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

bool BleWriteWatch::isSettled() const
{
    return std::all_of(m_watched.cbegin(), m_watched.cend(),
                       [](const Watched &w) { return w.check->isSettled(); });
}

void BleWriteWatch::throwIfRefused() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

QCoro::Task<> BleWriteWatch::pause(std::chrono::milliseconds duration)
{
    throwIfRefused();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] { wake(); });
    timer.start(duration);
    // Woken by the end of the pause or by a refusal; a write that merely went through wakes it
    // too when it was the last one open, and the pause then goes on.
    while (timer.isActive() && !m_failure) {
        Sleep sleep{this}; // a named local: no braced temporary inside a co_await (g++ 12)
        co_await sleep;
    }
    throwIfRefused();
}

QCoro::Task<> BleWriteWatch::settle()
{
    while (!m_failure && !isSettled()) {
        Sleep sleep{this};
        co_await sleep;
    }
    throwIfRefused();
}

} // namespace quillora
