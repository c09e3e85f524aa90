#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>
#include <vector>

namespace quillora {

/// Entries that listeners hear of on a later turn of the event loop, never inside the call that
/// made them, in the order they were made. A burst of entries (a WiFi scan, a page of requests)
/// costs one posted event, not one each.
template <typename Entry> class Announcements
{
public:
    /// Queues `entry`; `announce(entry)` runs for it in `context`'s thread, after the calls under
    /// way return. `context` must outlive this object.
    template <typename Announce> void add(QObject *context, const Entry &entry, Announce announce)
    {
        // Entries already waiting have their announcement posted.
        const bool posted = !m_pending.empty();
        m_pending.push_back(entry);
        if (posted)
            return;
        QMetaObject::invokeMethod(
            context,
            [this, announce = std::move(announce)] {
                // Taken before announcing: entries made meanwhile wait for the next turn.
                const std::vector<Entry> pending = std::exchange(m_pending, {});
                for (const Entry &each : pending)
                    announce(each);
            },
            Qt::QueuedConnection);
    }

private:
    std::vector<Entry> m_pending;
};

} // namespace quillora
