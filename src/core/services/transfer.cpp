/*
 * Keeps an upload's latest progress and a one-way cancel flag, announcing both by signal.
 */
#include "transfer.h"

#include <algorithm>

namespace quillora {

double Transfer::Progress::ratio() const
{
    if (total < 1)
        return 0.0;
    return std::clamp(double(sent) / double(total), 0.0, 1.0);
}

void Transfer::cancel()
{
    if (m_cancelled)
        return;
    // Set before the signal, so slots already see isCancelled() true.
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

void Transfer::report(const Progress &progress)
{
    m_progress = progress;
    Q_EMIT progressed();
}

} // namespace quillora
