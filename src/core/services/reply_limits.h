#pragma once

#include "utils/errors.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

namespace quillora {

/// Time limits for one QNetworkReply, told apart by phase: connecting (until the request went
/// out), sending (until the whole body went out) and receiving (no byte of the answer for that
/// long), and a deadline for the whole exchange, which a frame that drips its answer cannot
/// stretch. QNetworkRequest's transfer timeout ends a reply exactly as a cancel does, so this
/// keeps its own record of which limit ran out. Limits are nominal; they run through TimeScale.
class ReplyLimits final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplyLimits)

public:
    struct Limits
    {
        std::chrono::milliseconds connect{0}; ///< 0: no limit
        std::chrono::milliseconds send{0};
        std::chrono::milliseconds receive{0};
        std::chrono::milliseconds deadline{0};
    };

    /// Starts watching `reply` at once; the object lives as the reply's child.
    ReplyLimits(QNetworkReply *reply, Limits limits);

    /// Which limit ended the reply, None when none did.
    RequestError::TimeoutPhase expired() const { return m_expired; }
    /// The nominal limit that ran out, in milliseconds.
    int expiredLimitMs() const;

private:
    void startPhase(RequestError::TimeoutPhase phase);
    std::chrono::milliseconds limitOf(RequestError::TimeoutPhase phase) const;
    void requestWentOut();
    void dataArrived();
    void expire();

    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    QTimer m_timer;
    QTimer m_deadline;
    RequestError::TimeoutPhase m_phase = RequestError::TimeoutPhase::None;
    RequestError::TimeoutPhase m_expired = RequestError::TimeoutPhase::None;
    bool m_sent = false;
};

} // namespace quillora
