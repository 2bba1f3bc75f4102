// The document's costs against their floors, measured in the same run: Open of a large
// text into the memo, Save, and the editor cipher job. Usage: bench_document
// --mode=smoke|full.
#include "bench/bench_support.h"
#include "bench/czech_text.h"
#include "cipher/file_cipher_job.h"
#include "platform/event_loop_turn.h"
#include "platform/gauge.h"
#include "services/services.h"
#include "session/editor_session.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

using namespace velorn;

namespace {

using bench::seconds;

class NoDialog : public velorn::FileDialog {
public:
    bool execute() override { return false; }
    std::string fileName() const override { return {}; }
};

class NoLoadProgress : public velorn::LoadProgress {
public:
    void begin(std::int64_t) override {}
    void advance(std::int64_t) override {}
    void pause() override {}
    void resume() override {}
    bool cancelled() const override { return false; }
    void end() override {}
};

void settle() {
    QCoreApplication::processEvents();
}

// One write() of all the bytes; with `durable`, also fsync() before the close and of
// the folder after it, as a save that lasts must.
void writeWhole(const std::string& name, const std::string& bytes, bool durable = false) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        (durable && ::fsync(fd) != 0) || ::close(fd) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
    if (!durable)
        return;
    const std::string folder = name.substr(0, name.find_last_of('/'));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) {
        std::perror(folder.c_str());
        std::exit(1);
    }
}

// True when the folder lives in memory, where a sync costs nothing.
bool inMemory(const QString& folder) {
    struct statfs info {};
    return ::statfs(folder.toLocal8Bit().constData(), &info) == 0 &&
           (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

void report(const char* name, double measured, double floor, double target) {
    std::printf("%s: %.3f s floor %.3f s, load average %.2f %s (target %.1f)\n", name, measured,
                floor, bench::loadAverage(), bench::timeRatio(measured, floor).c_str(), target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool full = bench::fullSize(argc, argv);
    const std::size_t size = full ? 50'000'000 : 2'000'000;
    // Each figure is the best of a few runs: the first is disturbed by cold caches.
    const int rounds = full ? 2 : 3;

    // On a disk, beside the program (the build folder), not in a temporary folder that
    // may be in memory: a save's syncs are what is measured.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/bench-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "no folder for the files beside the program\n");
        return 1;
    }
    if (inMemory(dir.path()))
        std::fprintf(stderr, "note: %s is in memory; the syncs cost nothing there\n",
                     qPrintable(dir.path()));
    const std::string source = dir.filePath(QStringLiteral("source.txt")).toStdString();
    const std::string text = makeText(size);
    writeWhole(source, text);

    // Any message but the file cipher's question means the run went wrong.
    bench::Messages messages(bench::Messages::OnUnexpected::Exit);
    NoDialog dialog;
    QtEventLoopTurn turn;
    Gauge gauge;
    gauge.resize(800, 20);
    const velorn::JobServices services{gauge, messages, turn};

    // Open: the file into the memo until it is shown, against the physical floor of a
    // load (the file read into memory, one memchr pass for line ends).
    double open = 1e9;
    double openFloor = 1e9;
    for (int round = 0; round < rounds; ++round) {
        openFloor = std::min(openFloor, seconds([&] {
                                 if (bench::physicalFloor(source) < 0)
                                     std::exit(1);
                             }));
        {
            MemoEdit memo;
            memo.resize(800, 600);
            open = std::min(open, seconds([&] {
                                memo.memoText().loadFromFile(source);
                                memo.show();
                                settle();
                            }));
            if (memo.text() != text) {
                std::fprintf(stderr, "the memo does not hold the file's text\n");
                return 1;
            }
        }
    }
    report("document_open", open, openFloor, 4.0);

    // Save: the loaded text into its bound file, against one write() of the same bytes.
    // The editor as the main window builds it, its text opened from that file.
    MemoEdit memo;
    memo.resize(800, 600);
    MemoDisplay display(memo);
    NoLoadProgress loadProgress;
    EditorSession session(EditorServices{dialog, dialog, messages, gauge, turn, nullptr,
                                         loadProgress, display, &windows1250Byte});
    memo.showText(session.text());
    session.activationReset();
    const std::string saved = dir.filePath(QStringLiteral("saved.txt")).toStdString();
    writeWhole(saved, text);
    session.openWithoutAsking(saved);
    memo.show();
    settle();
    const std::string floorName = dir.filePath(QStringLiteral("floor.txt")).toStdString();
    double save = 1e9;
    double durableFloor = 1e9;
    // Each starts with nothing dirty in the page cache, so that none pays for the
    // write-back of the one before.
    for (int round = 0; round < 2 * rounds; ++round) {
        ::sync();
        durableFloor = std::min(durableFloor, seconds([&] { writeWhole(floorName, text, true); }));
        ::sync();
        save = std::min(save, seconds([&] {
                            if (!session.save())
                                std::exit(1);
                        }));
    }
    // The save makes its copy durable, renames it and syncs the folder, so its floor is a
    // write that lasts as well: against a write left in the page cache it would measure
    // the disk, not the save.
    report("document_save_vs_durable_write", save, durableFloor, 1.3);

    // In place (the file has a second link): the old bytes go to a synced backup first,
    // so it writes and syncs twice what the floor does.
    const std::string linkName = dir.filePath(QStringLiteral("second-link.txt")).toStdString();
    if (::link(session.boundFile().c_str(), linkName.c_str()) != 0) {
        std::perror(linkName.c_str());
        return 1;
    }
    double inPlace = 1e9;
    for (int round = 0; round < 2 * rounds; ++round) {
        ::sync();
        inPlace = std::min(inPlace, seconds([&] {
                               if (!session.save())
                                   std::exit(1);
                           }));
    }
    report("document_save_in_place_vs_durable_write", inPlace, durableFloor, 2.5);
    // The second name goes with the bench's folder if not here.
    ::unlink(linkName.c_str());

    // The editor cipher job, against its parts done apart: Save, the file cipher of the
    // same bytes, and Open of the result.
    const std::string ciphered = dir.filePath(QStringLiteral("ciphered.txt")).toStdString();
    velorn::ErrorFlag errorFlag;
    // The median of five alternated runs of each: the disk's write-back stalls now and
    // then for longer than the target's margin, which the best of two would catch or not.
    std::vector<double> jobs;
    std::vector<double> jobFloors;
    for (int round = 0; round < 5; ++round) {
        ::sync();
        jobFloors.push_back(seconds([&] {
            if (!session.save())
                std::exit(1);
            velorn::cipherFile(true, session.boundFile(), ciphered, errorFlag, services);
            MemoEdit result;
            result.resize(800, 600);
            result.memoText().loadFromFile(ciphered);
            result.show();
            settle();
        }));
        ::sync();
        jobs.push_back(seconds([&] {
            session.cipherText(round % 2 == 0);
            settle();
        }));
    }
    report("document_cipher_job", bench::median(jobs), bench::median(jobFloors), 1.3);
    return 0;
}
