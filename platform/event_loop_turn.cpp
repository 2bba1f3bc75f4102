#include "platform/event_loop_turn.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <utility>

namespace velorn {

namespace {

// A resolution that makes the coarse clock never decide: the fine clock does.
constexpr std::int64_t UntrustedMs = 1'000'000'000;

// Most lines need only to learn that the last turn was under the gap ago. The coarse
// clock tells that for a few nanoseconds, several times less than the fine one; where
// there is none, every line asks the fine clock.
#ifdef CLOCK_MONOTONIC_COARSE
std::int64_t coarseNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::int64_t coarseResolutionMs() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0)
        return UntrustedMs;
    return static_cast<std::int64_t>(resolution.tv_sec) * 1000 +
           (resolution.tv_nsec + 999'999) / 1'000'000;
}
#else
std::int64_t coarseNowMs() {
    return 0;
}

std::int64_t coarseResolutionMs() {
    return UntrustedMs;
}
#endif

} // namespace

QtEventLoopTurn::QtEventLoopTurn(std::chrono::milliseconds minimumGap, Clock clock)
    : minimumGapMs_(minimumGap.count())
    , clock_(std::move(clock))
    , coarseResolutionMs_(coarseResolutionMs())
    , lastTurnCoarseMs_(coarseNowMs()) {
    restart();
}

qint64 QtEventLoopTurn::sinceLastTurnNs() const {
    if (clock_)
        return (clock_() - lastTurn_).count();
    return sinceLastTurn_.nsecsElapsed();
}

void QtEventLoopTurn::restart() {
    if (clock_)
        lastTurn_ = clock_();
    else
        sinceLastTurn_.start();
    lastTurnCoarseMs_ = coarseNowMs();
}

void QtEventLoopTurn::turn() {
    // The coarse clock lags by less than its resolution: while it shows less than the
    // gap minus that, the gap has surely not passed. Otherwise the fine clock decides.
    // A clock of the caller's own decides alone.
    if (!clock_ && coarseNowMs() - lastTurnCoarseMs_ + coarseResolutionMs_ <= minimumGapMs_)
        return;
    const qint64 gapNs = sinceLastTurnNs();
    if (gapNs < minimumGapMs_ * 1'000'000)
        return;
    longestGapNs_ = std::max(longestGapNs_, gapNs);
    QCoreApplication::processEvents();
    restart();
}

} // namespace velorn
