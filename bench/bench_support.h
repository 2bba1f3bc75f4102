#pragma once

// What the benches share: the clocks they measure with, and the messages of a run.
#include "services/services.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <time.h>

namespace bench {

// Wall time, and the processor time of this process (which other processes on a
// shared machine do not inflate), in seconds.
struct Times {
    double wall = -1;
    double cpu = -1;
};

class Stopwatch {
public:
    Stopwatch()
        : cpuStart_(cpuNow()) {
        wall_.start();
    }
    Times elapsed() const {
        return {static_cast<double>(wall_.nsecsElapsed()) / 1e9, cpuNow() - cpuStart_};
    }

private:
    static double cpuNow() {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
    QElapsedTimer wall_;
    double cpuStart_;
};

// The wall time `work` takes, in seconds.
inline double seconds(const std::function<void()>& work) {
    const Stopwatch stopwatch;
    work();
    return stopwatch.elapsed().wall;
}

// A field of /proc/self/status in kB (VmRSS, VmHWM), or -1.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Whether a bench whose only argument is --mode=smoke|full runs at full size (the
// default); any other argument prints the usage and ends the run with status 2.
inline bool fullSize(int argc, char** argv) {
    bool full = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mode=smoke")
            full = false;
        else if (arg != "--mode=full") {
            std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
            std::exit(2);
        }
    }
    return full;
}

// Answers No to the file cipher's offer to erase its source, which stays. Any other
// message means the run went wrong: it is printed, and noted in `failed` or, with
// OnUnexpected::Exit, ends the process at once.
class Messages : public velorn::Messages {
public:
    enum class OnUnexpected { Note, Exit };

    explicit Messages(OnUnexpected onUnexpected = OnUnexpected::Note)
        : onUnexpected_(onUnexpected) {}

    void showError(const std::string& text) override { unexpected("error", text); }
    bool askYesNo(const std::string& text) override {
        if (text != "Smazat původní soubor?")
            unexpected("question", text);
        return false;
    }
    velorn::Answer askYesNoCancel(const std::string& text) override {
        unexpected("question", text);
        return velorn::Answer::Cancel;
    }
    void showMessage(const std::string& text) override { unexpected("note", text); }
    bool failed = false;

private:
    void unexpected(const char* kind, const std::string& text) {
        std::fprintf(stderr, "unexpected %s: %s\n", kind, text.c_str());
        failed = true;
        if (onUnexpected_ == OnUnexpected::Exit)
            std::exit(1);
    }
    OnUnexpected onUnexpected_;
};

} // namespace bench
