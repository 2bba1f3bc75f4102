// Load of the memo's text model from a file, against the physical floor of the same
// file in the same run: the file read into memory and one memchr pass over it for line
// ends. Shapes: lines of 80 bytes, and one long line. Each run is a child process of its
// own, so that its peak memory is its own; floor and model alternate three times and the
// medians of processor time are given, with the wall time and the load average beside
// them. Then a rewrite of the whole text (replace all) of a text of 200 MB: its
// processor time, its peak beyond the old text and the new, and its undo and redo.
// Usage: bench_text_model --mode=smoke|full; a child: --child=model|floor FILE or
// --child=rewrite BYTES.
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

// A hash of the text, read through its spans.
std::uint64_t hashOf(const TextModel& model) {
    std::uint64_t hash = 14695981039346656037ull;
    model.forEachSpan(0, model.size(), [&hash](std::string_view span, std::int64_t) {
        for (const char byte : span)
            hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    });
    return hash;
}

// One rewrite in this process of a text of `bytes` bytes in lines of 80, with a match
// every 200 bytes: each "#" becomes "ř#" (so the text grows by the number of matches).
// Prints "cpu beyondKb undoMs redoMs matches restored".
int rewriteChild(const std::string& size) {
    const auto bytes = static_cast<std::size_t>(std::stoll(size));
    TextModel model;
    ByteAdvances advances;
    advances.advance.fill(64);
    advances.tabStop = 8 * 64;
    model.setAdvances(advances);
    {
        std::string text;
        text.reserve(bytes);
        std::string line;
        for (int i = 0; i < 78; ++i)
            line.push_back(static_cast<char>('a' + i % 26));
        line += "\r\n";
        while (text.size() < bytes)
            text += line;
        text.resize(bytes);
        for (std::size_t at = 100; at < bytes; at += 200)
            if (text[at] != '\r' && text[at] != '\n')
                text[at] = '#';
        model.load(text);
    }
    const std::uint64_t oldHash = hashOf(model);
    const long before = bench::restartPeak();
    std::int64_t matches = 0;
    const bench::Stopwatch stopwatch;
    model.rewrite(
        [&](ByteSink& sink) {
            model.forEachSpan(0, model.size(), [&](std::string_view span, std::int64_t) {
                for (;;) {
                    const std::size_t at = span.find('#');
                    if (at == std::string_view::npos)
                        break;
                    sink.write(span.substr(0, at));
                    sink.write("\xf8#");
                    ++matches;
                    span.remove_prefix(at + 1);
                }
                sink.write(span);
            });
            return true;
        },
        static_cast<std::int64_t>(bytes));
    const bench::Times times = stopwatch.elapsed();
    const long beyond = bench::statusKb("VmHWM") - before - static_cast<long>(model.size() / 1024);
    const std::uint64_t newHash = hashOf(model);
    const bench::Stopwatch undoWatch;
    model.undo();
    const double undoMs = undoWatch.elapsed().wall * 1000;
    const bool restored =
        hashOf(model) == oldHash && model.size() == static_cast<std::int64_t>(bytes);
    const bench::Stopwatch redoWatch;
    model.redo();
    const double redoMs = redoWatch.elapsed().wall * 1000;
    std::printf("%.4f %ld %.3f %.3f %lld %d\n", times.cpu, beyond, undoMs, redoMs,
                static_cast<long long>(matches), restored && hashOf(model) == newHash ? 1 : 0);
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
    if (arguments.child == "rewrite" && arguments.childArguments.size() == 1)
        return rewriteChild(arguments.childArguments[0]);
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

    const std::size_t rewriteBytes = full ? 200 * mb : 4 * mb;
    const std::vector<double> rewrite = bench::alternated(
        argv[0], {{"--child=rewrite", std::to_string(rewriteBytes)}}, 6, full ? 3 : 1)[0];
    if (rewrite[5] != 1) {
        std::fprintf(stderr, "the undo or the redo of the rewrite did not restore the text\n");
        return 1;
    }
    const char* const rewriteName = full ? "200MB" : "4MB";
    std::printf("text_model_rewrite_%s_time: cpu %.3f s for %.0f matches ratio %.2f (target 1.0 "
                "of 1 s)\n",
                rewriteName, rewrite[0], rewrite[4], rewrite[0]);
    std::printf("text_model_rewrite_%s_memory: peak beyond the old text and the new %.1f MB "
                "ratio %.2f (target 1.0 of 32 MB)\n",
                rewriteName, rewrite[1] / 1024, rewrite[1] / 1024 / 32);
    std::printf("text_model_rewrite_%s_undo: undo %.3f ms, redo %.3f ms, every byte back ratio "
                "%.2f (target 1.0 of 16 ms)\n",
                rewriteName, rewrite[2], rewrite[3], std::max(rewrite[2], rewrite[3]) / 16);
    return 0;
}
