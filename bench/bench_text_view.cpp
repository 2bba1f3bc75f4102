// The memo typed into and scrolled, in two settings: its own view alone over a text
// model ("text_view"), and the memo of the shown main window, its file opened through
// the Open command ("memo"). Keys are typed into the middle of a long line and of a file
// of short lines, each timed from the key event to the end of the viewport's paint,
// flush included; one screen is painted at the end of a long line and of a large file,
// once the view is idle (the first scroll counts). In the memo of the shown window,
// keys typed after jumps between the start, the middle and the end, against the memmove of
// the distance jumped; and under an X server (Xvfb), Ctrl+A, Ctrl+C and Shift+Left over the
// whole text, against a memcpy of it and the clipboard's own cost. Each run is a child
// process of its own. Usage: bench_text_view --mode=smoke|full; a child:
// --child=typing|typing_bar|scroll|far|select view|memo FILE. With the search bar open and a
// word counted over the text, keys typed into the memo, and the count's time to be whole
// again after each key.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "bench/shown_window.h"
#include "document/text_model.h"
#include "ui/memo_edit.h"
#include "ui/search_bar.h"
#include "ui/selection_mime_data.h"
#include "ui/text_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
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

constexpr int Keys = 50;
constexpr int FarKeys = 30;
constexpr int ShiftKeys = 10;

// Counts the viewport's paints, so that a figure without one is no figure.

// The time until the search bar's count is whole again, in milliseconds; it counts at idle
// turns of the event loop.
double untilCounted(const SearchBar& bar) {
    const bench::Stopwatch stopwatch;
    while (bar.countText().isEmpty())
        QCoreApplication::processEvents();
    return stopwatch.elapsed().wall * 1000;
}

// Keys typed into the middle of the text with the search bar open and a common word
// counted, each key once the count is whole again, as between a typist's keys. Prints
// "median p95 longest" of the keys, the first whole count and the median recount after a
// key, in milliseconds.
int typeWithBarOpen(MainWindow& form, TextView& view, const TextModel& model) {
    form.findChild<QAction*>(QStringLiteral("Hledat1"))->trigger();
    auto* field = form.findChild<QLineEdit*>(QStringLiteral("SearchField"));
    auto& bar = form.searchBar();
    field->setText(QStringLiteral("kůň"));
    const double firstCount = untilCounted(bar);
    if (!bar.countText().startsWith(QStringLiteral("Nalezeno: "))) {
        std::fprintf(stderr, "the count is \"%s\"\n", qPrintable(bar.countText()));
        return 1;
    }
    view.activateWindow();
    view.setFocus();
    bench::PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    const std::int64_t line = model.lineCount() / 2;
    view.setCaret(model.lineStart(line) + model.lineLength(line) / 2);
    bench::untilIdle();
    std::vector<double> times;
    std::vector<double> recounts;
    for (int key = 0; key < Keys; ++key) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        times.push_back(bench::eventToPaint(view, counter, press));
        recounts.push_back(untilCounted(bar));
    }
    std::sort(times.begin(), times.end());
    std::sort(recounts.begin(), recounts.end());
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", times[times.size() / 2],
                times[(times.size() * 95 + 99) / 100 - 1], times.back(), firstCount,
                recounts[recounts.size() / 2]);
    return 0;
}

// Types the keys, or scrolls to the end, in `view` once it is idle. Prints "median p95
// longest" of the keys, or "ms 0 0" of the scroll.
int measure(const std::string& kind, TextView& view, const TextModel& model) {
    view.activateWindow();
    view.setFocus();
    bench::PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    bench::untilIdle();
    if (kind == "typing") {
        const std::int64_t line = model.lineCount() / 2;
        view.setCaret(model.lineStart(line) + model.lineLength(line) / 2);
        bench::untilIdle();
        std::vector<double> times;
        for (int key = 0; key < Keys; ++key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            times.push_back(bench::eventToPaint(view, counter, press));
        }
        std::sort(times.begin(), times.end());
        std::printf("%.3f %.3f %.3f\n", times[times.size() / 2],
                    times[(times.size() * 95 + 99) / 100 - 1], times.back());
        return 0;
    }
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    const double ms = bench::eventToPaint(view, counter, end);
    if (view.caret() != model.size()) {
        std::fprintf(stderr, "the caret did not reach the end\n");
        return 1;
    }
    std::printf("%.3f 0 0\n", ms);
    return 0;
}

double millisecondsOf(const std::function<void()>& work) {
    const bench::Stopwatch stopwatch;
    work();
    return stopwatch.elapsed().wall * 1000;
}

// Keys typed at the start, the middle and the end in turn, each after a jump there: Ctrl+Home,
// the caret put in the middle as a click puts it, Ctrl+End. Prints per key its time from
// the key event to the end of the paint, and the time a memmove of the distance that the
// edit point jumped takes in a buffer as large as the text (the least copy a gap buffer
// can make of it), the best of two.
int typeFar(TextView& view, const TextModel& model) {
    view.activateWindow();
    view.setFocus();
    bench::PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    bench::untilIdle();
    // A load leaves the edit point at the end.
    std::int64_t editPoint = model.size();
    std::vector<double> times;
    std::vector<std::int64_t> distances;
    for (int key = 0; key < FarKeys; ++key) {
        switch (key % 3) {
        case 0: {
            QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
            bench::eventToPaint(view, counter, home);
            break;
        }
        case 1: {
            std::int64_t middle = model.size() / 2;
            if (middle > 0 && model.byteAt(middle - 1) == '\r')
                ++middle;
            view.setCaret(middle);
            break;
        }
        default: {
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            bench::eventToPaint(view, counter, end);
            break;
        }
        }
        bench::untilIdle();
        const std::int64_t at = view.caret();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        times.push_back(bench::eventToPaint(view, counter, press));
        distances.push_back(std::abs(at - editPoint));
        editPoint = at + 1;
    }
    const auto size = static_cast<std::size_t>(model.size());
    std::vector<char> buffer(size + (std::size_t{1} << 16), 'b');
    for (int key = 0; key < FarKeys; ++key) {
        const auto distance = static_cast<std::size_t>(distances[static_cast<std::size_t>(key)]);
        double best = 1e9;
        for (int round = 0; round < 2; ++round)
            best = std::min(best, millisecondsOf([&] {
                                std::memmove(buffer.data() + (round == 0 ? 1 << 16 : 0),
                                             buffer.data() + (round == 0 ? 0 : 1 << 16), distance);
                            }));
        std::printf("%.3f %.3f\n", times[static_cast<std::size_t>(key)], best);
    }
    return 0;
}

// Under an X server: Ctrl+A, Ctrl+C and Shift+Left over the whole text, each timed from the
// key event to the end of the paint. Prints "ctrlA ctrlC shiftP95 shiftLongest memcpy
// clipboard": a memcpy of the text into fresh memory, and the clipboard taking a small
// text, timed the same way.
int selectAndCopy(TextView& view, const TextModel& model) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) {
        std::fprintf(stderr, "no primary selection: not an X server\n");
        return 1;
    }
    view.activateWindow();
    view.setFocus();
    bench::PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    bench::untilIdle();
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    const double selectAll = bench::eventToPaint(view, counter, all);
    bench::untilIdle();
    // The clipboard taking a small text, as Ctrl+C then gives it the selection.
    const double clipboardCost = millisecondsOf([&] {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("x"));
        clipboard->setMimeData(data);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });
    bench::untilIdle();
    // Ctrl+C paints nothing of its own: timed to the end of the events it posts.
    const double copy = millisecondsOf([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        QApplication::sendEvent(&view, &release);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    });
    bench::untilIdle();
    std::vector<double> shifts;
    for (int key = 0; key < ShiftKeys; ++key) {
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
        shifts.push_back(bench::eventToPaint(view, counter, left));
    }
    bench::untilIdle();
    const auto* copied = qobject_cast<const SelectionMimeData*>(clipboard->mimeData());
    const auto* primary =
        qobject_cast<const SelectionMimeData*>(clipboard->mimeData(QClipboard::Selection));
    if (!copied || !copied->hasText() || !primary || primary->textsMade() != 0 ||
        !view.hasSelection() || view.caret() > model.size() - ShiftKeys) {
        std::fprintf(stderr,
                     "the selection or the copy is not what was asked for (copy %d, primary %d, "
                     "texts made %d, caret %lld of %lld)\n",
                     copied != nullptr, primary != nullptr, primary ? primary->textsMade() : -1,
                     static_cast<long long>(view.caret()), static_cast<long long>(model.size()));
        return 1;
    }
    std::sort(shifts.begin(), shifts.end());
    const std::string text = model.text();
    double copyFloor = 1e9;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<char[]> fresh;
        copyFloor = std::min(copyFloor, millisecondsOf([&] {
                                 fresh.reset(new char[text.size()]);
                                 std::memcpy(fresh.get(), text.data(), text.size());
                             }));
    }
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f\n", selectAll, copy,
                shifts[(shifts.size() * 95 + 99) / 100 - 1], shifts.back(), copyFloor,
                clipboardCost);
    return 0;
}

int child(int argc, char** argv, const bench::Arguments& arguments) {
    if (arguments.childArguments.size() != 2) {
        std::fprintf(stderr, "a child takes a setting and a file\n");
        return 2;
    }
    const std::string& setting = arguments.childArguments[0];
    const std::string& file = arguments.childArguments[1];
    // The primary selection is X11's.
    if (arguments.child == "select")
        qputenv("QT_QPA_PLATFORM", "xcb");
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
    MemoEdit* memo = bench::openThroughWindow(form);
    if (!memo)
        return 1;
    if (arguments.child == "far")
        return typeFar(*memo, memo->textModel());
    if (arguments.child == "select")
        return selectAndCopy(*memo, memo->textModel());
    if (arguments.child == "typing_bar")
        return typeWithBarOpen(form, *memo, memo->textModel());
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
    // With the search bar open, a common word counted over the whole text: each key
    // against 16 ms, and the count's way back to whole after a key against the first whole
    // count (below it: the text is not counted all over again at each key).
    const Shape counted =
        full ? Shape{"lines_200MB", true, 200 * mb} : Shape{"lines_2MB", true, 2 * mb};
    writeShape(counted);
    {
        const std::vector<double> figures =
            *bench::runChild(argv[0], {"--child=typing_bar", "memo", file}, 5);
        std::printf("memo_typing_bar_open_%s: median %.2f ms p95 %.2f ms longest %.2f ms of %d "
                    "keys, load average %.2f ratio %.2f (target 1.0 of 16 ms for p95)\n",
                    counted.name, figures[0], figures[1], figures[2], Keys, bench::loadAverage(),
                    figures[1] / 16);
        std::printf("memo_recount_after_key_%s: median %.2f ms, the whole count %.2f ms ratio "
                    "%.2f (target below 1.0 of the whole count)\n",
                    counted.name, figures[4], figures[3],
                    figures[3] > 0 ? figures[4] / figures[3] : 0.0);
        std::fflush(stdout);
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

    const std::vector<Shape> far =
        full
            ? std::vector<Shape>{{"lines_200MB", true, 200 * mb}, {"one_line_40MB", false, 40 * mb}}
            : std::vector<Shape>{{"lines_2MB", true, 2 * mb}, {"one_line_1MB", false, mb}};
    for (const Shape& shape : far) {
        writeShape(shape);
        const std::vector<double> figures =
            *bench::runChild(argv[0], {"--child=far", "memo", file}, 2 * FarKeys);
        // Each key against its own allowance: 16 ms, or the memmove of its jump and 6 ms
        // where that copy alone passes 10 ms.
        std::vector<double> times;
        std::vector<double> ratios;
        double longestCopy = 0;
        for (std::size_t key = 0; key < FarKeys; ++key) {
            const double ms = figures[2 * key];
            const double copy = figures[2 * key + 1];
            times.push_back(ms);
            ratios.push_back(ms / (copy > 10 ? copy + 6 : 16));
            longestCopy = std::max(longestCopy, copy);
        }
        std::sort(times.begin(), times.end());
        std::sort(ratios.begin(), ratios.end());
        const std::size_t p95 = (times.size() * 95 + 99) / 100 - 1;
        std::printf("memo_typing_far_%s: median %.2f ms p95 %.2f ms longest %.2f ms of %d keys "
                    "after jumps between the start, the middle and the end, memmove of the "
                    "longest jump %.2f ms, load average %.2f ratio %.2f (target 1.0 of 16 ms, "
                    "or of the jump's memmove + 6 ms where it passes 10 ms, for p95)\n",
                    shape.name, times[times.size() / 2], times[p95], times.back(), FarKeys,
                    longestCopy, bench::loadAverage(), ratios[p95]);
        std::fflush(stdout);
    }

    const Shape selected =
        full ? Shape{"lines_200MB", true, 200 * mb} : Shape{"lines_2MB", true, 2 * mb};
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) {
        std::printf("memo_select_copy_%s: not measured, no xvfb-run for an X server\n",
                    selected.name);
        return 0;
    }
    writeShape(selected);
    const std::vector<double> figures =
        *bench::runChild(xvfb.toLocal8Bit().constData(),
                         {"--auto-servernum", "--server-args=-screen 0 1280x1024x24", argv[0],
                          "--child=select", "memo", file},
                         6);
    const double load = bench::loadAverage();
    std::printf("memo_select_copy_ctrl_a_%s: %.2f ms, painted, load average %.2f ratio %.2f "
                "(target 1.0 of 16 ms)\n",
                selected.name, figures[0], load, figures[0] / 16);
    const double copyAllowed = 2 * figures[4] + figures[5];
    std::printf("memo_select_copy_ctrl_c_%s: %.2f ms, memcpy of the text %.2f ms, the "
                "clipboard's own %.2f ms, load average %.2f ratio %.2f (target 1.0 of twice "
                "the memcpy and the clipboard's own)\n",
                selected.name, figures[1], figures[4], figures[5], load, figures[1] / copyAllowed);
    std::printf("memo_select_copy_shift_left_%s: p95 %.2f ms longest %.2f ms of %d keys, "
                "painted, load average %.2f ratio %.2f (target 1.0 of 16 ms for the longest)\n",
                selected.name, figures[2], figures[3], ShiftKeys, load, figures[3] / 16);
    std::fflush(stdout);
    return 0;
}
