/*
 * Lets a long loop call turn() freely while pending events are processed only after the minimum
 * gap.
 */
#include "platform/event_loop_turn.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace velorn {

QtEventLoopTurn::QtEventLoopTurn(std::chrono::milliseconds minimumGap, Clock clock)
    : minimumGap_(minimumGap)
    , clock_(std::move(clock))
    , lastTurn_(now()) {}

std::chrono::nanoseconds QtEventLoopTurn::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now().time_since_epoch();
}

void QtEventLoopTurn::turn() {
    const std::chrono::nanoseconds sinceLastTurn = now() - lastTurn_;
    if (sinceLastTurn < minimumGap_)
        return;
    longestGapNs_ = std::max<qint64>(longestGapNs_, sinceLastTurn.count());
    QCoreApplication::processEvents();
    // Read again after the events, so the time they took does not count towards the next gap.
    lastTurn_ = now();
}

} // namespace velorn
