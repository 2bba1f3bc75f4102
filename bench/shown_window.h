#pragma once

// What the benchmarks of the shown main window share: the file dialog that answers with
// one name, the event loop run until idle, the probe of the window's stalls, and the
// child runs of an Open, its floor and Qt's reference, with their report.
#include "bench/bench_support.h"
#include "platform/dialogs.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Answers every file dialog with one name; the message boxes are Qt's own.
class NamedDialog : public velorn::Dialogs {
public:
    explicit NamedDialog(const std::string& name)
        : name_(QString::fromStdString(name)) {}
    void showError(QWidget* parent, const QString& text) override { qt().showError(parent, text); }
    bool askYesNo(QWidget* parent, const QString& text) override {
        return qt().askYesNo(parent, text);
    }
    velorn::Answer askYesNoCancel(QWidget* parent, const QString& text) override {
        return qt().askYesNoCancel(parent, text);
    }
    void showMessage(QWidget* parent, const QString& text) override {
        qt().showMessage(parent, text);
    }
    void showErrorReport(QWidget* parent, const QString& text) override {
        qt().showErrorReport(parent, text);
    }
    std::optional<QString> chooseFile(QWidget*, FileKind, const QString&, const QString&) override {
        return name_;
    }
    // The benchmarks print nothing.
    bool choosePrinter(QWidget*, QPrinter&) override { return false; }

private:
    QString name_;
};

// Runs the event loop until nothing is left to do.
inline void untilIdle() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    do
        QCoreApplication::sendPostedEvents();
    while (dispatcher->processEvents(QEventLoop::AllEvents));
}

// Shows the main window and waits out its start sequence: the splash closes by its own
// timer, then the reset.
inline void showAndStart(velorn::MainWindow& form) {
    form.show();
    const QDeadlineTimer deadline(10'000);
    while (!form.startFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    untilIdle();
}

// The lateness of a 10 ms timer: each tick's gap beyond its interval, with its time.
class StallProbe {
public:
    static constexpr qint64 IntervalMs = 10;
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(static_cast<int>(IntervalMs));
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    qint64 now() const { return clock_.nsecsElapsed(); }
    // The longest lateness in ms, of the gap that holds `moment` alone, and of the rest.
    double holding(qint64 moment) const { return lateness(moment, true); }
    double without(qint64 moment) const { return lateness(moment, false); }
    double longest() const { return std::max(holding(-1), without(-1)); }

private:
    void tick() {
        const qint64 at = clock_.nsecsElapsed();
        gaps_.push_back({last_, at});
        last_ = at;
    }
    double lateness(qint64 moment, bool holds) const {
        qint64 worst = 0;
        for (const auto& [from, to] : gaps_) {
            if ((from <= moment && moment < to) == holds)
                worst = std::max(worst, to - from - IntervalMs * 1'000'000);
        }
        return static_cast<double>(worst) / 1e6;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<std::pair<qint64, qint64>> gaps_;
};

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shown main window that opens `file` through its Open command, from an empty memo, and
// runs until idle. Prints "wall cpu peakGainKb longestStallMs textBytes handOverStallMs",
// the last the stall that holds the moment the text changes.
inline int openChild(int argc, char** argv, const std::string& file) {
    QApplication app(argc, argv);
    NamedDialog dialog(file);
    velorn::MainWindow form(nullptr, dialog);
    showAndStart(form);
    const auto* memo = form.findChild<velorn::MemoEdit*>(QStringLiteral("Memo1"));
    StallProbe probe;
    qint64 handOver = -1;
    if (memo)
        QObject::connect(memo, &velorn::MemoEdit::textReallyChanged,
                         [&] { handOver = probe.now(); });
    const long before = restartPeak();
    probe.start();
    const Stopwatch stopwatch;
    form.findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
    untilIdle();
    const Times times = stopwatch.elapsed();
    probe.stop();
    if (!memo || !form.session().hasFileName() || memo->textModel().size() == 0) {
        std::fprintf(stderr, "the file was not opened\n");
        return 1;
    }
    std::printf("%.4f %.4f %ld %.1f %lld %.1f\n", times.wall, times.cpu, statusKb("VmHWM") - before,
                probe.longest(), static_cast<long long>(memo->textModel().size()),
                probe.holding(handOver));
    return 0;
}

// Opens the file `form`'s dialog names through its Open command and waits until idle:
// the memo, or null, said on stderr, when the file did not come into it.
inline velorn::MemoEdit* openThroughWindow(velorn::MainWindow& form) {
    form.findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
    untilIdle();
    auto* memo = form.findChild<velorn::MemoEdit*>(QStringLiteral("Memo1"));
    if (!memo || memo->textModel().size() == 0) {
        std::fprintf(stderr, "the file was not opened\n");
        return nullptr;
    }
    return memo;
}

// Qt's own text field, shown, given the file's text by setPlainText: a reference, no
// floor. Prints "wall cpu peakGainKb longestStallMs".
inline int plainTextChild(int argc, char** argv, const std::string& file) {
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(582, 431);
    edit.show();
    untilIdle();
    StallProbe probe;
    const long before = restartPeak();
    const QString decoded = velorn::decodeWindows1250(readFile(file));
    probe.start();
    const Stopwatch stopwatch;
    edit.setPlainText(decoded);
    untilIdle();
    const Times times = stopwatch.elapsed();
    probe.stop();
    std::printf("%.4f %.4f %ld %.1f\n", times.wall, times.cpu, statusKb("VmHWM") - before,
                probe.longest());
    return 0;
}

// The figures of one Open against its floor, each the median of alternated child runs.
struct OpenFigures {
    double wall = 0;
    double cpu = 0;
    double floorWall = 0;
    double floorCpu = 0;
    // Of the open of a 1-byte file, which the figures above are less.
    double tinyCpu = 0;
    double peakMb = 0;
    double textMb = 0;
    double stallMs = 0;
    // Of the stall that holds the moment the text changes.
    double handOverMs = 0;
};

// Opens `file` (and `tiny`, a 1-byte file) through the shown main window, alternating
// with the physical floor of `file`, `rounds` times each.
inline OpenFigures measureOpen(const char* self, const std::string& file, const std::string& tiny,
                               int rounds) {
    const auto medians = alternated(
        self, {{"--child=floor", file}, {"--child=open", tiny}, {"--child=open", file}}, 4, rounds);
    const std::vector<double>& floor = medians[0];
    const std::vector<double>& small = medians[1];
    const std::vector<double>& open = medians[2];
    OpenFigures figures;
    figures.floorWall = floor[0];
    figures.floorCpu = floor[1];
    figures.tinyCpu = small[1];
    figures.wall = open[0] - small[0];
    figures.cpu = open[1] - small[1];
    figures.peakMb = open[2] / 1024;
    figures.stallMs = open[3];
    figures.textMb = open[4] / (1 << 20);
    figures.handOverMs = open[5];
    return figures;
}

// The target of an Open's time: at most `ratio` times the floor's processor time, or
// at most `seconds` of processor time where the file is too small for a ratio.
struct TimeTarget {
    double ratio = 0;
    double seconds = 0;
};

inline void reportOpen(const std::string& name, const OpenFigures& figures, TimeTarget target) {
    const double load = loadAverage();
    // Processor time, which other work on a shared machine does not inflate; the wall
    // times and the load average beside it.
    if (target.ratio > 0)
        std::printf("%s_time: cpu %.3f s (less %.3f s for 1 byte) floor %.3f s, wall %.3f s "
                    "floor %.3f s, load average %.2f %s (target %.1f)\n",
                    name.c_str(), figures.cpu, figures.tinyCpu, figures.floorCpu, figures.wall,
                    figures.floorWall, load, timeRatio(figures.cpu, figures.floorCpu).c_str(),
                    target.ratio);
    else
        std::printf("%s_time: cpu %.3f s (less %.3f s for 1 byte) floor %.3f s, wall %.3f s "
                    "floor %.3f s, load average %.2f ratio %.2f (target 1.0 of %.2f s cpu)\n",
                    name.c_str(), figures.cpu, figures.tinyCpu, figures.floorCpu, figures.wall,
                    figures.floorWall, load, figures.cpu / target.seconds, target.seconds);
    // The memo may take 1.5 times its text, and 32 MB, at the peak of an Open.
    const double allowedMb = 1.5 * figures.textMb + 32;
    std::printf("%s_memory: peak %.1f MB text %.1f MB allowed %.1f MB ratio %.2f (target 1.0)\n",
                name.c_str(), figures.peakMb, figures.textMb, allowedMb,
                figures.peakMb / allowedMb);
    std::printf("%s_stall: longest %.0f ms (where the text changes %.0f ms) ratio %.2f (target "
                "1.0 of 50 ms)\n",
                name.c_str(), figures.stallMs, figures.handOverMs, figures.stallMs / 50);
    std::fflush(stdout);
}

// Qt's setPlainText of `file`, once, as a reference line; a run beyond `capMs` is killed.
inline void reportPlainText(const char* self, const std::string& name, const std::string& file,
                            int capMs) {
    const auto numbers = runChild(self, {"--child=plain", file}, 4, capMs);
    if (!numbers) {
        std::printf("%s_qt_reference: setPlainText killed after %d s, load average %.2f "
                    "(reference, no target)\n",
                    name.c_str(), capMs / 1000, loadAverage());
    } else {
        const std::vector<double>& n = *numbers;
        std::printf("%s_qt_reference: setPlainText cpu %.3f s wall %.3f s peak %.1f MB longest "
                    "stall %.0f ms, load average %.2f (reference, no target)\n",
                    name.c_str(), n[1], n[0], n[2] / 1024, n[3], loadAverage());
    }
    std::fflush(stdout);
}

// The children that the Open benches start: the floor, an Open, Qt's reference.
inline std::optional<int> openBenchChild(int argc, char** argv, const Arguments& arguments) {
    if (arguments.child.empty())
        return std::nullopt;
    if (arguments.childArguments.size() != 1) {
        std::fprintf(stderr, "a child takes one file\n");
        return 2;
    }
    const std::string& file = arguments.childArguments[0];
    if (arguments.child == "floor")
        return floorChild(file);
    if (arguments.child == "open")
        return openChild(argc, argv, file);
    if (arguments.child == "plain")
        return plainTextChild(argc, argv, file);
    std::fprintf(stderr, "no child %s\n", arguments.child.c_str());
    return 2;
}

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The time from sending `event` to the end of the paint it asks for, in milliseconds.
inline double eventToPaint(QWidget& view, PaintCounter& counter, QKeyEvent& press) {
    const int paints = counter.paints;
    const bench::Stopwatch stopwatch;
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, press.key(), press.modifiers(), press.text());
    QApplication::sendEvent(&view, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double ms = stopwatch.elapsed().wall * 1000;
    if (counter.paints == paints) {
        std::fprintf(stderr, "a key painted nothing\n");
        std::exit(1);
    }
    return ms;
}

} // namespace bench
