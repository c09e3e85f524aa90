/*
 * Aborts a network reply that stays silent too long or exceeds its total time. One timer follows
 * the request through connecting, sending and receiving, moved on by the reply's own signals and
 * restarted as bytes move; a second timer, never restarted, holds the deadline. Both end in
 * expire(), which records the phase that ran out for expiredLimitMs(). The object is the reply's
 * child and is deleted with it.
 */
#include "reply_limits.h"

#include "utils/time_scale.h"

#include <QNetworkReply>

namespace quillora {

using Phase = RequestError::TimeoutPhase;

ReplyLimits::ReplyLimits(QNetworkReply *reply, Limits limits)
    : QObject(reply)
    , m_reply(reply)
    , m_limits(limits)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReplyLimits::expire);
    connect(reply, &QNetworkReply::requestSent, this, &ReplyLimits::requestWentOut);
    connect(reply, &QNetworkReply::uploadProgress, this, &ReplyLimits::bodyMoved);
    // Headers or body bytes of the answer mean the request is out, whatever was signalled.
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyLimits::dataArrived);
    connect(reply, &QNetworkReply::downloadProgress, this, &ReplyLimits::dataArrived);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyLimits::dataArrived);
    connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Replaces the running phase, so that expire() records the deadline as the limit that ran
        // out.
        m_phase = Phase::Deadline;
        expire();
    });
    connect(reply, &QNetworkReply::finished, &m_deadline, &QTimer::stop);
    if (m_limits.deadline.count() > 0)
        m_deadline.start(TimeScale::scaled(m_limits.deadline));

    // Counting starts in the first phase that has a limit. With connect at 0 and send set, the
    // time to connect counts as sending.
    if (m_limits.connect.count() > 0)
        startPhase(Phase::Connect);
    else if (m_limits.send.count() > 0)
        startPhase(Phase::Send);
    else
        startPhase(Phase::Receive);
}

std::chrono::milliseconds ReplyLimits::limitOf(Phase phase) const
{
    switch (phase) {
    case Phase::Connect:
        return m_limits.connect;
    case Phase::Send:
        return m_limits.send;
    case Phase::Receive:
        return m_limits.receive;
    case Phase::Deadline:
        return m_limits.deadline;
    case Phase::None:
        break;
    }
    return std::chrono::milliseconds{0};
}

int ReplyLimits::expiredLimitMs() const
{
    // The limit as configured, before TimeScale is applied; 0 when nothing has expired.
    return int(limitOf(m_expired).count());
}

void ReplyLimits::startPhase(Phase phase)
{
    m_phase = phase;
    const std::chrono::milliseconds limit = limitOf(phase);
    if (limit.count() > 0)
        m_timer.start(TimeScale::scaled(limit));
    else
        m_timer.stop();
}

void ReplyLimits::bodyMoved(qint64 sent, qint64 total)
{
    // An unknown total is reported as -1, and without the first test 0 >= -1 would pass for a
    // finished body.
    if (total > 0 && sent >= total) {
        requestWentOut();
        return;
    }
    // Only growth counts as movement; a repeated figure does not extend the limit.
    if (sent > m_bodyTaken) {
        m_bodyTaken = sent;
        if (m_phase == Phase::Connect)
            startPhase(Phase::Send);
        moved();
    }
}

void ReplyLimits::requestWentOut()
{
    // Several signals lead here, and only the first may start the receive phase.
    if (m_sent)
        return;
    m_sent = true;
    startPhase(Phase::Receive);
}

void ReplyLimits::dataArrived()
{
    if (!m_sent) {
        requestWentOut();
        return;
    }
    moved();
}

void ReplyLimits::moved()
{
    // Silence limits: every byte that moves, either way, starts the current one again.
    if ((m_phase == Phase::Send || m_phase == Phase::Receive) && m_timer.isActive())
        m_timer.start();
}

void ReplyLimits::expire()
{
    if (!m_reply || m_reply->isFinished())
        return;
    // Stored before abort(), which can emit finished at once, so handlers of that signal already
    // see which limit expired.
    m_expired = m_phase;
    m_reply->abort();
}

} // namespace quillora
