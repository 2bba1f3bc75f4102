// Run by tst_memo in a memory group of its own: joins the group given, builds about the
// largest text of ordinary lines that the memo's check lets in under the group's real
// figures (a little below, as the figures move between the measure and the load), loads
// it and saves it. A Save that needs more than the load was let take is killed by
// the kernel; each other ending has an exit code of its own.
// Usage: memo_under_limit PROCS_FILE FOLDER

#include "document/memo_text.h"
#include "textfile/errors.h"
#include "ui/windows1250.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace velorn;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    {
        QFile procs(QString::fromLocal8Bit(argv[1]));
        if (!procs.open(QIODevice::WriteOnly) || procs.write("0") != 1 || !procs.flush())
            return 5;
    }
    QApplication app(argc, argv);
    const std::string folder = argv[2];
    MemoText memo(&windows1250Byte);
    const auto free = freeMemoryForText();
    if (!free)
        return 6;
    const std::string line = "Řádek obyčejného textu, jaký má každý dopis nebo zápis.\r\n";
    std::int64_t low = 0;
    std::int64_t high = std::int64_t{1} << 24;
    while (low < high) {
        const std::int64_t middle = (low + high + 1) / 2;
        if (memo.memoryNeed(middle * static_cast<std::int64_t>(line.size())) <= *free / 20 * 19)
            low = middle;
        else
            high = middle - 1;
    }
    {
        std::FILE* file = std::fopen((folder + "/in.txt").c_str(), "wb");
        if (!file)
            return 7;
        for (std::int64_t i = 0; i < low; ++i)
            std::fwrite(line.data(), 1, line.size(), file);
        if (std::fclose(file) != 0)
            return 7;
    }
    // The file just written sits in the group's page cache, partly on its active list,
    // which the check counts as taken: out of the cache with it, so that the load meets
    // the figures the size was chosen by, however far the write-back has come.
    {
        const int fd = ::open((folder + "/in.txt").c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0 ||
            ::close(fd) != 0)
            return 7;
    }
    std::printf("%lld lines, %lld bytes free for the text\n", static_cast<long long>(low),
                static_cast<long long>(*free));
    std::fflush(stdout);
    try {
        memo.loadFromFile(folder + "/in.txt");
    } catch (const Error&) {
        return 3;
    }
    try {
        memo.saveToFile(folder + "/out.txt");
    } catch (const Error&) {
        return 4;
    }
    return 0;
}
