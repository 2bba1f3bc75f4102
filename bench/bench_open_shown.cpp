// Open of a large text of ordinary lines through the real command of the shown main
// window, against the physical floor of the same file in the same run: the file read
// into memory and one memchr pass over it for line ends. Each run is a child process of
// its own, so that its peak memory is its own; floor and Open alternate three times and
// the medians are given. Qt's setPlainText of 10 MB stays as a reference line. Usage:
// bench_open_shown --mode=smoke|full; a child: --child=floor|open|plain FILE.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "bench/shown_window.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::parseArguments(argc, argv);
    if (const auto status = bench::openBenchChild(argc, argv, arguments))
        return *status;
    QCoreApplication app(argc, argv);
    const std::size_t mb = 1'000'000;
    const std::vector<std::size_t> sizes = arguments.full
                                               ? std::vector<std::size_t>{50 * mb, 200 * mb}
                                               : std::vector<std::size_t>{2 * mb};
    const std::size_t referenceSize = arguments.full ? 10 * mb : mb;

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("source.txt")).toStdString();
    const std::string tiny = dir.filePath(QStringLiteral("tiny.txt")).toStdString();
    writeFile(tiny, "x");
    for (const std::size_t size : sizes) {
        writeFile(file, makeText(size));
        const std::string name = "document_open_shown_" + std::to_string(size / mb) + "MB";
        bench::reportOpen(name, bench::measureOpen(argv[0], file, tiny, 3), {4.0, 0});
    }
    writeFile(file, makeText(referenceSize));
    bench::reportPlainText(
        argv[0], "document_open_shown_" + std::to_string(referenceSize / mb) + "MB", file, 60'000);
    return 0;
}
