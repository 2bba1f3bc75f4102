// Printing the memo's text to PDF, a page at a time, against Qt's own print of a text
// document holding the same text: the time, and the peak memory beyond the text itself.
// bench_print --mode=smoke|full.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "ui/text_printing.h"

#include <QApplication>
#include <QFont>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Starts the peak resident memory again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Run {
    double seconds = 0;
    long peakBeyondKb = 0;
};

Run measure(const std::function<void(QPrinter&)>& print, const QString& file) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    resetPeak();
    const long before = bench::statusKb("VmRSS");
    Run run;
    run.seconds = bench::seconds([&] { print(printer); });
    run.peakBeyondKb = bench::statusKb("VmHWM") - before;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool full = bench::fullSize(argc, argv);
    const std::size_t size = full ? 10'000'000 : 1'000'000;
    const std::string text = makeText(size);
    const QFont font(QStringLiteral("MS Sans Serif"), 8);
    QTemporaryDir dir;

    const Run ours = measure(
        [&](QPrinter& printer) {
            const velorn::TextPrinting printing(font, Qt::black);
            if (printing.print(text, printer, {}) != velorn::TextPrinting::Outcome::Printed) {
                std::fprintf(stderr, "the print failed\n");
                std::exit(1);
            }
        },
        dir.filePath(QStringLiteral("ours.pdf")));
    // Qt's own: the whole text in one document, laid out before the first page.
    const Run floor = measure(
        [&](QPrinter& printer) {
            QTextDocument document(velorn::decodeWindows1250(text));
            document.setDefaultFont(font);
            document.print(&printer);
        },
        dir.filePath(QStringLiteral("floor.pdf")));

    const auto mb = static_cast<double>(text.size()) / 1e6;
    std::printf("print_%.0fMB: %.2f s floor %.2f s %s (target 1.5)\n", mb, ours.seconds,
                floor.seconds, bench::timeRatio(ours.seconds, floor.seconds).c_str());
    std::printf("print_%.0fMB_memory: peak %.1f MB beyond the text, floor %.1f MB ratio %.2f "
                "(target 0.5)\n",
                mb, static_cast<double>(ours.peakBeyondKb) / 1024,
                static_cast<double>(floor.peakBeyondKb) / 1024,
                static_cast<double>(ours.peakBeyondKb) / static_cast<double>(floor.peakBeyondKb));
    return 0;
}
