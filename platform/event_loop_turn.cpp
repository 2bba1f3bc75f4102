#include "platform/event_loop_turn.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>

namespace velorn {

namespace {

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
        return QtEventLoopTurn::MinimumGapMs; // never trusted: the fine clock decides
    return static_cast<std::int64_t>(resolution.tv_sec) * 1000 +
           (resolution.tv_nsec + 999'999) / 1'000'000;
}
#else
std::int64_t coarseNowMs() {
    return 0;
}

std::int64_t coarseResolutionMs() {
    return QtEventLoopTurn::MinimumGapMs;
}
#endif

} // namespace

QtEventLoopTurn::QtEventLoopTurn()
    : coarseResolutionMs_(coarseResolutionMs())
    , lastTurnCoarseMs_(coarseNowMs()) {
    sinceLastTurn_.start();
}

void QtEventLoopTurn::turn() {
    // The coarse clock lags by less than its resolution: while it shows less than the
    // gap minus that, the gap has surely not passed. Otherwise the fine clock decides.
    if (coarseNowMs() - lastTurnCoarseMs_ + coarseResolutionMs_ <= MinimumGapMs)
        return;
    if (sinceLastTurn_.elapsed() < MinimumGapMs)
        return;
    longestGapNs_ = std::max(longestGapNs_, sinceLastTurn_.nsecsElapsed());
    QCoreApplication::processEvents();
    sinceLastTurn_.restart();
    lastTurnCoarseMs_ = coarseNowMs();
}

} // namespace velorn
