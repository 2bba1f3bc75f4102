#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velorn {

// The one rule for a command that turns the event loop while it runs (a cipher job, the
// load of a file): while it runs, the window's commands are disabled and a close request
// waits; once the command has returned, the commands come back and the close is carried
// out. The window may be deleted under the loop: nothing of it is touched then.

// The jobs of one window: a member of the window.
class WindowJobs {
public:
    // `carryOutClose` closes the window for a close request that waited for a job.
    WindowJobs(QWidget& window, std::function<void()> carryOutClose);
    WindowJobs(const WindowJobs&) = delete;
    WindowJobs& operator=(const WindowJobs&) = delete;

    // Whether a job holds the window now. The session end asks this.
    bool running() const { return holds_ > 0; }
    // For the window's close request: while a job runs, notes the request and returns
    // true; the caller then ignores it.
    bool deferClose();
    // Runs a command that may hold the window for a job. A close request that waited for
    // the job is carried out once the command has returned, if the window is still there.
    void run(const std::function<void()>& command);

private:
    friend class JobInProgress;

    QWidget& window_;
    std::function<void()> carryOutClose_;
    int holds_ = 0;
    bool closeWaiting_ = false;
};

// Held for the time of a job: disables the commands at once and restores them on scope
// exit. Holds may nest; the outermost one restores the commands.
class JobInProgress {
public:
    // `enableCommands(false)` disables the window's commands, `(true)` restores them.
    JobInProgress(WindowJobs& jobs, std::function<void(bool)> enableCommands);
    ~JobInProgress();
    JobInProgress(const JobInProgress&) = delete;
    JobInProgress& operator=(const JobInProgress&) = delete;

private:
    // The jobs belong to the window: they are gone once it is.
    QPointer<QWidget> window_;
    WindowJobs& jobs_;
    std::function<void(bool)> enableCommands_;
};

} // namespace velorn
