#pragma once

// What the benches share: the clocks they measure with, their arguments, the child
// processes that measure one run each, the physical floor of a load, and the messages
// of a run.
#include "services/services.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Bytes a load reads per system call, as the memo's load does.
constexpr std::size_t ReadSize = std::size_t{1} << 18;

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

// A bench's arguments: --mode=smoke|full (full by default) and, where the bench takes
// it, --only=TEXT; or, in a child process the bench started, --child=KIND and the
// child's own arguments after it.
struct Arguments {
    bool full = true;
    std::string only;
    std::string child;
    std::vector<std::string> childArguments;
};

// Anything else prints the usage and ends the run with status 2.
inline Arguments parseArguments(int argc, char** argv, bool takesOnly = false) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--child=", 0) == 0) {
            arguments.child = arg.substr(8);
            arguments.childArguments.assign(argv + i + 1, argv + argc);
            return arguments;
        }
        if (arg == "--mode=smoke" || arg == "--mode=full")
            arguments.full = arg == "--mode=full";
        else if (takesOnly && arg.rfind("--only=", 0) == 0)
            arguments.only = arg.substr(7);
        else {
            std::fprintf(stderr, "usage: %s --mode=smoke|full%s\n", argv[0],
                         takesOnly ? " [--only=TEXT]" : "");
            std::exit(2);
        }
    }
    return arguments;
}

// Whether a bench whose only argument is --mode=smoke|full, and that starts no children,
// runs at full size.
inline bool fullSize(int argc, char** argv) {
    const Arguments arguments = parseArguments(argc, argv);
    if (!arguments.child.empty()) {
        std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
        std::exit(2);
    }
    return arguments.full;
}

// Runs this program again, as `--child=KIND ARGUMENTS...`, and gives the numbers it
// printed on its standard output. A child that fails, or prints fewer than `count`, ends
// the run; one still running after `capMs` is killed, and gives nothing.
inline std::optional<std::vector<double>> runChild(const char* self,
                                                   const std::vector<std::string>& arguments,
                                                   std::size_t count, int capMs = -1) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromLocal8Bit(self), list);
    const QString command = QString::fromLocal8Bit(self) + ' ' + list.join(' ');
    if (!process.waitForFinished(capMs)) {
        if (process.state() != QProcess::Running) {
            std::fprintf(stderr, "%s did not run\n", qPrintable(command));
            std::exit(1);
        }
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    std::vector<double> numbers;
    QTextStream out(process.readAllStandardOutput());
    while (!out.atEnd()) {
        double number = 0;
        out >> number;
        if (out.status() != QTextStream::Ok)
            break;
        numbers.push_back(number);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        numbers.size() < count) {
        std::fprintf(stderr, "%s failed\n", qPrintable(command));
        std::exit(1);
    }
    return numbers;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each kind of child run `rounds` times, the kinds alternating so that a shared machine's
// busy spells fall on all of them alike; for each kind, the median of each of its
// numbers (at least `count` of them).
inline std::vector<std::vector<double>>
alternated(const char* self, const std::vector<std::vector<std::string>>& kinds, std::size_t count,
           int rounds) {
    std::vector<std::vector<std::vector<double>>> runs(kinds.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
            const std::vector<double> numbers = *runChild(self, kinds[kind], count);
            runs[kind].resize(std::max(runs[kind].size(), numbers.size()));
            for (std::size_t i = 0; i < numbers.size(); ++i)
                runs[kind][i].push_back(numbers[i]);
        }
    }
    std::vector<std::vector<double>> medians(kinds.size());
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        for (const std::vector<double>& values : runs[kind])
            medians[kind].push_back(median(values));
    }
    return medians;
}

// A floor shorter than this is lost in the clock's grain and a run's fixed costs (a
// single preemption takes milliseconds): a ratio against it would mean nothing.
constexpr double ShortestFloorSeconds = 0.01;

// The ratio part of a figure against a floor measured in the same run: "ratio R", or,
// where the floor is too short for the clock, a note that says so instead of a ratio.
inline std::string timeRatio(double measured, double floor) {
    char text[96];
    if (floor < ShortestFloorSeconds)
        std::snprintf(text, sizeof text, "too short to time (floor under %.0f ms), no ratio",
                      ShortestFloorSeconds * 1000);
    else
        std::snprintf(text, sizeof text, "ratio %.2f", measured / floor);
    return text;
}

// The load average of the last minute, printed beside wall times.
inline double loadAverage() {
    double load[3] = {0, 0, 0};
    return ::getloadavg(load, 3) > 0 ? load[0] : -1;
}

// Sets the process's peak memory (VmHWM) to what it holds now, so that a later peak is
// the step's own. Returns the memory held now, in kB.
inline long restartPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush))
        std::fprintf(stderr, "note: the peak memory could not be restarted; it counts from the "
                             "start of the process\n");
    return statusKb("VmRSS");
}

// The physical floor of a load: the file read into memory in one buffer, then one
// memchr pass over it for the line ends. Returns the number of lines, or -1 when the file
// cannot be read.
inline long long physicalFloor(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        std::perror(name.c_str());
        return -1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    const std::unique_ptr<char[]> bytes(new char[size + 1]);
    std::size_t at = 0;
    while (at < size) {
        const ssize_t got =
            ::read(fd, bytes.get() + at, std::min<std::size_t>(ReadSize, size - at));
        if (got < 0) {
            std::perror(name.c_str());
            ::close(fd);
            return -1;
        }
        if (got == 0)
            break;
        at += static_cast<std::size_t>(got);
    }
    ::close(fd);
    long long lines = 1;
    const char* const end = bytes.get() + at;
    for (const char* p = bytes.get();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
         ++p)
        ++lines;
    return lines;
}

// The floor in a child of its own; prints "wall cpu peakGainKb lines".
inline int floorChild(const std::string& name) {
    const long before = restartPeak();
    const Stopwatch stopwatch;
    const long long lines = physicalFloor(name);
    const Times times = stopwatch.elapsed();
    if (lines < 0)
        return 1;
    std::printf("%.4f %.4f %ld %lld\n", times.wall, times.cpu, statusKb("VmHWM") - before, lines);
    return 0;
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
