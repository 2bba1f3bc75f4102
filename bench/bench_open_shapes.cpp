// Open of texts of every line shape through the real command of the shown main window,
// against the floor of a shown QPlainTextEdit given the same text by setPlainText: one
// long line, NUL bytes, CR bytes and two-byte lines. Each run is a child process of its
// own, so that its peak memory is its own. Usage: bench_open_shapes --mode=smoke|full
// [--only=TEXT] (the shapes whose name holds TEXT); a child: --child=open|floor FILE.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "bench/shown_window.h"
#include "document/memo_lines.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace velorn;

namespace {

enum class Kind { OneLine, Nul, Cr, TwoByteLines };

struct Shape {
    Kind kind;
    std::size_t bytes;
};

std::string nameOf(const Shape& shape) {
    const char* kinds[] = {"one_line", "nul", "cr", "two_byte_lines"};
    const std::string size = shape.bytes % 1'000'000 == 0
                                 ? std::to_string(shape.bytes / 1'000'000) + "MB"
                                 : std::to_string(shape.bytes / 1'000) + "kB";
    return std::string("document_open_shapes_") + kinds[static_cast<int>(shape.kind)] + "_" + size;
}

std::string textOf(const Shape& shape) {
    switch (shape.kind) {
    case Kind::OneLine: {
        // Ordinary Czech words, with no line end anywhere.
        std::string text = makeText(shape.bytes);
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        text.resize(shape.bytes);
        return text;
    }
    case Kind::Nul:
        return std::string(shape.bytes, '\0');
    case Kind::Cr:
        return std::string(shape.bytes, '\r');
    case Kind::TwoByteLines: {
        std::string text;
        text.reserve(shape.bytes);
        while (text.size() < shape.bytes)
            text += "a\n";
        return text;
    }
    }
    return {};
}

// One run in this process; prints "seconds cpuSeconds gainKb longestMs predictedBytes".
int child(int argc, char** argv, const std::string& kind, const std::string& file) {
    QApplication app(argc, argv);
    bench::StallProbe probe;
    bench::Times times;
    long before = 0;
    double predicted = 0;
    const auto print = [&] {
        std::printf("%.3f %.3f %ld %.1f %.0f\n", times.wall, times.cpu,
                    bench::statusKb("VmHWM") - before, probe.longest(), predicted);
    };
    if (kind == "floor") {
        QPlainTextEdit edit;
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit.resize(582, 431);
        edit.show();
        bench::untilIdle();
        before = bench::statusKb("VmRSS");
        const QString decoded = decodeWindows1250(bench::readFile(file));
        probe.start();
        const bench::Stopwatch stopwatch;
        edit.setPlainText(decoded);
        bench::untilIdle();
        times = stopwatch.elapsed();
        probe.stop();
        print();
        return 0;
    }
    bench::NamedDialog dialog(file);
    MainWindow form(nullptr, dialog);
    bench::showAndStart(form);
    auto* memo = form.findChild<MemoEdit*>(QStringLiteral("Memo1"));
    // What the capacity check predicts for this file in this memo.
    predicted = static_cast<double>(memo->memoryNeed(TextLoad(file).scan()));
    before = bench::statusKb("VmRSS");
    probe.start();
    const bench::Stopwatch stopwatch;
    form.findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
    bench::untilIdle();
    times = stopwatch.elapsed();
    probe.stop();
    if (!form.document().HasFileName || memo->document()->characterCount() < 2) {
        std::fprintf(stderr, "the file was not opened\n");
        return 1;
    }
    print();
    return 0;
}

struct Run {
    double seconds = 0;
    double cpu = 0;
    double gainKb = 0;
    double longestMs = 0;
    double predicted = 0;
};

Run runChild(const char* self, const char* kind, const std::string& file) {
    const std::string command = std::string("'") + self + "' --child=" + kind + " '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    Run run;
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf %lf %lf", &run.seconds, &run.cpu, &run.gainKb,
                             &run.longestMs, &run.predicted) != 5) {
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
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--child=", 0) == 0 && i + 1 < argc)
            return child(argc, argv, arg.substr(8), argv[i + 1]);
        if (arg == "--mode=smoke" || arg == "--mode=full")
            mode = arg.substr(7);
        else if (arg.rfind("--only=", 0) == 0)
            only = arg.substr(7);
        else {
            std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
            return 2;
        }
    }
    const bool full = mode == "full";
    // The first two are the one-line shape at a quarter and at the whole of its size.
    const std::size_t mb = 1'000'000;
    const std::vector<Shape> shapes = full ? std::vector<Shape>{{Kind::OneLine, 10 * mb},
                                                                {Kind::OneLine, 40 * mb},
                                                                {Kind::Nul, 10 * mb},
                                                                {Kind::Cr, 10 * mb},
                                                                {Kind::TwoByteLines, 50 * mb}}
                                           : std::vector<Shape>{{Kind::OneLine, mb / 4},
                                                                {Kind::OneLine, mb},
                                                                {Kind::Nul, mb / 4},
                                                                {Kind::Cr, mb / 4},
                                                                {Kind::TwoByteLines, mb}};

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("source.txt")).toStdString();
    std::vector<std::pair<Run, Run>> runs; // open, floor
    for (const Shape& shape : shapes) {
        if (nameOf(shape).find(only) == std::string::npos) {
            runs.emplace_back();
            continue;
        }
        {
            const std::string text = textOf(shape);
            std::ofstream(file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        const Run floor = runChild(argv[0], "floor", file);
        const Run open = runChild(argv[0], "open", file);
        runs.emplace_back(open, floor);
        const std::string name = nameOf(shape);
        // The ratio is of processor time, which the other work of a shared machine does
        // not inflate; the wall times are given beside it.
        std::printf("%s_time: cpu %.3f s floor %.3f s, wall %.3f s floor %.3f s ratio %.2f "
                    "(target 1.3)\n",
                    name.c_str(), open.cpu, floor.cpu, open.seconds, floor.seconds,
                    open.cpu / floor.cpu);
        std::printf("%s_memory: peak %.0f MB predicted %.0f MB (floor peak %.0f MB) ratio %.2f "
                    "(target 1.0)\n",
                    name.c_str(), open.gainKb / 1024, open.predicted / (1 << 20),
                    floor.gainKb / 1024, open.gainKb * 1024 / open.predicted);
        std::printf("%s_stall: longest %.0f ms (floor %.0f ms) of 100 ms ratio %.2f "
                    "(target none)\n",
                    name.c_str(), open.longestMs, floor.longestMs, open.longestMs / 100);
        std::fflush(stdout);
    }
    if (runs[0].first.cpu <= 0 || runs[1].first.cpu <= 0)
        return 0;
    const double openGrowth = runs[1].first.cpu / runs[0].first.cpu;
    const double floorGrowth = runs[1].second.cpu / runs[0].second.cpu;
    std::printf("document_open_shapes_growth: one line of %.2f MB against %.2f MB, open %.2fx "
                "floor %.2fx ratio %.2f (target %.2f)\n",
                static_cast<double>(shapes[1].bytes) / 1e6,
                static_cast<double>(shapes[0].bytes) / 1e6, openGrowth, floorGrowth, openGrowth,
                std::max(4.5, 1.1 * floorGrowth));
    return 0;
}
