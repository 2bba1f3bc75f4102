/*
 * Counts the jobs holding a window and keeps a close request back until the running command has
 * returned.
 */
#include "ui/job_in_progress.h"

#include <utility>

namespace velorn {

WindowJobs::WindowJobs(QWidget& window, std::function<void()> carryOutClose)
    : window_(window)
    , carryOutClose_(std::move(carryOutClose)) {}

bool WindowJobs::deferClose() {
    if (!running())
        return false;
    // Repeated requests during one job merge into a single close.
    closeWaiting_ = true;
    return true;
}

void WindowJobs::run(const std::function<void()>& command) {
    // Kept on the stack because the command may delete the window, and this object with it.
    const QPointer<QWidget> window(&window_);
    command();
    // Deleted with the window otherwise.
    if (window && std::exchange(closeWaiting_, false))
        carryOutClose_();
}

JobInProgress::JobInProgress(WindowJobs& jobs, std::function<void(bool)> enableCommands)
    : window_(&jobs.window_)
    , jobs_(jobs)
    , enableCommands_(std::move(enableCommands)) {
    ++jobs_.holds_;
    enableCommands_(false);
}

JobInProgress::~JobInProgress() {
    // Tested before the count, since jobs_ dangles once the window is gone.
    if (!window_)
        return;
    // An outer hold keeps the commands disabled.
    if (--jobs_.holds_ == 0)
        enableCommands_(true);
}

} // namespace velorn
