#include "platform/event_loop_turn.h"

#include "textfile/sys_file.h"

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
    // Called once per line, the fine clock's read alone would cost a fifth of the
    // cipher's time. The fine clock is asked again only once the coarse one has moved on
    // (each grain): the turn never runs before the gap, and at most a grain after it.
    if (!clock_ && minimumGap_.count() > 0) {
        const std::chrono::nanoseconds coarse = sysfile::coarseClock();
        if (coarse == lastCoarse_)
            return;
        lastCoarse_ = coarse;
    }
    const std::chrono::nanoseconds sinceLastTurn = now() - lastTurn_;
    if (sinceLastTurn < minimumGap_)
        return;
    longestGapNs_ = std::max<qint64>(longestGapNs_, sinceLastTurn.count());
    QCoreApplication::processEvents();
    lastTurn_ = now();
}

} // namespace velorn
