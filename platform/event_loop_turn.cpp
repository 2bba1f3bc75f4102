#include "event_loop_turn.h"

#include <QCoreApplication>

#include <algorithm>

QtEventLoopTurn::QtEventLoopTurn() {
    sinceLastTurn_.start();
}

void QtEventLoopTurn::turn() {
    // Only the elapsed time is read on most lines; the loop itself runs every few ms.
    if (sinceLastTurn_.elapsed() < MinimumGapMs)
        return;
    longestGapNs_ = std::max(longestGapNs_, sinceLastTurn_.nsecsElapsed());
    QCoreApplication::processEvents();
    sinceLastTurn_.restart();
}
