// What the recovery record of the unsaved text costs. Keys typed 50 a second into the
// middle of a large file opened in the shown main window, each timed from the key event
// to the end of its paint, the record kept up to date meanwhile; a large paste's record
// against a durable write of as many bytes into the same runtime folder; the exit at a
// signal (the whole text made durable in the state folder) against a durable write of the
// same bytes into that folder, plus the second it may take beyond it. All in one run.
// Usage: bench_recovery --mode=smoke|full.
#include "bench/shown_window.h"
#include "session/recovery_record.h"
#include "textfile/sys_file.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace velorn;

namespace {

constexpr int Keys = 50;
constexpr double KeyGapMs = 20; // 50 keys a second
constexpr double FrameMs = 16;

// The seconds a durable write of `bytes` into `folder` takes: written, synced, closed.
double durableWrite(const std::string& folder, const TextModel& bytes) {
    const std::string name = folder + "/bench-floor";
    const bench::Stopwatch stopwatch;
    const sysfile::OpenResult opened =
        sysfile::open(name, sysfile::OpenMode::CreateWrite, sysfile::OwnerReadWrite);
    if (opened.error) {
        std::fprintf(stderr, "the floor's file could not be made in %s\n", folder.c_str());
        std::exit(1);
    }
    struct Sink : ByteSink {
        sysfile::Handle handle;
        void write(std::string_view piece) override {
            sysfile::write(handle, piece.data(), piece.size());
        }
    } sink;
    sink.handle = opened.handle;
    bytes.save(sink);
    sysfile::sync(opened.handle);
    sysfile::close(opened.handle);
    const double elapsed = stopwatch.elapsed().wall;
    sysfile::unlink(name);
    return elapsed;
}

// Sends the key and waits for its paint; the milliseconds it took.
double keyToPaint(QWidget& viewport, QWidget& view) {
    bench::PaintCounter counter;
    viewport.installEventFilter(&counter);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    const double ms = bench::eventToPaint(view, counter, press);
    viewport.removeEventFilter(&counter);
    return ms;
}

std::string lines(std::size_t bytes) {
    const std::string line = "Ve\xE8"
                             "er se sn\xE1\xB9\xED nad m\xECstem, lampy se rozsv\xEC"
                             "cuj\xED jedna po druh\xE9.\r\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const bool full = bench::fullSize(argc, argv);
    QApplication app(argc, argv);
    const std::size_t textBytes = (full ? 200 : 20) << 20;
    const std::size_t pasteBytes = (full ? 50 : 5) << 20;
    const char* size = full ? "200MB" : "20MB";
    const char* pasteSize = full ? "50MB" : "5MB";
    const std::string runtime = sysfile::privateRuntimeFolder();
    if (runtime.empty()) {
        std::fprintf(stderr, "no private runtime folder\n");
        return 1;
    }
    QTemporaryDir files;
    const std::string state = files.filePath(QStringLiteral("state")).toStdString();
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state));
    const std::string file = files.filePath(QStringLiteral("dopis.txt")).toStdString();
    {
        const std::string text = lines(textBytes);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }

    // Typing into the shown window, 50 keys a second.
    bench::NamedDialog dialog(file);
    MainWindow form(nullptr, dialog);
    bench::showAndStart(form);
    MemoEdit* memo = bench::openThroughWindow(form);
    if (!memo)
        return 1;
    const TextModel& model = memo->textModel();
    memo->activateWindow();
    memo->setFocus();
    const std::int64_t middle = model.lineCount() / 2;
    memo->setCaret(model.lineStart(middle) + 3);
    bench::untilIdle();
    // A second record over the same text, timed alone: what the record adds to a key.
    UnsavedTextRecord timed(model);
    timed.enable();
    timed.settle(false, file, false);
    std::vector<double> recordTimes;
    const auto listening =
        form.session().textModel().addChangeListener([&](const TextChange& change) {
            const bench::Stopwatch stopwatch;
            timed.changed(change, file);
            recordTimes.push_back(stopwatch.elapsed().wall * 1000);
        });
    std::vector<double> times;
    for (int key = 0; key < Keys; ++key) {
        const bench::Stopwatch gap;
        times.push_back(keyToPaint(*memo->viewport(), *memo));
        while (gap.elapsed().wall * 1000 < KeyGapMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    if (!form.session().recoveryRecord().exists()) {
        std::fprintf(stderr, "no record was kept\n");
        return 1;
    }
    form.session().textModel().removeChangeListener(listening);
    const double firstKey = times.front();
    const double firstRecord = recordTimes.front();
    std::sort(times.begin(), times.end());
    std::sort(recordTimes.begin(), recordTimes.end());
    const double p95 = times[(times.size() * 95 + 99) / 100 - 1];
    std::printf("recovery_record_per_key_%s: median %.3f ms longest %.3f ms, first key %.3f ms "
                "of the %.2f ms the first key took ratio %.2f (target 1.0 of 1 ms)\n",
                size, recordTimes[recordTimes.size() / 2], recordTimes.back(), firstRecord,
                firstKey, recordTimes.back());
    std::printf("recovery_typing_%s: median %.2f ms p95 %.2f ms longest %.2f ms of %d keys at "
                "50 a second, load average %.2f ratio %.2f (target 1.0 of 16 ms for p95)\n",
                size, times[times.size() / 2], p95, times.back(), Keys, bench::loadAverage(),
                p95 / FrameMs);

    // The exit at a signal: the whole text made durable in the state folder.
    sysfile::makePrivateFolder(state + "/velorn-editor");
    const double floorExit = durableWrite(state + "/velorn-editor", model);
    const double exitSeconds =
        bench::seconds([&] { keepDurably(model, form.session().boundFile()); });
    std::printf("recovery_exit_%s: %.3f s, a durable write of the text %.3f s ratio %.2f "
                "(target 1.0 of the write plus 1 s)\n",
                size, exitSeconds, floorExit, exitSeconds / (floorExit + 1.0));

    // A paste's record, against a durable write of the pasted bytes into the same folder.
    TextModel pasted;
    pasted.load(std::string_view("z\xE1klad\r\n"));
    UnsavedTextRecord record(pasted);
    record.enable();
    double recordSeconds = -1;
    pasted.addChangeListener([&](const TextChange& change) {
        const bench::Stopwatch stopwatch;
        record.changed(change, {});
        recordSeconds = stopwatch.elapsed().wall;
    });
    record.settle(true, {}, true);
    pasted.insert(3, lines(pasteBytes));
    TextModel pasteBytesOnly;
    pasteBytesOnly.load(pasted.bytes(3, static_cast<std::int64_t>(pasteBytes)));
    const double floorPaste = durableWrite(runtime, pasteBytesOnly);
    std::printf("recovery_paste_%s: %.3f s, a durable write of it %.3f s in %s ratio %.2f "
                "(target 1.0)\n",
                pasteSize, recordSeconds, floorPaste,
                sysfile::inMemory(runtime) ? "memory" : "a disk", recordSeconds / floorPaste);
    return 0;
}
