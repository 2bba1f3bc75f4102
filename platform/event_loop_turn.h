#pragma once

#include "services/services.h"

#include <QtGlobal>

#include <chrono>

namespace velorn {

// The event-loop turn of the line loop: processes pending events, but at most once
// every few milliseconds, since a turn with nothing to do costs as much as a short line.
class QtEventLoopTurn : public EventLoopTurn {
public:
    static constexpr qint64 MinimumGapMs = 5;
    QtEventLoopTurn();
    void turn() override;
    // The longest gap between two turns so far, in nanoseconds (for the benchmarks).
    qint64 longestGapNs() const { return longestGapNs_; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastTurn_;
    qint64 longestGapNs_ = 0;
};

} // namespace velorn
