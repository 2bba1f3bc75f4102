// The memo typed into and scrolled, in two settings: its own view alone over a text
// model ("text_view"), and the memo of the shown main window, its file opened through
// the Open command ("memo"). Keys are typed into the middle of a long line and of a file
// of short lines, each timed from the key event to the end of the viewport's paint,
// flush included; one screen is painted at the end of a long line and of a large file,
// once the view is idle (the first scroll counts). Each run is a child process of its
// own. Usage: bench_text_view --mode=smoke|full; a child: --child=typing|scroll
// view|memo FILE.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "bench/shown_window.h"
#include "document/text_model.h"
#include "ui/memo_edit.h"
#include "ui/text_view.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velorn;

namespace {

constexpr int Keys = 50;

// Counts the viewport's paints, so that a figure without one is no figure.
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
double eventToPaint(TextView& view, PaintCounter& counter, QKeyEvent& press) {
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

// Types the keys, or scrolls to the end, in `view` once it is idle. Prints "median p95
// longest" of the keys, or "ms 0 0" of the scroll.
int measure(const std::string& kind, TextView& view, const TextModel& model) {
    view.activateWindow();
    view.setFocus();
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    bench::untilIdle();
    if (kind == "typing") {
        const std::int64_t line = model.lineCount() / 2;
        view.setCaret(model.lineStart(line) + model.lineLength(line) / 2);
        bench::untilIdle();
        std::vector<double> times;
        for (int key = 0; key < Keys; ++key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            times.push_back(eventToPaint(view, counter, press));
        }
        std::sort(times.begin(), times.end());
        std::printf("%.3f %.3f %.3f\n", times[times.size() / 2],
                    times[(times.size() * 95 + 99) / 100 - 1], times.back());
        return 0;
    }
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    const double ms = eventToPaint(view, counter, end);
    if (view.caret() != model.size()) {
        std::fprintf(stderr, "the caret did not reach the end\n");
        return 1;
    }
    std::printf("%.3f 0 0\n", ms);
    return 0;
}

int child(int argc, char** argv, const bench::Arguments& arguments) {
    if (arguments.childArguments.size() != 2) {
        std::fprintf(stderr, "a child takes a setting and a file\n");
        return 2;
    }
    const std::string& setting = arguments.childArguments[0];
    const std::string& file = arguments.childArguments[1];
    QApplication app(argc, argv);
    if (setting == "view") {
        TextModel model;
        model.load(bench::readFile(file));
        TextView view(&model);
        view.resize(800, 600);
        view.show();
        return measure(arguments.child, view, model);
    }
    bench::NamedDialog dialog(file);
    MainWindow form(nullptr, dialog);
    bench::showAndStart(form);
    form.findChild<QAction*>(QStringLiteral("Otevt1"))->trigger();
    bench::untilIdle();
    auto* memo = form.findChild<MemoEdit*>(QStringLiteral("Memo1"));
    if (!memo || memo->textModel().size() == 0) {
        std::fprintf(stderr, "the file was not opened\n");
        return 1;
    }
    return measure(arguments.child, *memo, memo->textModel());
}

struct Shape {
    const char* name;
    bool lines;
    std::size_t bytes;
};

} // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::parseArguments(argc, argv);
    if (!arguments.child.empty())
        return child(argc, argv, arguments);
    QCoreApplication app(argc, argv);
    const std::size_t mb = 1'000'000;
    const bool full = arguments.full;
    const std::vector<Shape> typing =
        full ? std::vector<Shape>{{"one_line_10MB", false, 10 * mb}, {"lines_50MB", true, 50 * mb}}
             : std::vector<Shape>{{"one_line_1MB", false, mb}, {"lines_2MB", true, 2 * mb}};
    const std::vector<Shape> scroll =
        full
            ? std::vector<Shape>{{"one_line_40MB", false, 40 * mb}, {"lines_200MB", true, 200 * mb}}
            : std::vector<Shape>{{"one_line_1MB", false, mb}, {"lines_2MB", true, 2 * mb}};

    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("source.txt")).toStdString();
    const auto writeShape = [&](const Shape& shape) {
        const std::string text = shape.lines ? makeText(shape.bytes) : makeLine(shape.bytes);
        std::ofstream(file, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    const char* settings[][2] = {{"view", "text_view"}, {"memo", "memo"}};
    for (const Shape& shape : typing) {
        writeShape(shape);
        for (const auto& [setting, prefix] : settings) {
            const std::vector<double> figures =
                *bench::runChild(argv[0], {"--child=typing", setting, file}, 3);
            std::printf("%s_typing_%s: median %.2f ms p95 %.2f ms longest %.2f ms of %d keys, "
                        "load average %.2f ratio %.2f (target 1.0 of 16 ms for p95)\n",
                        prefix, shape.name, figures[0], figures[1], figures[2], Keys,
                        bench::loadAverage(), figures[1] / 16);
            std::fflush(stdout);
        }
    }
    for (const Shape& shape : scroll) {
        writeShape(shape);
        for (const auto& [setting, prefix] : settings) {
            const std::vector<double> figures =
                *bench::runChild(argv[0], {"--child=scroll", setting, file}, 3);
            std::printf("%s_scroll_%s: %.2f ms to the end, painted, load average %.2f ratio "
                        "%.2f (target 1.0 of 16 ms)\n",
                        prefix, shape.name, figures[0], bench::loadAverage(), figures[0] / 16);
            std::fflush(stdout);
        }
    }
    return 0;
}
