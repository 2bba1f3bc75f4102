#include "platform/event_loop_turn.h"

#include <QCoreApplication>

#include <algorithm>

namespace velorn {

QtEventLoopTurn::QtEventLoopTurn()
    : lastTurn_(Clock::now()) {}

void QtEventLoopTurn::turn() {
    const Clock::time_point now = Clock::now();
    const std::chrono::nanoseconds sinceLastTurn = now - lastTurn_;
    if (sinceLastTurn < std::chrono::milliseconds(MinimumGapMs))
        return;
    longestGapNs_ = std::max<qint64>(longestGapNs_, sinceLastTurn.count());
    QCoreApplication::processEvents();
    lastTurn_ = Clock::now();
}

} // namespace velorn
