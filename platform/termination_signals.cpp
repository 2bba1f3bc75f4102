/*
 * Carries signals into the event loop through a pipe: the handler writes one byte, the notifier
 * wakes readPending, and that emits received for each byte. The pipe and notifier exist before the
 * handlers go in, and the destructor removes the handlers first. Apart from this, the application
 * object announces a Quit event before Qt acts on it.
 */
#include "platform/termination_signals.h"

#include <QEvent>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velorn {

namespace {

constexpr std::array Signals{SIGTERM, SIGHUP, SIGINT};

// The pipe's end the handler writes to. A handler can reach nothing else; only the one
// TerminationSignals object sets it, and clears it before it closes the pipe.
volatile std::sig_atomic_t signalPipe = -1;

extern "C" void onTerminationSignal(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request: this one adds nothing.
    [[maybe_unused]] const auto written = ::write(signalPipe, &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent) {
    int ends[2];
    // Non-blocking ends keep the handler from stalling on a full pipe and let readPending stop at
    // an empty one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("velorn-editor: no pipe for the termination signals (errno %d)", errno);
        return;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    signalPipe = writeEnd_;
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    listening_ = true;
    for (const int signal : Signals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            qWarning("velorn-editor: signal %d keeps the system's action (errno %d)", signal,
                     errno);
            listening_ = false;
        }
    }
}

TerminationSignals::~TerminationSignals() {
    // The default actions return first, so a signal arriving later no longer runs the handler
    // against a closed pipe.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : Signals)
        ::sigaction(signal, &action, nullptr);
    signalPipe = -1;
    notifier_.reset();
    if (readEnd_ >= 0)
        ::close(readEnd_);
    if (writeEnd_ >= 0)
        ::close(writeEnd_);
}

bool EditorApplication::event(QEvent* event) {
    if (event->type() == QEvent::Quit)
        emit quitRequested();
    return QApplication::event(event);
}

void TerminationSignals::readPending() {
    // Only a batch size: 20 waiting bytes come as 16, then 4, then a failed read ends the loop.
    unsigned char numbers[16];
    for (;;) {
        const auto got = ::read(readEnd_, numbers, sizeof numbers);
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    }
}

} // namespace velorn
