// The memo's own view alone, shown over a text model: keys typed into the middle of a
// long line and of a file of short lines, timed from the key event to the end of the
// viewport's paint, flush included; and one screen painted at the end of a long line and
// of a large file, once the view is idle (the first scroll counts). Each shape runs in a
// child process of its own. Usage: bench_text_view --mode=smoke|full;
// a child: --child=typing|scroll SHAPE BYTES.
#include "bench/bench_support.h"
#include "document/text_model.h"
#include "ui/text_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace velorn;

namespace {

constexpr int Keys = 50;

std::string textOf(bool lines, std::size_t bytes) {
    if (!lines)
        return std::string(bytes, 'x');
    std::string line;
    for (int i = 0; i < 78; ++i)
        line.push_back(static_cast<char>('a' + i % 26));
    line += "\r\n";
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += line;
    text.resize(bytes);
    return text;
}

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

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// One key, from its event to the end of the paint it asks for, in milliseconds.
double keyToPaint(TextView& view, PaintCounter& counter, Qt::Key key, const QString& text) {
    const int paints = counter.paints;
    const bench::Stopwatch stopwatch;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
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

// Prints "median p95 longest" of the keys, or "ms" of the scroll.
int child(int argc, char** argv, const std::string& kind, bool lines, std::size_t bytes) {
    QApplication app(argc, argv);
    TextModel model;
    model.load(textOf(lines, bytes));
    TextView view(&model);
    view.resize(800, 600);
    view.show();
    view.activateWindow();
    view.setFocus();
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    settle();
    if (kind == "typing") {
        const std::int64_t line = model.lineCount() / 2;
        view.setCaret(model.lineStart(line) + model.lineLength(line) / 2);
        settle();
        std::vector<double> times;
        for (int key = 0; key < Keys; ++key)
            times.push_back(keyToPaint(view, counter, Qt::Key_X, QStringLiteral("x")));
        std::sort(times.begin(), times.end());
        std::printf("%.3f %.3f %.3f\n", times[times.size() / 2],
                    times[(times.size() * 95 + 99) / 100 - 1], times.back());
        return 0;
    }
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    const int paints = counter.paints;
    const bench::Stopwatch stopwatch;
    QApplication::sendEvent(&view, &end);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double ms = stopwatch.elapsed().wall * 1000;
    if (counter.paints == paints || view.caret() != model.size()) {
        std::fprintf(stderr, "the scroll to the end painted nothing\n");
        return 1;
    }
    std::printf("%.3f 0 0\n", ms);
    return 0;
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double longest = 0;
};

Figures runChild(const char* self, const char* kind, const char* shape, std::size_t bytes) {
    const std::string command =
        std::string("'") + self + "' --child=" + kind + " " + shape + " " + std::to_string(bytes);
    FILE* pipe = ::popen(command.c_str(), "r");
    Figures figures;
    if (!pipe ||
        std::fscanf(pipe, "%lf %lf %lf", &figures.median, &figures.p95, &figures.longest) != 3) {
        std::fprintf(stderr, "%s failed\n", command.c_str());
        std::exit(1);
    }
    if (::pclose(pipe) != 0)
        std::exit(1);
    return figures;
}

struct Shape {
    const char* name;
    bool lines;
    std::size_t bytes;
};

} // namespace

int main(int argc, char** argv) {
    std::string mode = "full";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--child=", 0) == 0 && i + 2 < argc)
            return child(argc, argv, arg.substr(8), std::string(argv[i + 1]) == "lines",
                         std::stoull(argv[i + 2]));
        if (arg == "--mode=smoke" || arg == "--mode=full") {
            mode = arg.substr(7);
        } else {
            std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
            return 2;
        }
    }
    const std::size_t mb = 1'000'000;
    const bool full = mode == "full";
    const std::vector<Shape> typing =
        full ? std::vector<Shape>{{"one_line_10MB", false, 10 * mb}, {"lines_50MB", true, 50 * mb}}
             : std::vector<Shape>{{"one_line_1MB", false, mb}, {"lines_2MB", true, 2 * mb}};
    const std::vector<Shape> scroll =
        full
            ? std::vector<Shape>{{"one_line_40MB", false, 40 * mb}, {"lines_200MB", true, 200 * mb}}
            : std::vector<Shape>{{"one_line_1MB", false, mb}, {"lines_2MB", true, 2 * mb}};
    double load[3] = {0, 0, 0};
    for (const Shape& shape : typing) {
        const Figures figures =
            runChild(argv[0], "typing", shape.lines ? "lines" : "line", shape.bytes);
        ::getloadavg(load, 3);
        std::printf("text_view_typing_%s: median %.2f ms p95 %.2f ms longest %.2f ms of %d keys, "
                    "load average %.2f ratio %.2f (target 1.0 of 16 ms for p95)\n",
                    shape.name, figures.median, figures.p95, figures.longest, Keys, load[0],
                    figures.p95 / 16);
        std::fflush(stdout);
    }
    for (const Shape& shape : scroll) {
        const Figures figures =
            runChild(argv[0], "scroll", shape.lines ? "lines" : "line", shape.bytes);
        ::getloadavg(load, 3);
        std::printf("text_view_scroll_%s: %.2f ms to the end, painted, load average %.2f ratio "
                    "%.2f (target 1.0 of 16 ms)\n",
                    shape.name, figures.median, load[0], figures.median / 16);
        std::fflush(stdout);
    }
    return 0;
}
