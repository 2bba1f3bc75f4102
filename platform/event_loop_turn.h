#pragma once

#include "services/services.h"

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace velorn {

// The event-loop turn of the line loop: processes pending events, but at most once
// every few milliseconds, since a turn with nothing to do costs as much as a short line.
class QtEventLoopTurn : public EventLoopTurn {
public:
    static constexpr qint64 MinimumGapMs = 5;
    // A monotonic time since any fixed point. Tests give their own, to set the time.
    using Clock = std::function<std::chrono::nanoseconds()>;

    // Turns when at least `minimumGap` has passed since the last turn that ran (or since
    // it was made), measured by `clock`. Without one, by std::chrono::steady_clock, read
    // only when the system's coarse clock has moved on since the last read: a turn then
    // runs never before the gap, and at most the coarse clock's grain after it.
    explicit QtEventLoopTurn(
        std::chrono::milliseconds minimumGap = std::chrono::milliseconds(MinimumGapMs),
        Clock clock = {});
    void turn() override;
    // Tests set a gap of zero, so that every call turns however fast the caller runs.
    void setMinimumGap(std::chrono::milliseconds minimumGap) { minimumGap_ = minimumGap; }
    // The job that turns this loop stops after its line (the program is ended from outside).
    void callOffJob() { calledOff_ = true; }
    bool jobCalledOff() const override { return calledOff_; }
    // The longest gap between two turns so far, in nanoseconds (for the benchmarks).
    qint64 longestGapNs() const { return longestGapNs_; }

private:
    std::chrono::nanoseconds now() const;

    std::chrono::nanoseconds minimumGap_;
    const Clock clock_;
    std::chrono::nanoseconds lastTurn_;
    // The coarse clock when the fine one was last read.
    std::chrono::nanoseconds lastCoarse_{};
    qint64 longestGapNs_ = 0;
    bool calledOff_ = false;
};

} // namespace velorn
