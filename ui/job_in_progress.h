#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velorn {

// The one rule for a command that turns the event loop while it runs (a cipher job, the
// load of a file): while it runs, the window's commands are disabled and a close request
// waits; once the command has returned, the commands come back and the close is carried
// out. The window may be deleted under the loop: nothing of it is touched then.
//
// Held for the time of the job: disables the commands at once and restores them on
// scope exit. Holds may nest; the state lives on the window itself.
class JobInProgress {
public:
    // `enableCommands(false)` disables the window's commands, `(true)` restores them.
    JobInProgress(QWidget& window, std::function<void(bool)> enableCommands);
    ~JobInProgress();
    JobInProgress(const JobInProgress&) = delete;
    JobInProgress& operator=(const JobInProgress&) = delete;

    // Whether a job holds `window` now. The session end asks this.
    static bool running(const QWidget& window);
    // For the window's close request: while a job runs, notes the request and returns
    // true; the caller then ignores it.
    static bool deferClose(QWidget& window);
    // For the command that ran the job, once it has returned: whether a close request
    // waited for it (and forgets it). The caller carries it out.
    static bool takeDeferredClose(QWidget& window);

private:
    QPointer<QWidget> window_;
    std::function<void(bool)> enableCommands_;
};

} // namespace velorn
