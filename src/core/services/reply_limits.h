#pragma once

#include "utils/errors.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

namespace quillora {

/// Time limits for one QNetworkReply. The send and receive limits are limits on silence: the
/// reply fails only when nothing has moved in either direction for that long (no byte of the
/// body taken by the frame, no byte of the answer). The send limit applies while the body is
/// still going out, the receive limit once the frame has taken all of it. The deadline bounds
/// the whole exchange, so that a frame that drips its answer cannot stretch it for ever.
/// QNetworkRequest's transfer timeout ends a reply exactly as a cancel does, so this keeps its
/// own record of which limit ran out. Limits are nominal; they run through TimeScale.
class ReplyLimits final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplyLimits)

public:
    struct Limits
    {
        std::chrono::milliseconds connect{0}; ///< 0: no limit of its own (the send limit runs)
        std::chrono::milliseconds send{0};    ///< 0: no limit; also for a request without body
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
    void bodyMoved(qint64 sent, qint64 total);
    void requestWentOut();
    void dataArrived();
    void moved();
    void expire();

    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    QTimer m_timer;
    QTimer m_deadline;
    RequestError::TimeoutPhase m_phase = RequestError::TimeoutPhase::None;
    RequestError::TimeoutPhase m_expired = RequestError::TimeoutPhase::None;
    qint64 m_bodyTaken = 0;
    bool m_sent = false;
};

} // namespace quillora
