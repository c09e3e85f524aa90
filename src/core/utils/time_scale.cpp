/*
 * Stretches or shortens durations by one process-wide factor.
 */
#include "time_scale.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {
double g_factor = 1.0;
}

void TimeScale::setForTesting(double factor)
{
    // Zero, negative or NaN factors fall back to 1.0.
    g_factor = factor > 0.0 ? factor : 1.0;
}

std::chrono::milliseconds TimeScale::scaled(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0 || g_factor == 1.0)
        return duration;
    const auto ms = static_cast<long long>(std::llround(double(duration.count()) * g_factor));
    // Rounding may reach zero: 20 ms at 0.01 gives 0, raised to 1.
    return std::chrono::milliseconds(std::max(1LL, ms));
}

} // namespace quillora
