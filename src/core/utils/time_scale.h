#pragma once

#include <chrono>

namespace quillora {

/// The one knob tests turn to shorten the application's long timers (reconnection delays, scan
/// countdowns, request limits). Product code never changes it; every long duration is written as
/// its real constant and passed through scaled() where it is used.
class TimeScale
{
public:
    /// 1.0 in the application; a test may set e.g. 0.01 before it starts the code under test.
    static void setForTesting(double factor);

    /// `duration` multiplied by the factor, at least 1 ms when `duration` was positive.
    static std::chrono::milliseconds scaled(std::chrono::milliseconds duration);
};

} // namespace quillora
