// The file cipher job against its physical floor, measured in the same run: the same
// bytes read in 64 KiB blocks, shifted line by line and written in 64 KiB blocks, with no
// event loop and no gauge, and synced as the job syncs them. Also the longest gap between
// two event-loop turns, and how the job's peak memory grows with the file.
// Usage: bench_file_cipher --mode=smoke|full, or --single-job=FILE to time one job alone.
#include "bench/bench_support.h"
#include "cipher/cipher_lines.h"
#include "cipher/file_cipher_job.h"
#include "platform/event_loop_turn.h"
#include "services/services.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace velorn;

namespace {

using bench::Stopwatch;
using bench::Times;

constexpr std::int64_t MB = 1024 * 1024;
// The hidden flag with which the bench runs one job in a process of its own.
constexpr const char* SingleJobFlag = "--single-job=";

class Gauge : public velorn::ProgressGauge {
public:
    void setProgress(std::int64_t percent) override {
        const int clamped = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
        if (clamped != position)
            position = clamped;
    }
    int position = 0;
};

// A file of 80-byte lines: 78 bytes of text and CR LF.
bool generate(const std::string& name, std::int64_t bytes) {
    std::string line;
    const char* words = "the quick brown fox jumps over the lazy dog, Prilis zlutoucky kun upel ";
    while (line.size() < 78)
        line += words;
    line.resize(78);
    line += "\r\n";
    std::string chunk;
    while (chunk.size() < static_cast<std::size_t>(MB))
        chunk += line;
    chunk.resize(static_cast<std::size_t>(MB) / 80 * 80);

    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::int64_t left = bytes; left > 0 && ok;) {
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(left, chunk.size()));
        ok = ::write(fd, chunk.data(), take) == static_cast<ssize_t>(take);
        left -= static_cast<std::int64_t>(take);
    }
    return ::close(fd) == 0 && ok;
}

// The floor's read and write blocks.
constexpr std::size_t FloorBlock = 64 * 1024;

// The floor: every byte read and written in 64 KiB blocks, each line shifted on the way
// (a line reaching past its block is shifted in its pieces), and the copy made durable
// as the job makes it before its question: the file synced, then its folder.
Times floorTimes(const std::string& source, const std::string& target) {
    const Stopwatch stopwatch;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        return {};
    std::string block(FloorBlock, '\0');
    std::string line;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // Each line's text is shifted as a string of its own, as the job shifts it; the
        // line ends stay.
        std::size_t at = 0;
        const auto end = static_cast<std::size_t>(got);
        while (at < end) {
            const void* cr = std::memchr(block.data() + at, '\r', end - at);
            const std::size_t stop =
                cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - block.data()) : end;
            line.assign(block, at, stop - at);
            velorn::shiftBytes(line, true);
            block.replace(at, line.size(), line);
            at = stop < end ? stop + 1 : end;
            if (at < end && block[at] == '\n')
                ++at;
        }
        if (::write(out, block.data(), static_cast<std::size_t>(got)) != got) {
            ok = false;
            break;
        }
    }
    ok = (::close(in) == 0) && ok;
    ok = (::fsync(out) == 0) && ok;
    ok = (::close(out) == 0) && ok;
    const std::string folder = target.substr(0, target.find_last_of('/'));
    const int entries = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = entries >= 0 && ::fsync(entries) == 0 && ok;
    if (entries >= 0)
        ::close(entries);
    return ok ? stopwatch.elapsed() : Times{};
}

struct JobRun {
    Times times;
    qint64 longestGapNs = 0;
};

JobRun runJob(const std::string& source, const std::string& target) {
    Gauge gauge;
    bench::Messages messages;
    QtEventLoopTurn turn;
    velorn::ErrorFlag fileErrorFlag;
    const Stopwatch stopwatch;
    velorn::cipherFile(true, source, target, fileErrorFlag, {gauge, messages, turn});
    JobRun run;
    run.times = stopwatch.elapsed();
    run.longestGapNs = turn.longestGapNs();
    if (messages.failed || gauge.position != 100)
        run.times = {};
    return run;
}

// Runs one job in a process of its own, for its peak memory and its longest gap.
struct SingleJob {
    double maxRssMB = -1;
    double longestGapMs = -1;
};

// The peak resident memory of this process in KiB. The high-water mark of the address
// space made at exec, not ru_maxrss: that one keeps the size of the parent the process
// was forked from.
long peakMemoryKb() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(status);
        if (kb >= 0)
            return kb;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int singleJobMain(const std::string& source) {
    const std::string target = source + ".out";
    const JobRun run = runJob(source, target);
    ::unlink(target.c_str());
    if (run.times.wall < 0)
        return 1;
    std::printf("%ld %lld %.3f\n", peakMemoryKb(), static_cast<long long>(run.longestGapNs),
                run.times.wall);
    return 0;
}

SingleJob singleJob(const std::string& source) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromStdString(SingleJobFlag + source)});
    SingleJob result;
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return result;
    long rssKb = 0;
    long long gapNs = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%ld %lld", &rssKb, &gapNs) == 2) {
        result.maxRssMB = static_cast<double>(rssKb) / 1024.0;
        result.longestGapMs = static_cast<double>(gapNs) / 1e6;
    }
    return result;
}

std::string sizeLabel(std::int64_t bytes) {
    return bytes >= 1024 * MB ? std::to_string(bytes / (1024 * MB)) + "GB"
                              : std::to_string(bytes / MB) + "MB";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    bool full = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(SingleJobFlag, 0) == 0)
            return singleJobMain(arg.substr(std::strlen(SingleJobFlag)));
        if (arg == "--mode=full")
            full = true;
        else if (arg != "--mode=smoke") {
            std::fprintf(stderr, "usage: %s --mode=smoke|full\n", argv[0]);
            return 2;
        }
    }

    const std::int64_t throughputSize = (full ? 100 : 16) * MB;
    const std::int64_t smallSize = 1 * MB;
    const std::int64_t largeSize = (full ? 1024 : 16) * MB;
    // The machine is shared: the best of several alternating rounds is the least
    // disturbed figure of each.
    const int rounds = 5;

    QTemporaryDir dir; // under $TMPDIR, removed with everything in it
    if (!dir.isValid())
        return 1;
    const std::string source = dir.filePath("source.txt").toStdString();
    const std::string target = dir.filePath("target.txt").toStdString();

    // Throughput.
    if (!generate(source, throughputSize))
        return 1;
    Times floorBest{1e300, 1e300};
    Times jobBest{1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        ::unlink(target.c_str());
        const Times floor = floorTimes(source, target);
        ::unlink(target.c_str());
        const Times job = runJob(source, target).times;
        if (floor.wall <= 0 || job.wall <= 0) {
            std::fprintf(stderr, "file_cipher_throughput: a run failed\n");
            return 1;
        }
        floorBest = {std::min(floorBest.wall, floor.wall), std::min(floorBest.cpu, floor.cpu)};
        jobBest = {std::min(jobBest.wall, job.wall), std::min(jobBest.cpu, job.cpu)};
    }
    ::unlink(target.c_str());
    ::unlink(source.c_str());
    const double mbytes = static_cast<double>(throughputSize) / static_cast<double>(MB);
    std::printf("file_cipher_throughput: job %.1f MB/s floor %.1f MB/s on %s, cpu %.3f s floor "
                "%.3f s, load average %.2f %s (target 1.4)\n",
                mbytes / jobBest.wall, mbytes / floorBest.wall, sizeLabel(throughputSize).c_str(),
                jobBest.cpu, floorBest.cpu, bench::loadAverage(),
                bench::timeRatio(jobBest.wall, floorBest.wall).c_str());
    std::fflush(stdout);

    // Memory and turn gaps: one job per process, on a small and on a large file.
    const std::string small = dir.filePath("small.txt").toStdString();
    const std::string large = dir.filePath("large.txt").toStdString();
    if (!generate(small, smallSize))
        return 1;
    const SingleJob smallRun = singleJob(small);
    ::unlink(small.c_str());
    if (!generate(large, largeSize))
        return 1;
    const SingleJob largeRun = singleJob(large);
    ::unlink(large.c_str());
    if (smallRun.maxRssMB < 0 || largeRun.maxRssMB < 0) {
        std::fprintf(stderr, "file_cipher_memory: a single job failed\n");
        return 1;
    }

    std::printf("file_cipher_turn_gap: longest %.1f ms on %s ratio %.2f (target 20 ms)\n",
                largeRun.longestGapMs, sizeLabel(largeSize).c_str(), largeRun.longestGapMs / 20.0);
    // A larger file that happens to peak a little lower has not grown.
    const double growth = std::max(0.0, largeRun.maxRssMB - smallRun.maxRssMB);
    std::printf("file_cipher_memory: %s %.1f MB %s %.1f MB growth %.1f MB ratio %.2f "
                "(target 8 MB)\n",
                sizeLabel(smallSize).c_str(), smallRun.maxRssMB, sizeLabel(largeSize).c_str(),
                largeRun.maxRssMB, growth, growth / 8.0);
    return 0;
}
