// Load of the memo's text model from a file, against the physical floor of the same
// file in the same run: the file read into memory and one memchr pass over it for line
// ends. Shapes: lines of 80 bytes, and one long line. Each run is a child process of its
// own, so that its peak memory is its own; floor and model alternate three times and the
// medians of processor time are given, with the wall time and the load average beside
// them. Usage: bench_text_model --mode=smoke|full; a child: --child=model|floor FILE.
#include "bench/bench_support.h"
#include "document/text_model.h"
#include "textfile/sys_file.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velorn;

namespace {

class FileSource : public ByteSource {
public:
    explicit FileSource(sysfile::Handle handle)
        : handle_(handle) {}
    std::size_t read(char* into, std::size_t capacity) override {
        const auto got = sysfile::read(handle_, into, capacity);
        if (got.error) {
            std::fprintf(stderr, "read failed\n");
            std::exit(1);
        }
        return got.bytes;
    }

private:
    sysfile::Handle handle_;
};

sysfile::UniqueHandle openFile(const std::string& name) {
    const auto opened = sysfile::open(name, sysfile::OpenMode::Read);
    if (opened.error) {
        std::fprintf(stderr, "cannot open %s\n", name.c_str());
        std::exit(1);
    }
    return sysfile::UniqueHandle(opened.handle);
}

// The longest time, in milliseconds, of `keys` bytes typed one by one into the middle of
// the text, and of the first of them alone (it moves the gap there).
struct Typing {
    double firstMs = 0;
    double longestMs = 0;
};

Typing typeIntoTheMiddle(TextModel& model, int keys) {
    Typing typing;
    const std::int64_t line = model.lineCount() / 2;
    std::int64_t at = model.lineStart(line) + model.lineLength(line) / 2;
    for (int key = 0; key < keys; ++key) {
        const bench::Stopwatch stopwatch;
        model.insert(at++, "x", EditKind::Typing);
        // What a view asks once a key is in: where its line starts, and the widest line.
        static_cast<void>(model.lineStart(model.lineOf(at)));
        static_cast<void>(model.longestLine());
        const double ms = stopwatch.elapsed().wall * 1000;
        if (key == 0)
            typing.firstMs = ms;
        else
            typing.longestMs = std::max(typing.longestMs, ms);
    }
    return typing;
}

// One load of the model in this process; prints "wall cpu peakGainKb lines firstKeyMs
// longestKeyMs".
int modelChild(const std::string& name) {
    const long before = bench::restartPeak();
    const bench::Stopwatch stopwatch;
    const sysfile::UniqueHandle file = openFile(name);
    const auto status = sysfile::status(file.get());
    TextModel model;
    FileSource source(file.get());
    model.load(source, status ? status->size : 0);
    const bench::Times times = stopwatch.elapsed();
    const Typing typing = typeIntoTheMiddle(model, 50);
    std::printf("%.4f %.4f %ld %lld %.3f %.3f\n", times.wall, times.cpu,
                bench::statusKb("VmHWM") - before, static_cast<long long>(model.lineCount()),
                typing.firstMs, typing.longestMs);
    return 0;
}

struct Shape {
    const char* name;
    std::size_t bytes;
    bool lines;
};

std::string textOf(const Shape& shape) {
    if (!shape.lines)
        return std::string(shape.bytes, 'x');
    std::string line;
    for (int i = 0; i < 78; ++i)
        line.push_back(static_cast<char>('a' + i % 26));
    line += "\r\n";
    std::string text;
    text.reserve(shape.bytes);
    while (text.size() < shape.bytes)
        text += line;
    text.resize(shape.bytes);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::parseArguments(argc, argv);
    if (arguments.child == "floor" && arguments.childArguments.size() == 1)
        return bench::floorChild(arguments.childArguments[0]);
    if (arguments.child == "model" && arguments.childArguments.size() == 1)
        return modelChild(arguments.childArguments[0]);
    if (!arguments.child.empty()) {
        std::fprintf(stderr, "no child %s of one file\n", arguments.child.c_str());
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::size_t mb = 1'000'000;
    const bool full = arguments.full;
    const std::vector<Shape> shapes =
        full ? std::vector<Shape>{{"lines_50MB", 50 * mb, true}, {"one_line_40MB", 40 * mb, false}}
             : std::vector<Shape>{{"lines_2MB", 2 * mb, true}, {"one_line_1MB", mb, false}};

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("source.txt")).toStdString();
    for (const Shape& shape : shapes) {
        {
            const std::string text = textOf(shape);
            std::ofstream(file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        const auto medians =
            bench::alternated(argv[0], {{"--child=floor", file}, {"--child=model", file}}, 4, 3);
        const std::vector<double>& floor = medians[0];
        const std::vector<double>& model = medians[1];
        if (floor[3] != model[3]) {
            std::fprintf(stderr, "the model counts %.0f lines, the floor %.0f\n", model[3],
                         floor[3]);
            return 1;
        }
        const double textMb = static_cast<double>(shape.bytes) / (1 << 20);
        // The ratio is of processor time, which other work on a shared machine does not
        // inflate.
        std::printf("text_model_load_%s_time: cpu %.3f s floor %.3f s, wall %.3f s floor %.3f s, "
                    "load average %.2f %s (target 4.0)\n",
                    shape.name, model[1], floor[1], model[0], floor[0], bench::loadAverage(),
                    bench::timeRatio(model[1], floor[1]).c_str());
        // Peak memory against what the memo may take for a text: 1.5 times it, and 32 MB.
        const double peakMb = model[2] / 1024;
        const double allowedMb = 1.5 * textMb + 32;
        std::printf("text_model_load_%s_memory: peak %.1f MB text %.1f MB allowed %.1f MB ratio "
                    "%.2f (target 1.0)\n",
                    shape.name, peakMb, textMb, allowedMb, peakMb / allowedMb);
        // Of the model alone, without a view: the first key moves the gap to the middle.
        std::printf("text_model_typing_%s: first key %.2f ms, longest of the next 49 %.3f ms "
                    "ratio %.2f (target 1.0 of 16 ms)\n",
                    shape.name, model[4], model[5], std::max(model[4], model[5]) / 16);
        std::fflush(stdout);
    }
    return 0;
}
