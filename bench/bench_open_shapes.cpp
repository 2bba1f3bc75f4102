// Open of texts of every line shape through the real command of the shown main window,
// against the physical floor of the same file in the same run (the file read into memory
// and one memchr pass for line ends): one long line, NUL bytes, CR bytes and two-byte
// lines. Each run is a child process of its own, so that its peak memory is its own;
// floor and Open alternate three times and the medians are given. Qt's setPlainText of
// the 10 MB shapes stays as a reference line, killed beyond a minute. Usage:
// bench_open_shapes --mode=smoke|full [--only=TEXT] (the shapes whose name holds TEXT);
// a child: --child=floor|open|plain FILE.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "bench/shown_window.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Kind { OneLine, Nul, Cr, TwoByteLines };

struct Shape {
    Kind kind;
    std::size_t bytes;
    // The shapes too small for a ratio against the floor have a time of their own.
    bench::TimeTarget target;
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
    case Kind::OneLine:
        return makeLine(shape.bytes);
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

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::parseArguments(argc, argv, true);
    if (const auto status = bench::openBenchChild(argc, argv, arguments))
        return *status;
    QCoreApplication app(argc, argv);
    // The first two are the one-line shape at a quarter and at the whole of its size.
    const std::size_t mb = 1'000'000;
    const bench::TimeTarget quarterSecond{0, 0.25};
    const bench::TimeTarget fourFloors{4.0, 0};
    const std::vector<Shape> shapes =
        arguments.full ? std::vector<Shape>{{Kind::OneLine, 10 * mb, quarterSecond},
                                            {Kind::OneLine, 40 * mb, fourFloors},
                                            {Kind::Nul, 10 * mb, quarterSecond},
                                            {Kind::Cr, 10 * mb, quarterSecond},
                                            {Kind::TwoByteLines, 50 * mb, fourFloors}}
                       : std::vector<Shape>{{Kind::OneLine, mb / 4, quarterSecond},
                                            {Kind::OneLine, mb, fourFloors},
                                            {Kind::Nul, mb / 4, quarterSecond},
                                            {Kind::Cr, mb / 4, quarterSecond},
                                            {Kind::TwoByteLines, mb, fourFloors}};

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("source.txt")).toStdString();
    const std::string tiny = dir.filePath(QStringLiteral("tiny.txt")).toStdString();
    writeFile(tiny, "x");
    std::vector<bench::OpenFigures> figures;
    for (const Shape& shape : shapes) {
        const std::string name = nameOf(shape);
        if (name.find(arguments.only) == std::string::npos) {
            figures.emplace_back();
            continue;
        }
        writeFile(file, textOf(shape));
        figures.push_back(bench::measureOpen(argv[0], file, tiny, 3));
        bench::reportOpen(name, figures.back(), shape.target);
        // Qt's reference, for the shapes of 10 MB (a quarter of a MB at smoke size).
        if (shape.target.seconds > 0)
            bench::reportPlainText(argv[0], name, file, 60'000);
    }
    if (figures[0].cpu <= 0 || figures[1].cpu <= 0)
        return 0;
    // A long line costs in proportion to its length, as the floor does.
    const double openGrowth = figures[1].cpu / figures[0].cpu;
    const double floorGrowth = figures[1].floorCpu / figures[0].floorCpu;
    // A growth against an open too short for the clock says so, as a ratio would.
    std::printf("document_open_shapes_growth: one line of %.2f MB against %.2f MB, open %.2fx "
                "floor %.2fx %s (target %.2f)\n",
                static_cast<double>(shapes[1].bytes) / 1e6,
                static_cast<double>(shapes[0].bytes) / 1e6, openGrowth, floorGrowth,
                bench::timeRatio(figures[1].cpu, figures[0].cpu).c_str(),
                std::max(4.5, 1.1 * floorGrowth));
    return 0;
}
