#include "ui/job_in_progress.h"

namespace velorn {

namespace {

// Kept on the window, so a deleted window takes them along.
constexpr char Holds[] = "velorn_jobHolds";
constexpr char CloseWaiting[] = "velorn_closeWaiting";

int holds(const QWidget& window) {
    return window.property(Holds).toInt();
}

} // namespace

JobInProgress::JobInProgress(QWidget& window, std::function<void(bool)> enableCommands)
    : window_(&window)
    , enableCommands_(std::move(enableCommands)) {
    window.setProperty(Holds, holds(window) + 1);
    enableCommands_(false);
}

JobInProgress::~JobInProgress() {
    if (!window_)
        return;
    const int left = holds(*window_) - 1;
    window_->setProperty(Holds, left);
    // An outer hold keeps the commands disabled.
    if (left == 0)
        enableCommands_(true);
}

bool JobInProgress::running(const QWidget& window) {
    return holds(window) > 0;
}

bool JobInProgress::deferClose(QWidget& window) {
    if (!running(window))
        return false;
    window.setProperty(CloseWaiting, true);
    return true;
}

bool JobInProgress::takeDeferredClose(QWidget& window) {
    const bool waiting = window.property(CloseWaiting).toBool();
    window.setProperty(CloseWaiting, QVariant());
    return waiting;
}

} // namespace velorn
