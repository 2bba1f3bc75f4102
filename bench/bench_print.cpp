// Printing the memo's text to PDF, a page at a time, from a loaded text model: its peak
// memory beyond the model at two sizes, which stays that of a few pages whatever the size,
// and its time against Qt's own print of a text document holding the same text.
// bench_print --mode=smoke|full. Each print runs in a child process of its own, so that
// its peak memory is its own.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "document/text_model.h"
#include "ui/text_printing.h"

#include <QApplication>
#include <QFont>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

const QFont& printFont() {
    static const QFont font(QStringLiteral("MS Sans Serif"), 8);
    return font;
}

void setUpPdf(QPrinter& printer, const QString& file) {
    velorn::TextPrinting::setUpPage(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
}

// Prints "seconds peakBeyondKb modelKb": a model of `bytes` of text loaded, the text it was
// loaded from gone, then printed.
int printChild(std::size_t bytes, const QString& file) {
    const long start = bench::restartPeak();
    velorn::TextModel model;
    {
        const std::string text = makeText(bytes);
        model.load(text);
    }
    const long withModel = bench::restartPeak();
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, file);
    const velorn::TextPrinting printing(printFont(), std::nullopt);
    velorn::TextPrinting::Outcome outcome{};
    const double seconds = bench::seconds([&] { outcome = printing.print(model, printer, {}); });
    if (outcome != velorn::TextPrinting::Outcome::Printed) {
        std::fprintf(stderr, "the print failed\n");
        return 1;
    }
    std::printf("%.3f %ld %ld\n", seconds, bench::statusKb("VmHWM") - withModel, withModel - start);
    return 0;
}

// Prints "seconds": Qt's own print of the whole text in one document, laid out before the
// first page.
int floorChild(std::size_t bytes, const QString& file) {
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, file);
    const double seconds = bench::seconds([&] {
        QTextDocument document(velorn::decodeWindows1250(makeText(bytes)));
        document.setDefaultFont(printFont());
        document.print(&printer);
    });
    std::printf("%.3f\n", seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bench::Arguments arguments = bench::parseArguments(argc, argv);
    if (!arguments.child.empty()) {
        if (arguments.childArguments.size() != 2) {
            std::fprintf(stderr, "usage: %s --child=print|floor BYTES PDF\n", argv[0]);
            return 2;
        }
        const auto bytes = static_cast<std::size_t>(std::stoull(arguments.childArguments[0]));
        const QString file = QString::fromStdString(arguments.childArguments[1]);
        if (arguments.child == "print")
            return printChild(bytes, file);
        if (arguments.child == "floor")
            return floorChild(bytes, file);
        std::fprintf(stderr, "no child %s\n", arguments.child.c_str());
        return 2;
    }

    const std::size_t small = arguments.full ? 10'000'000 : 1'000'000;
    const std::size_t large = arguments.full ? 50'000'000 : 5'000'000;
    QTemporaryDir dir;
    const std::string pdf = dir.filePath(QStringLiteral("print.pdf")).toStdString();
    const auto child = [&](const char* kind, std::size_t bytes, std::size_t count) {
        return *bench::runChild(
            argv[0], {std::string("--child=") + kind, std::to_string(bytes), pdf}, count);
    };
    const std::vector<double> smallRun = child("print", small, 3);
    const std::vector<double> largeRun = child("print", large, 3);
    const std::vector<double> floor = child("floor", small, 1);

    const auto mb = [](double bytes) { return bytes / 1e6; };
    std::printf("print_%.0fMB: %.2f s floor %.2f s %s (target 1.5)\n", mb(double(small)),
                smallRun[0], floor[0], bench::timeRatio(smallRun[0], floor[0]).c_str());
    constexpr double AllowedMb = 16;
    for (const auto& [bytes, run] : {std::pair{small, smallRun}, std::pair{large, largeRun}}) {
        const double peakMb = run[1] / 1024;
        std::printf("print_%.0fMB_memory: peak %.1f MB beyond the model (model %.1f MB) ratio "
                    "%.2f (target 1.0 of %.0f MB)\n",
                    mb(double(bytes)), peakMb, run[2] / 1024, peakMb / AllowedMb, AllowedMb);
    }
    // What the larger text adds to the peak: nothing that grows with the text.
    constexpr double AllowedGrowthMb = 4;
    const double growthMb = (largeRun[1] - smallRun[1]) / 1024;
    std::printf("print_memory_growth: %.0f MB %.1f MB, %.0f MB %.1f MB, growth %.1f MB ratio "
                "%.2f (target 1.0 of %.0f MB)\n",
                mb(double(small)), smallRun[1] / 1024, mb(double(large)), largeRun[1] / 1024,
                growthMb, std::abs(growthMb) / AllowedGrowthMb, AllowedGrowthMb);
    return 0;
}
