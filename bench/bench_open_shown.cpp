// Open of a large text through the real command of the shown main window, against the
// floor of a shown QPlainTextEdit given the same text by setPlainText. Each run is a
// child process of its own, so that its peak memory is its own. Usage:
// bench_open_shown --mode=smoke|full; a child: --child=open|floor FILE.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "bench/shown_window.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace velorn;
using bench::NamedDialog;
using bench::readFile;
using bench::StallProbe;
using bench::statusKb;
using bench::untilIdle;

namespace {

// One run in this process; prints "seconds cpuSeconds peakKb loadedKb longestMs
// handOverMs withoutMs".
int child(int argc, char** argv, const std::string& kind, const std::string& file) {
    QApplication app(argc, argv);
    StallProbe probe;
    bench::Times times;
    qint64 handOver = -1;
    // Read while what was loaded is still held.
    const auto print = [&] {
        std::printf("%.3f %.3f %ld %ld %.1f %.1f %.1f\n", times.wall, times.cpu, statusKb("VmHWM"),
                    statusKb("VmRSS"), probe.longest(), probe.holding(handOver),
                    probe.without(handOver));
    };
    if (kind == "floor") {
        const QString decoded = decodeWindows1250(readFile(file));
        QPlainTextEdit edit;
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.resize(582, 431);
        edit.show();
        untilIdle();
        probe.start();
        const bench::Stopwatch stopwatch;
        edit.setPlainText(decoded);
        untilIdle();
        times = stopwatch.elapsed();
        probe.stop();
        print();
    } else {
        NamedDialog dialog(file);
        MainWindow form(nullptr, dialog);
        bench::showAndStart(form);
        auto* memo = form.findChild<MemoEdit*>(QStringLiteral("Memo1"));
        QObject::connect(memo, &MemoEdit::textReallyChanged, [&] { handOver = probe.now(); });
        probe.start();
        const bench::Stopwatch stopwatch;
        form.findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
        untilIdle();
        times = stopwatch.elapsed();
        probe.stop();
        if (!form.document().HasFileName || memo->document()->characterCount() < 2) {
            std::fprintf(stderr, "the file was not opened\n");
            return 1;
        }
        print();
    }
    return 0;
}

struct Run {
    double seconds = 1e9;
    double cpu = 1e9;
    double peakKb = 0;
    double loadedKb = 0;
    double longestMs = 0;
    double handOverMs = 0;
    double withoutMs = 0;
};

Run runChild(const char* self, const char* kind, const std::string& file) {
    const std::string command = std::string("'") + self + "' --child=" + kind + " '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    Run run;
    if (!pipe ||
        std::fscanf(pipe, "%lf %lf %lf %lf %lf %lf %lf", &run.seconds, &run.cpu, &run.peakKb,
                    &run.loadedKb, &run.longestMs, &run.handOverMs, &run.withoutMs) != 7) {
        std::fprintf(stderr, "%s failed\n", command.c_str());
        std::exit(1);
    }
    if (::pclose(pipe) != 0)
        std::exit(1);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = "full";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--child=", 0) == 0 && i + 1 < argc)
            return child(argc, argv, arg.substr(8), argv[i + 1]);
        if (arg == "--mode=smoke" || arg == "--mode=full")
            mode = arg.substr(7);
        else {
            std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
            return 2;
        }
    }
    const bool full = mode == "full";
    const std::vector<std::size_t> sizes = full ? std::vector<std::size_t>{50'000'000, 200'000'000}
                                                : std::vector<std::size_t>{2'000'000};
    // A few runs of each: the machine may be shared.
    const int rounds = full ? 3 : 1;

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("source.txt")).toStdString();
    for (const std::size_t size : sizes) {
        {
            const std::string text = makeText(size);
            std::ofstream(file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        // Each figure is the best of the runs: the time and memory of the run that took the
        // least processor time, the stalls of the run that stalled least.
        Run floor;
        Run open;
        Run calm;
        calm.withoutMs = 1e9;
        for (int round = 0; round < rounds; ++round) {
            const Run f = runChild(argv[0], "floor", file);
            if (f.cpu < floor.cpu)
                floor = f;
            const Run o = runChild(argv[0], "open", file);
            if (o.cpu < open.cpu)
                open = o;
            if (o.withoutMs < calm.withoutMs)
                calm = o;
        }
        const std::string name = "document_open_shown_" + std::to_string(size / 1'000'000) + "MB";
        // The ratio is of processor time, which the other work of a shared machine does
        // not inflate; the wall times are given beside it.
        std::printf("%s_time: cpu %.3f s floor %.3f s, wall %.3f s floor %.3f s ratio %.2f "
                    "(target 1.1)\n",
                    name.c_str(), open.cpu, floor.cpu, open.seconds, floor.seconds,
                    open.cpu / floor.cpu);
        std::printf("%s_memory: peak %.0f MB loaded %.0f MB (floor peak %.0f MB) ratio %.2f "
                    "(target 1.2)\n",
                    name.c_str(), open.peakKb / 1024, open.loadedKb / 1024, floor.peakKb / 1024,
                    open.peakKb / open.loadedKb);
        std::printf("%s_stall: longest %.0f ms without the hand-over %.0f ms of 100 ms ratio %.2f "
                    "(target 1.0)\n",
                    name.c_str(), calm.longestMs, calm.withoutMs, calm.withoutMs / 100);
        std::printf("%s_hand_over: %.0f ms of 100 ms ratio %.2f (target none)\n", name.c_str(),
                    calm.handOverMs, calm.handOverMs / 100);
        std::fflush(stdout);
    }
    return 0;
}
