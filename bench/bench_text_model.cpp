// Load of the memo's text model from a file, against the physical floor of the same
// file in the same run: the file read into memory and one memchr pass over it for line
// ends. Shapes: lines of 80 bytes, and one long line. Each run is a child process of its
// own, so that its peak memory is its own; floor and model alternate three times and the
// medians of processor time are given, with the wall time and the load average beside
// them. Usage: bench_text_model --mode=smoke|full; a child: --child=model|floor FILE.
#include "bench/bench_support.h"
#include "document/text_model.h"
#include "textfile/sys_file.h"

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

constexpr std::size_t ReadSize = std::size_t{1} << 18;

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

// One run in this process; prints "wall cpu peakGainKb lines firstKeyMs longestKeyMs".
int child(const std::string& kind, const std::string& name) {
    const long before = bench::statusKb("VmRSS");
    std::int64_t lines = 0;
    Typing typing;
    const bench::Stopwatch stopwatch;
    const sysfile::UniqueHandle file = openFile(name);
    const auto status = sysfile::status(file.get());
    const std::int64_t size = status ? status->size : 0;
    if (kind == "floor") {
        std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(size)]);
        std::int64_t at = 0;
        for (;;) {
            const auto got = sysfile::read(file.get(), bytes.get() + at,
                                           std::min<std::size_t>(ReadSize, size - at));
            if (got.error || got.bytes == 0)
                break;
            at += static_cast<std::int64_t>(got.bytes);
        }
        const char* const end = bytes.get() + at;
        for (const char* p = bytes.get();; ++lines) {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!p)
                break;
            ++p;
        }
        ++lines;
    } else {
        TextModel model;
        FileSource source(file.get());
        model.load(source, size);
        lines = model.lineCount();
        const bench::Times times = stopwatch.elapsed();
        typing = typeIntoTheMiddle(model, 50);
        std::printf("%.4f %.4f %ld %lld %.3f %.3f\n", times.wall, times.cpu,
                    bench::statusKb("VmHWM") - before, static_cast<long long>(lines),
                    typing.firstMs, typing.longestMs);
        return 0;
    }
    const bench::Times times = stopwatch.elapsed();
    std::printf("%.4f %.4f %ld %lld 0 0\n", times.wall, times.cpu,
                bench::statusKb("VmHWM") - before, static_cast<long long>(lines));
    return 0;
}

struct Run {
    double wall = 0;
    double cpu = 0;
    double gainKb = 0;
    long long lines = 0;
    double firstKeyMs = 0;
    double longestKeyMs = 0;
};

Run runChild(const char* self, const char* kind, const std::string& file) {
    const std::string command = std::string("'") + self + "' --child=" + kind + " '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    Run run;
    if (!pipe || std::fscanf(pipe, "%lf %lf %lf %lld %lf %lf", &run.wall, &run.cpu, &run.gainKb,
                             &run.lines, &run.firstKeyMs, &run.longestKeyMs) != 6) {
        std::fprintf(stderr, "%s failed\n", command.c_str());
        std::exit(1);
    }
    if (::pclose(pipe) != 0)
        std::exit(1);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    std::string mode = "full";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--child=", 0) == 0 && i + 1 < argc)
            return child(arg.substr(8), argv[i + 1]);
        if (arg == "--mode=smoke" || arg == "--mode=full") {
            mode = arg.substr(7);
        } else {
            std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
            return 2;
        }
    }
    const std::size_t mb = 1'000'000;
    const bool full = mode == "full";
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
        std::vector<double> floorCpu, floorWall, modelCpu, modelWall, modelKb, firstKey, longestKey;
        for (int round = 0; round < 3; ++round) {
            const Run floor = runChild(argv[0], "floor", file);
            const Run model = runChild(argv[0], "model", file);
            if (floor.lines != model.lines) {
                std::fprintf(stderr, "the model counts %lld lines, the floor %lld\n", model.lines,
                             floor.lines);
                return 1;
            }
            floorCpu.push_back(floor.cpu);
            floorWall.push_back(floor.wall);
            modelCpu.push_back(model.cpu);
            modelWall.push_back(model.wall);
            modelKb.push_back(model.gainKb);
            firstKey.push_back(model.firstKeyMs);
            longestKey.push_back(model.longestKeyMs);
        }
        double load[3] = {0, 0, 0};
        ::getloadavg(load, 3);
        const double textMb = static_cast<double>(shape.bytes) / (1 << 20);
        // The ratio is of processor time, which other work on a shared machine does not
        // inflate.
        std::printf("text_model_load_%s_time: cpu %.3f s floor %.3f s, wall %.3f s floor %.3f s, "
                    "load average %.2f ratio %.2f (target 4.0)\n",
                    shape.name, median(modelCpu), median(floorCpu), median(modelWall),
                    median(floorWall), load[0], median(modelCpu) / median(floorCpu));
        // Peak memory against what the memo may take for a text: 1.5 times it, and 32 MB.
        const double peakMb = median(modelKb) / 1024;
        const double allowedMb = 1.5 * textMb + 32;
        std::printf("text_model_load_%s_memory: peak %.1f MB text %.1f MB allowed %.1f MB ratio "
                    "%.2f (target 1.0)\n",
                    shape.name, peakMb, textMb, allowedMb, peakMb / allowedMb);
        // Of the model alone, without a view: the first key moves the gap to the middle.
        std::printf("text_model_typing_%s: first key %.2f ms, longest of the next 49 %.3f ms "
                    "ratio %.2f (target 1.0 of 16 ms)\n",
                    shape.name, median(firstKey), median(longestKey),
                    std::max(median(firstKey), median(longestKey)) / 16);
        std::fflush(stdout);
    }
    return 0;
}
