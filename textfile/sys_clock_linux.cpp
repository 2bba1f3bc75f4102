// The coarse monotonic clock on Linux (CLOCK_MONOTONIC_COARSE).
#include "textfile/sys_file.h"

#include <chrono>
#include <ctime>

namespace velorn::sysfile {

// Turns the kernel's timespec answers into nanosecond counts, keeping no state; the fallback
// reading shares the coarse clock's time base on Linux, so the two stay comparable.
std::chrono::nanoseconds coarseClock() {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        return std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds coarseClockGrain() {
    timespec grain{};
    if (::clock_getres(CLOCK_MONOTONIC_COARSE, &grain) != 0)
        return std::chrono::nanoseconds(0);
    // A 4 ms tick arrives as 0 s and 4,000,000 ns, giving 4,000,000.
    return std::chrono::seconds(grain.tv_sec) + std::chrono::nanoseconds(grain.tv_nsec);
}

} // namespace velorn::sysfile
