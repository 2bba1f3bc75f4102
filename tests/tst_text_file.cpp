// The text-file layer: what a line is, when bytes reach the disk, how opens share a
// file, and which code and text each failure carries.
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorn;
using testing_support::bytesOf;
using testing_support::readBytes;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;

namespace {

// Reads every line the way the line loop does, with both reading steps as one.
QList<QByteArray> readAllLines(TextFile& file) {
    // An error is raised before the line is appended, so a line cut short by a failed fetch leaves
    // through the exception and does not end up in the list.
    QList<QByteArray> lines;
    std::string line;
    // The test comes before each read. An empty file therefore gives an empty list, and a file
    // that ends in CR LF gives no extra empty line after its last one.
    while (!file.endOfInput()) {
        file.readLine(line);
        file.skipLineEnd();
        // The two reading steps only record an error; this call throws it. Without it a failed
        // fetch would look like an ordinary short line.
        file.raiseRecordedError();
        // Built from pointer and length, because a line may hold zero bytes.
        lines.append(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
    }
    return lines;
}

// The code of the IoError that `action` throws, or 0 when it throws none.
int codeOf(const std::function<void()>& action) {
    // Only IoError is caught, so an exception of another type still leaves through the caller.
    // Because 0 means that nothing was thrown, an expected code of 0 in a data row stands for
    // success.
    try {
        action();
    } catch (const IoError& error) {
        return error.code();
    }
    return 0;
}

// Asks the system by path, so it sees what has been written out and not what still sits in a
// TextFile's buffer. A missing file gives -1, which keeps it apart from an empty one with 0.
std::int64_t sizeOnDisk(const QString& path) {
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return -1;
    return info.st_size;
}

// Goes through the shell command and reports only whether it worked. It returns false when the
// command is missing, the user is not root or the file system has no such flag, and the caller
// uses that to skip its test. The command's own message is discarded.
bool setImmutable(const QString& path, bool on) {
    const QString command =
        QStringLiteral("chattr %1i '%2' 2>/dev/null").arg(on ? '+' : '-').arg(path);
    return std::system(command.toLocal8Bit().constData()) == 0;
}

} // namespace

// Qt Test calls each slot ending in _data to build a table, then runs the slot of the same name
// once per row, with init before and cleanup after each run. The planned failures and the call
// counts live in the seam, outside this object, so they must be reset between runs; the folder is
// the only state kept here.
class TstTextFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lines_data();
    void lines();
    void byte26StopsAndStays();
    void lineEndAcrossBufferEdge();
    void failedFetchEndsLineAndIsRetried();
    void failedFetchThatPersistsFailsNextTest();

    void nothingReachesDiskBeforeBufferFullOrClose();
    void bufferDoublesUpToItsLargestSize();
    void failedWriteOutDropsThatBuffer_data();
    void failedWriteOutDropsThatBuffer();
    void failedWriteOutAtCloseKeepsFileOpen();
    void operationsOnClosedVariables_data();
    void operationsOnClosedVariables();

    void createOfFileOpenForReadingFails_data();
    void createOfFileOpenForReadingFails();
    void opensShareByAccess_data();
    void opensShareByAccess();
    void eraseOfOpenFileFails();

    void systemErrorCodes_data();
    void systemErrorCodes();
    void createOfARunningProgramIsASharingConflict();
    void errorTexts_data();
    void errorTexts();
    void openForMeasuringNeedsWriteAccess();
    void memoryFiguresOfThisMachine();
    void roomOfTheGroups_data();
    void roomOfTheGroups();
    void roomOfARealLimitedParent();

    void createReplacingKeepsPermissions();
    void createReplacingLeavesNoStrayFileOnFailure_data();
    void createReplacingLeavesNoStrayFileOnFailure();
    void createReplacingFallsBackInPlace();
    void createReplacingRespectsSharing();
    void safeSaveInPlace_data();
    void safeSaveInPlace();
    void syncOfDevices_data();
    void syncOfDevices();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // The same path as a std::string, the form in which the text-file layer takes its names.
    std::string name(const QString& n) const { return path(n).toStdString(); }
    // Hidden files are listed too, so that a leftover temporary file whose name starts with a dot
    // is noticed. QDir sorts by name by default, which lets the tests compare against a fixed
    // list.
    QStringList entries() const { return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden); }

    // Held by pointer so that each run can have a new folder; dropping the object deletes the
    // folder with all that is in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Failures and counts are cleared first, because the tests count calls from the last reset. If the
// folder cannot be made, the failed check here keeps Qt Test from running the test function.
void TstTextFile::init() {
    seam::reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// The test function's local files are already destroyed at this point, so nothing of theirs is
// open when the folder is removed. The seam is reset even when the test returned early on a failed
// check.
void TstTextFile::cleanup() {
    seam::reset();
    dir_.reset();
}

// Rules behind the rows: a line ends at a CR, and an LF directly after that CR belongs to the same
// line end; an LF elsewhere is content; a byte 26 ends the input wherever it stands; a last line
// needs no line end.
void TstTextFile::lines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray l255(255, 'x');
    const QByteArray l256(256, 'y');
    // Long enough to cross many buffers. With the two short lines around it the input has 100006
    // bytes, while the first nine buffers hold 65408 together, so the line runs on into the tenth.
    const QByteArray l100k(100000, 'z');

    QTest::newRow("empty file, no line") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n") << QList<QByteArray>{"ab", "cd"};
    QTest::newRow("lone CR") << QByteArray("ab\rcd\r") << QList<QByteArray>{"ab", "cd"};
    // The first CR ends "ab". The second CR starts a line end of its own and takes the LF with it,
    // which leaves an empty line between "ab" and "cd".
    QTest::newRow("lone CR then LF of next line")
        << QByteArray("ab\r\r\ncd") << QList<QByteArray>{"ab", "", "cd"};
    QTest::newRow("LF is content") << QByteArray("ab\ncd\n") << QList<QByteArray>{"ab\ncd\n"};
    // The order matters: the LF comes before the CR, so it stays in the first line, and the CR
    // alone ends that line.
    QTest::newRow("LF CR") << QByteArray("ab\n\rcd") << QList<QByteArray>{"ab\n", "cd"};
    QTest::newRow("last line without end")
        << QByteArray("ab\r\ncd") << QList<QByteArray>{"ab", "cd"};
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QList<QByteArray>{"", ""};
    QTest::newRow("CR LF only") << QByteArray("\r\n") << QList<QByteArray>{""};
    // The literal is split because a hex escape takes in all hex digits that follow, and "ef"
    // would be read as part of it. The 26 ends the line "cd" just as the end of the file would.
    QTest::newRow("26 mid-line") << QByteArray("ab\r\ncd\x1a"
                                               "ef\r\ngh\r\n")
                                 << QList<QByteArray>{"ab", "cd"};
    QTest::newRow("26 after line end") << QByteArray("ab\r\n\x1a"
                                                     "cd")
                                       << QList<QByteArray>{"ab"};
    // The LF stands behind the 26, so it must not be joined to the CR as one line end. The CR ends
    // "ab" and the next test finds the end of the input.
    QTest::newRow("26 after CR") << QByteArray("ab\r\x1a\n") << QList<QByteArray>{"ab"};
    QTest::newRow("26 first") << QByteArray("\x1a"
                                            "ab\r\n")
                              << QList<QByteArray>{};
    // The explicit lengths 6 and 4 are needed, since without them the QByteArray would end at the
    // zero byte.
    QTest::newRow("0 and 255 are content")
        << QByteArray("a\0b\xff\r\n", 6) << QList<QByteArray>{QByteArray("a\0b\xff", 4)};
    QTest::newRow("255 bytes") << l255 + "\r\n" + "e" << QList<QByteArray>{l255, "e"};
    // The input has 514 bytes. Buffers of 128 and 256 cover the first 384, so the second line
    // begins in the second buffer and ends in the third.
    QTest::newRow("256 bytes") << l256 + "\r\n" + l256 << QList<QByteArray>{l256, l256};
    QTest::newRow("100000 bytes") << "a\r\n" + l100k + "\r\nb"
                                  << QList<QByteArray>{"a", l100k, "b"};
}

void TstTextFile::lines() {
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, expected);
    writeBytes(path("in"), bytesOf(input));

    // The reader gets only the name here; the file is opened by the next call.
    TextFile file(name("in"));
    file.openForReading();
    QCOMPARE(readAllLines(file), expected);
    file.close();
}

// Reads up to a byte 26 in the middle of a line and then keeps asking, to show that the position
// stays in front of that byte.
void TstTextFile::byte26StopsAndStays() {
    writeBytes(path("in"), "ab\x1a"
                           "cd\r\n");
    TextFile file(name("in"));
    file.openForReading();
    QVERIFY(!file.endOfInput());
    std::string line;
    file.readLine(line);
    file.skipLineEnd();
    QCOMPARE(line, std::string("ab"));
    // The 26 is not consumed: every later test stops there and nothing after it is read.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(file.endOfInput());
        file.readLine(line);
        file.skipLineEnd();
        // Reading at the end of the input clears the string and leaves it empty, so the earlier
        // "ab" must not show through.
        QCOMPARE(line, std::string());
    }
    // Reading on at the 26 is not an error: nothing was recorded, so this call must not throw.
    file.raiseRecordedError();
}

void TstTextFile::lineEndAcrossBufferEdge() {
    // CR as the buffer's last byte and LF as the next buffer's first: still one line end.
    const std::string first(127, 'a');
    writeBytes(path("in"), first + "\r\nb\r\n");
    TextFile file(name("in"));
    file.openForReading();
    QCOMPARE(readAllLines(file), (QList<QByteArray>{QByteArray(first.c_str()), "b"}));
}

void TstTextFile::failedFetchEndsLineAndIsRetried() {
    // The second fetch of a 200-byte line fails: the line holds the first buffer's 128
    // bytes, the step fails as a whole, and the next test fetches the rest again.
    const std::string line(200, 'q');
    writeBytes(path("in"), line + "\r\nz\r\n");
    TextFile file(name("in"));
    file.openForReading();
    // Calls are counted from the last reset and none has been made yet, so the second read is the
    // one inside readLine; the first is made by the test for the end of input.
    seam::failNth(Op::Read, 2, Fault::DeviceError);

    QVERIFY(!file.endOfInput());
    std::string got;
    file.readLine(got);
    // Called although the line is incomplete, as the line loop does. After a failed fetch it must
    // leave the position alone, or the remaining bytes would not come out whole below.
    file.skipLineEnd();
    // Raising also clears the record. The reading that follows would otherwise throw this same
    // error again after its first line.
    QCOMPARE(codeOf([&] { file.raiseRecordedError(); }), IoCode::DeviceError);
    QCOMPARE(got, std::string(128, 'q'));
    // Of the 200 bytes, 128 were delivered with the failed step, so the retry begins with the
    // other 72 and they come out as a line of their own.
    QCOMPARE(readAllLines(file), (QList<QByteArray>{QByteArray(72, 'q'), "z"}));
}

void TstTextFile::failedFetchThatPersistsFailsNextTest() {
    writeBytes(path("in"), std::string(200, 'q') + "\r\n");
    TextFile file(name("in"));
    file.openForReading();
    // Unlike a single planned failure, this one hits every read from the second on, so the retry
    // fails as well.
    seam::failFrom(Op::Read, 2, Fault::NoSpace);
    QVERIFY(!file.endOfInput());
    std::string got;
    file.readLine(got);
    file.skipLineEnd();
    QCOMPARE(codeOf([&] { file.raiseRecordedError(); }), IoCode::DiskFull);
    // The test for the end of input throws its error directly, whereas the reading steps record
    // theirs. A read that fails for lack of space is reported as a full disk too: the code follows
    // the error and not the operation.
    QCOMPARE(codeOf([&] { file.endOfInput(); }), IoCode::DiskFull);
}

void TstTextFile::nothingReachesDiskBeforeBufferFullOrClose() {
    TextFile file(name("out"));
    file.create();
    file.writeBytes(std::string(100, 'a'));
    file.writeLineEnd();
    // The buffer holds 102 bytes now. The flush is accepted without an error, yet it writes
    // nothing out, as the size of 0 shows.
    file.flush();
    QCOMPARE(sizeOnDisk(path("out")), 0);
    file.writeBytes(std::string(25, 'b'));
    QCOMPARE(sizeOnDisk(path("out")), 0); // 127 bytes: one short of a full buffer
    file.writeBytes("c");
    QCOMPARE(sizeOnDisk(path("out")), 128);
    // The second buffer is twice the first: 256 bytes more.
    file.writeLineEnd();
    // With the line end this makes 255 bytes, one short of the second buffer's 256, so the disk
    // still has the first 128 only.
    file.writeBytes(std::string(253, 'd'));
    QCOMPARE(sizeOnDisk(path("out")), 128);
    // The first of these 47 bytes fills the second buffer and sends it out, which makes 128 + 256
    // = 384. The other 46 wait for the close, which brings the file to 430.
    file.writeBytes(std::string(47, 'd'));
    QCOMPARE(sizeOnDisk(path("out")), 384);
    file.raiseRecordedError();
    file.close();
    QCOMPARE(sizeOnDisk(path("out")), 430);
    QCOMPARE(readBytes(path("out")), std::string(100, 'a') + "\r\n" + std::string(25, 'b') +
                                         "c\r\n" + std::string(300, 'd'));
}

// 1 MiB and a byte, each way: eleven growing buffers of 128 to 128 KiB bring 262 016
// bytes, then three of 256 KiB and the 129 left. A file opened again starts at 128.
void TstTextFile::bufferDoublesUpToItsLargestSize() {
    // The text is passed in one call, so the growth has to happen inside a single writeBytes.
    const std::string text((1 << 20) + 1, 'w');
    TextFile out(name("out"));
    out.create();
    out.writeBytes(text);
    QCOMPARE(seam::count(Op::Write), 14L);
    // 262016 and three times 262144 make 1048448, which is 128 less than 1 MiB. The 129 bytes
    // still in the buffer follow with the fifteenth write at the close.
    QCOMPARE(sizeOnDisk(path("out")), (1 << 20) - 128);
    out.close();
    QCOMPARE(seam::count(Op::Write), 15L);
    QCOMPARE(readBytes(path("out")), text);

    TextFile in(name("out"));
    in.openForReading();
    std::string line;
    QVERIFY(!in.endOfInput());
    in.readLine(line);
    // Fourteen full buffers, a fifteenth read with the remaining 129 bytes, and one more that
    // returns nothing. The line has no line end, so only that empty read can finish it.
    QCOMPARE(seam::count(Op::Read), 16L); // the last finds the end
    QCOMPARE(line, text);
    in.close();

    in.openForReading();
    // The count runs on from the first reading, so the planned call is given relative to it: the
    // next read succeeds and the one after it fails.
    seam::failNth(Op::Read, seam::count(Op::Read) + 2, Fault::DeviceError);
    QVERIFY(!in.endOfInput());
    in.readLine(line);
    QCOMPARE(codeOf([&] { in.raiseRecordedError(); }), IoCode::DeviceError);
    // What the line holds is what the one successful read brought. A size of 128 shows that the
    // buffer did not keep its 256 KiB from the previous use of the same variable.
    QCOMPARE(line.size(), TextBufferFirstSize);
    in.close();

    out.create();
    // The writer is checked in the same way: one byte short of the first size nothing is on disk,
    // and the next byte sends the buffer out.
    out.writeBytes(std::string(TextBufferFirstSize - 1, 'x'));
    QCOMPARE(sizeOnDisk(path("out")), 0);
    out.writeBytes("y");
    QCOMPARE(sizeOnDisk(path("out")), 128);
    out.close();
}

// Each row names the write that fails, the line whose step must report it and the range of bytes
// that goes missing, which is the range covered by that one buffer.
void TstTextFile::failedWriteOutDropsThatBuffer_data() {
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("failingWrite");
    QTest::addColumn<int>("failingLine"); // the line whose step fails
    QTest::addColumn<int>("droppedFrom"); // the bytes of the output that are lost
    QTest::addColumn<int>("droppedTo");

    // Three lines, each its length and CR LF. The buffers are 128, 256, 512 bytes and so
    // on, doubling up to 256 KiB: the n-th ends at 128 * (2^n - 1) while it grows.
    QTest::newRow("buffer fills in line 2") << 100 << 1 << 2 << 0 << 128;
    // Each line takes 152 bytes with its line end, so the third covers bytes 304 to 456. The
    // second buffer ends at 384, inside it.
    QTest::newRow("second buffer, line 3") << 150 << 2 << 3 << 128 << 384;
    QTest::newRow("long line, its first buffer") << 300 << 1 << 1 << 0 << 128;
    QTest::newRow("long line, its second buffer") << 400 << 2 << 1 << 128 << 384;
    // The 127 bytes leave room for one more, so the CR fills the buffer and the failure arises
    // while the line end is being written.
    QTest::newRow("buffer fills in the line end") << 127 << 1 << 1 << 0 << 128;
    // The twelfth is the first of the largest size, the thirteenth no larger.
    QTest::newRow("the largest buffer, line 3") << 200'000 << 12 << 3 << 262'016 << 524'160;
    // Lines of 300002 bytes: the third begins at 600004. The thirteenth buffer covers 524160 to
    // 786304, again 262144 bytes, so it is sent out during the third line.
    QTest::newRow("it grows no more") << 300'000 << 13 << 3 << 524'160 << 786'304;
}

void TstTextFile::failedWriteOutDropsThatBuffer() {
    QFETCH(int, lineLength);
    QFETCH(int, failingWrite);
    QFETCH(int, failingLine);
    QFETCH(int, droppedFrom);
    QFETCH(int, droppedTo);

    std::string all;
    TextFile file(name("out"));
    file.create();
    // Planned after the create and before any text, so the number counts this file's buffers from
    // the first one.
    seam::failNth(Op::Write, failingWrite, Fault::NoSpace);
    // The expected output is built alongside in full; the lost range is cut out of it after the
    // loop.
    for (int line = 1; line <= 3; ++line) {
        const std::string bytes(static_cast<std::size_t>(lineLength), char('a' + line));
        all += bytes + "\r\n";
        file.writeBytes(bytes);
        file.writeLineEnd();
        const int code = codeOf([&] { file.raiseRecordedError(); });
        // Just one line reports the error. The lines after it must succeed, which shows that the
        // record is cleared and that writing goes on after the failure.
        QCOMPARE(code, line == failingLine ? IoCode::DiskFull : 0);
    }
    file.close();
    // The bytes after the lost buffer follow directly on those before it: the file becomes shorter
    // and has no gap.
    all.erase(static_cast<std::size_t>(droppedFrom),
              static_cast<std::size_t>(droppedTo - droppedFrom));
    QCOMPARE(readBytes(path("out")), all);
}

void TstTextFile::failedWriteOutAtCloseKeepsFileOpen() {
    TextFile file(name("out"));
    file.create();
    file.writeBytes("abc");
    // Three bytes do not fill a buffer, so the first write happens inside the close.
    seam::failNth(Op::Write, 1, Fault::NoSpace);
    QCOMPARE(codeOf([&] { file.close(); }), IoCode::DiskFull);
    QVERIFY(file.isOpen());
    file.close(); // the failed buffer is gone; now there is nothing left to write
    QVERIFY(!file.isOpen());
    // The three bytes were dropped with the failed buffer and are not tried again by the second
    // close.
    QCOMPARE(readBytes(path("out")), std::string());
}

void TstTextFile::operationsOnClosedVariables_data() {
    // The number is an index into the array of actions in the test function, so the rows and that
    // array must be kept in the same order.
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("code");
    QTest::newRow("close") << 0 << IoCode::FileNotOpen;
    QTest::newRow("end-of-input test") << 1 << IoCode::NotOpenForInput;
    QTest::newRow("read line") << 2 << IoCode::NotOpenForInput;
    QTest::newRow("skip line end") << 3 << IoCode::NotOpenForInput;
    QTest::newRow("write bytes") << 4 << IoCode::NotOpenForOutput;
    QTest::newRow("write line end") << 5 << IoCode::NotOpenForOutput;
    QTest::newRow("flush") << 6 << IoCode::FileNotOpen;
    QTest::newRow("size") << 7 << IoCode::FileNotOpen;
    QTest::newRow("close measuring") << 8 << IoCode::FileNotOpen;
    QTest::newRow("end-of-input test, open for writing") << 9 << IoCode::NotOpenForInput;
    QTest::newRow("write bytes, open for reading") << 10 << IoCode::NotOpenForOutput;
}

void TstTextFile::operationsOnClosedVariables() {
    QFETCH(int, operation);
    QFETCH(int, code);
    writeBytes(path("in"), "ab\r\n");
    // Named but not opened. Of the other variables one is open for writing and one for reading, to
    // try the operation that does not fit; the measuring file has only its name bound.
    TextFile closed(name("in"));
    TextFile writing(name("out"));
    writing.create();
    TextFile reading(name("in"));
    reading.openForReading();
    MeasuringFile measuring;
    measuring.bindName(name("in"));
    std::string line;

    const std::function<void()> actions[] = {
        [&] { closed.close(); },
        [&] { closed.endOfInput(); },
        [&] {
            closed.readLine(line);
            // The line operations record their error, so each such action raises it at once; the
            // close, the test for the end of input and the measuring calls throw by themselves.
            closed.raiseRecordedError();
        },
        [&] {
            closed.skipLineEnd();
            closed.raiseRecordedError();
        },
        [&] {
            closed.writeBytes("x");
            closed.raiseRecordedError();
        },
        [&] {
            closed.writeLineEnd();
            closed.raiseRecordedError();
        },
        [&] {
            closed.flush();
            closed.raiseRecordedError();
        },
        [&] { measuring.size(); },
        [&] { measuring.close(); },
        [&] { writing.endOfInput(); },
        [&] {
            reading.writeBytes("x");
            reading.raiseRecordedError();
        },
    };
    const int got = codeOf(actions[operation]);
    QCOMPARE(got, code);
    QCOMPARE(ioErrorText(got), "I/O error " + std::to_string(code));
    // The refused writes, including the one on the variable open for reading, must not have
    // touched the file.
    QCOMPARE(readBytes(path("in")), std::string("ab\r\n"));
}

void TstTextFile::createOfFileOpenForReadingFails_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("same name") << "same";
    QTest::newRow("hard link") << "hard";
    QTest::newRow("symbolic link") << "symbolic";
    QTest::newRow("relative name") << "relative";
}

void TstTextFile::createOfFileOpenForReadingFails() {
    QFETCH(QString, how);
    writeBytes(path("in"), "keep me\r\n");
    QString other = path("in");
    // A second name for the same file, which no comparison of paths could reveal.
    if (how == "hard")
        QCOMPARE(::link(name("in").c_str(), name("link").c_str()), 0);
    if (how == "symbolic")
        QVERIFY(QFile::link(path("in"), path("link")));
    if (how == "hard" || how == "symbolic")
        other = path("link");
    // The path keeps its "sub/.." part, because QDir::filePath does not shorten it. The system
    // resolves it step by step, so the folder has to exist, and it is made below before the name
    // is used.
    if (how == "relative")
        other = path("sub/../in");
    QVERIFY(QDir(dir_->path()).mkpath("sub"));

    TextFile source(name("in"));
    source.openForReading();
    TextFile target(other.toStdString());
    // The conflict must be found from the file itself and not from its name, and before the create
    // empties it; the two checks of the content below depend on that order.
    QCOMPARE(codeOf([&] { target.create(); }), IoCode::SharingViolation);
    QVERIFY(!target.isOpen());
    QCOMPARE(readBytes(path("in")), std::string("keep me\r\n"));
    QCOMPARE(readAllLines(source), QList<QByteArray>{"keep me"});

    // Once the reader has closed it, the file may be created again.
    source.close();
    target.create();
    target.close();
    QCOMPARE(readBytes(path("in")), std::string());
}

// A code of 0 means that the second open succeeds too. That holds for two readers and for two
// measurers; the other pairs listed here conflict, whichever comes first.
void TstTextFile::opensShareByAccess_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("code");

    QTest::newRow("read, read") << "read"
                                << "read" << 0;
    QTest::newRow("read, create") << "read"
                                  << "create" << IoCode::SharingViolation;
    QTest::newRow("create, read") << "create"
                                  << "read" << IoCode::SharingViolation;
    QTest::newRow("create, create") << "create"
                                    << "create" << IoCode::SharingViolation;
    QTest::newRow("measure, measure") << "measure"
                                      << "measure" << 0;
    QTest::newRow("measure, read") << "measure"
                                   << "read" << IoCode::SharingViolation;
    QTest::newRow("read, measure") << "read"
                                   << "measure" << IoCode::SharingViolation;
    QTest::newRow("measure, create") << "measure"
                                     << "create" << IoCode::SharingViolation;
    QTest::newRow("create, measure") << "create"
                                     << "measure" << IoCode::SharingViolation;
}

void TstTextFile::opensShareByAccess() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, code);
    writeBytes(path("f"), "content");

    TextFile text1(name("f"));
    TextFile text2(name("f"));
    MeasuringFile measure1;
    MeasuringFile measure2;
    measure1.bindName(name("f"));
    measure2.bindName(name("f"));
    const auto open = [](const QString& how, TextFile& text, MeasuringFile& measure) {
        if (how == "read")
            text.openForReading();
        else if (how == "create")
            text.create();
        else
            measure.openForMeasuring();
    };

    // The first open is expected to succeed, so it stands outside codeOf and an error there would
    // end the test.
    open(first, text1, measure1);
    QCOMPARE(codeOf([&] { open(second, text2, measure2); }), code);
    if (code != 0) {
        QVERIFY(!text2.isOpen());
        // Holds for each refused pair: measure2 either failed to open or was not used in that row.
        QCOMPARE(codeOf([&] { measure2.size(); }), IoCode::FileNotOpen);
    }
    if (first != "create" && second != "create")
        QCOMPARE(readBytes(path("f")), std::string("content"));
}

void TstTextFile::eraseOfOpenFileFails() {
    writeBytes(path("f"), "x");
    {
        TextFile reading(name("f"));
        reading.openForReading();
        // The variable's own open counts as well: it cannot erase the file while it holds it, and
        // erasing by name is refused in the same way.
        QCOMPARE(codeOf([&] { reading.erase(); }), IoCode::SharingViolation);
        QCOMPARE(codeOf([&] { eraseFile(name("f")); }), IoCode::SharingViolation);
    }
    {
        MeasuringFile measuring;
        measuring.bindName(name("f"));
        measuring.openForMeasuring();
        QCOMPARE(codeOf([&] { eraseFile(name("f")); }), IoCode::SharingViolation);
    }
    QVERIFY(QFile::exists(path("f")));
    // Both variables went out of scope without a close. That this erase works shows that their
    // destruction gave up their hold on the file.
    eraseFile(name("f"));
    QVERIFY(!QFile::exists(path("f")));
    QCOMPARE(codeOf([&] { eraseFile(name("f")); }), IoCode::FileNotFound);
}

void TstTextFile::systemErrorCodes_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("read a missing file") << "read"
                                         << "missing" << 2 << "File not found";
    QTest::newRow("measure a missing file") << "measure"
                                            << "missing" << 2 << "File not found";
    QTest::newRow("read in a missing folder") << "read"
                                              << "nofolder/f" << 3 << "Invalid filename";
    QTest::newRow("create in a missing folder") << "create"
                                                << "nofolder/f" << 3 << "Invalid filename";
    // Here the parent exists but is a plain file. It gives the same code as a missing folder.
    QTest::newRow("create through a file as folder") << "create"
                                                     << "plain/f" << 3 << "Invalid filename";
    QTest::newRow("create a folder") << "create"
                                     << "folder" << 5 << "File access denied";
    QTest::newRow("measure a folder") << "measure"
                                      << "folder" << 5 << "File access denied";
    // This Linux device can be opened and refuses each write for lack of space, so no disk has to
    // be filled.
    QTest::newRow("write to a full disk") << "fill"
                                          << "/dev/full" << 101 << "Disk full";
    QTest::newRow("too many open files") << "emfile"
                                         << "plain" << 4 << "Too many open files";
    QTest::newRow("other errors keep their number")
        << "einval"
        << "plain" << 22 << "I/O error 22"; // the system's number of an invalid argument
}

void TstTextFile::systemErrorCodes() {
    QFETCH(QString, operation);
    QFETCH(QString, file);
    QFETCH(int, code);
    QFETCH(QString, text);
    writeBytes(path("plain"), "p");
    QVERIFY(QDir(dir_->path()).mkdir("folder"));
    // Names that start with a slash are used as they are; the others are placed in the test's
    // folder.
    const std::string fileName = file.startsWith('/') ? file.toStdString() : name(file);

    TextFile text1(fileName);
    MeasuringFile measure;
    measure.bindName(fileName);
    std::function<void()> action;
    if (operation == "read")
        action = [&] { text1.openForReading(); };
    else if (operation == "create")
        action = [&] { text1.create(); };
    else if (operation == "measure")
        action = [&] { measure.openForMeasuring(); };
    else if (operation == "fill")
        action = [&] {
            text1.create();
            // Exactly one full buffer, so the write goes out at once and its error is recorded
            // before any close.
            text1.writeBytes(std::string(TextBufferFirstSize, 'x'));
            text1.raiseRecordedError();
        };
    else if (operation == "emfile")
        action = [&] {
            seam::failNth(Op::Open, 1, Fault::TooManyOpen);
            text1.openForReading();
        };
    else if (operation == "einval")
        action = [&] {
            text1.openForReading();
            // Planned after the open, which must succeed; the test for the end of input makes the
            // first read and throws.
            seam::failNth(Op::Read, 1, Fault::Invalid);
            text1.endOfInput();
        };

    try {
        action();
        QFAIL("no error");
    } catch (const IoError& error) {
        QCOMPARE(error.code(), code);
        QCOMPARE(QString::fromStdString(error.what()), text);
    }
    // In these two cases the error comes after a successful open, so the variable stays open. In
    // the others the open itself failed or was not tried on this variable.
    if (operation != "fill" && operation != "einval")
        QVERIFY(!text1.isOpen());
}

void TstTextFile::createOfARunningProgramIsASharingConflict() {
    // The system holds a running program against writers, as another program would.
    const QString program = path("program");
    // The copy keeps the permissions, so it can be run, and the create is tried on a file that
    // belongs to the test.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    running.start(program, {QStringLiteral("30")});
    if (!running.waitForStarted())
        QSKIP("cannot start a copy of /bin/sleep here");
    TextFile file(program.toStdString());
    const int code = codeOf([&] { file.create(); });
    // The process is stopped before the result is compared, because a failing QCOMPARE returns
    // from the function at once.
    running.kill();
    running.waitForFinished();
    QCOMPARE(code, IoCode::SharingViolation);
    QVERIFY(!file.isOpen());
    // The refused create must not have emptied the program, so the copy still has the size of its
    // source.
    QCOMPARE(QFileInfo(program).size(), QFileInfo(QStringLiteral("/bin/sleep")).size());
}

// The numbers are written out next to the named constants, so changing a constant's value fails
// the test even if its text changes along with it.
void TstTextFile::errorTexts_data() {
    QTest::addColumn<int>("code");   // as the program names it
    QTest::addColumn<int>("number"); // as the user knows it
    QTest::addColumn<std::string>("text");
    using namespace expected_text;
    QTest::newRow("file not found") << IoCode::FileNotFound << 2 << FileNotFound;
    QTest::newRow("path not found") << IoCode::PathNotFound << 3 << InvalidFilename;
    QTest::newRow("too many open files") << IoCode::TooManyOpenFiles << 4 << TooManyOpenFiles;
    QTest::newRow("access denied") << IoCode::AccessDenied << 5 << FileAccessDenied;
    QTest::newRow("sharing violation") << IoCode::SharingViolation << 32 << ioError(32);
    QTest::newRow("read beyond end") << IoCode::ReadBeyondEnd << 100 << ReadBeyondEnd;
    QTest::newRow("disk full") << IoCode::DiskFull << 101 << DiskFull;
    QTest::newRow("file not open") << IoCode::FileNotOpen << 103 << ioError(103);
    QTest::newRow("not open for input") << IoCode::NotOpenForInput << 104 << ioError(104);
    QTest::newRow("not open for output") << IoCode::NotOpenForOutput << 105 << ioError(105);
    QTest::newRow("invalid numeric input")
        << IoCode::InvalidNumericInput << 106 << InvalidNumericInput;
    QTest::newRow("device error") << IoCode::DeviceError << 1117 << ioError(1117);
    // Codes the program never raises still get a text.
    QTest::newRow("no error") << 0 << 0 << ioError(0);
    QTest::newRow("1") << 1 << 1 << ioError(1);
    QTest::newRow("negative") << -5 << -5 << ioError(-5);
}

void TstTextFile::errorTexts() {
    QFETCH(int, code);
    QFETCH(int, number);
    QFETCH(std::string, text);
    QCOMPARE(code, number);
    const IoError error(code);
    QCOMPARE(error.code(), number);
    // The text has to be the same whether it comes from the exception or from ioErrorText.
    QCOMPARE(std::string(error.what()), text);
    QCOMPARE(ioErrorText(code), text);
}

void TstTextFile::openForMeasuringNeedsWriteAccess() {
    // A file that can be read but not written can be opened for reading, not for measuring.
    writeBytes(path("locked"), "ab\r\n");
    // Root is not held back by permission bits, so the immutable flag is used to make the file
    // unwritable.
    if (!setImmutable(path("locked"), true))
        QSKIP("chattr +i is not available here (needs root and a file system with it)");
    MeasuringFile measuring;
    measuring.bindName(name("locked"));
    const int code = codeOf([&] { measuring.openForMeasuring(); });
    TextFile reading(name("locked"));
    const int readCode = codeOf([&] { reading.openForReading(); });
    // The flag is taken off before any comparison. A failing one would return with the flag still
    // set, and the folder could not be deleted.
    setImmutable(path("locked"), false);
    QCOMPARE(code, IoCode::AccessDenied);
    QCOMPARE(readCode, 0);
}

void TstTextFile::createReplacingKeepsPermissions() {
    writeBytes(path("doc"), "old text");
    QCOMPARE(::chmod(name("doc").c_str(), 0640), 0);
    TextFile file(name("doc"));
    // The new text is gathered apart from the old file, which takes it over only when the close
    // succeeds.
    file.createReplacing();
    file.writeBytes("new");
    file.writeLineEnd();
    QCOMPARE(readBytes(path("doc")), std::string("old text")); // untouched until the close
    file.close();
    QCOMPARE(readBytes(path("doc")), std::string("new\r\n"));
    struct stat info {};
    QCOMPARE(::stat(name("doc").c_str(), &info), 0);
    // The mask removes the file type and leaves the permission bits, which the replaced file must
    // have taken from the old one.
    QCOMPARE(info.st_mode & 07777, 0640u);
    QCOMPARE(entries(), QStringList{"doc"});
}

void TstTextFile::createReplacingLeavesNoStrayFileOnFailure_data() {
    QTest::addColumn<int>("operation");
    QTest::newRow("write-out at close") << int(Op::Write);
    QTest::newRow("close") << int(Op::Close);
    QTest::newRow("rename") << int(Op::Rename);
}

// The text is too short to fill a buffer, so its write, the close and the rename all fall within
// the call to close. Whichever of them fails, the old text must remain and no second file may be
// left.
void TstTextFile::createReplacingLeavesNoStrayFileOnFailure() {
    QFETCH(int, operation);
    writeBytes(path("doc"), "old text");
    {
        TextFile file(name("doc"));
        file.createReplacing();
        file.writeBytes("new");
        seam::failNth(Op(operation), 1, Fault::NoSpace);
        // The variable is then destroyed at the end of the block, so the folder is examined after
        // all of its clearing up is done.
        QCOMPARE(codeOf([&] { file.close(); }), IoCode::DiskFull);
    }
    QCOMPARE(readBytes(path("doc")), std::string("old text"));
    QCOMPARE(entries(), QStringList{"doc"});
}

void TstTextFile::createReplacingFallsBackInPlace() {
    // The folder takes no new file, the file itself is writable: written in place.
    writeBytes(path("doc"), "old text");
    // The first open is the one for the new file beside the old. Refusing it makes the call turn
    // to the existing file, and it still succeeds.
    seam::failNth(Op::Open, 1, Fault::AccessDenied);
    TextFile file(name("doc"));
    file.createReplacing();
    QCOMPARE(readBytes(path("doc")), std::string("old text")); // nothing changes before a write
    file.writeBytes("new");
    file.close();
    QCOMPARE(readBytes(path("doc")), std::string("new"));
    QCOMPARE(entries(), QStringList{"doc"});
}

void TstTextFile::createReplacingRespectsSharing() {
    writeBytes(path("doc"), "old text");
    QVERIFY(QFile::link(path("doc"), path("link")));
    TextFile reading(name("doc"));
    reading.openForReading();
    TextFile file(name("link"));
    // Opened through a link while the reader used the real name. The conflict is reported at the
    // open and not only at the close, and no temporary file stays behind.
    QCOMPARE(codeOf([&] { file.createReplacing(); }), IoCode::SharingViolation);
    QCOMPARE(readBytes(path("doc")), std::string("old text"));
    QCOMPARE(entries(), (QStringList{"doc", "link"}));
}

void TstTextFile::safeSaveInPlace_data() {
    // Planned failures: operation, call and error; a call below zero fails every call from
    // its opposite on.
    QTest::addColumn<bool>("secondLink");
    // A flat list of triples. For example {open, -2, denied} refuses the second open and all later
    // ones, while {write, 1, noSpace} fails the first write only.
    QTest::addColumn<QList<int>>("failures");
    QTest::addColumn<int>("createCode");
    // The code of the close, or the write's own code when the close succeeds. When the create has
    // already failed, the variable is not open and the close gives FileNotOpen.
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<bool>("saved");
    const int reserve = int(Op::Reserve), write = int(Op::Write), open = int(Op::Open);
    const int unsupported = int(Fault::NotSupported), deviceError = int(Fault::DeviceError),
              denied = int(Fault::AccessDenied), noSpace = int(Fault::NoSpace);
    // In place: the first open is the file's, the second the backup's beside it, a third
    // one in the temporary folder; the first write goes to the backup, the second carries
    // the new text.
    QTest::newRow("in place") << true << QList<int>{} << 0 << 0 << true;
    QTest::newRow("in place, no reservation, a write fails")
        << true << QList<int>{reserve, 1, unsupported, write, 2, deviceError} << 0
        << IoCode::DeviceError << false;
    // Neither the place beside the file nor the temporary folder takes a backup. Without a
    // reservation and without a backup the old text could not be guaranteed, so the create refuses
    // before changing anything.
    QTest::newRow("in place, no reservation and no backup")
        << true << QList<int>{reserve, 1, unsupported, open, -2, denied} << IoCode::AccessDenied
        << IoCode::FileNotOpen << false;
    QTest::newRow("in place, reserved but no backup")
        << true << QList<int>{write, -1, noSpace} << IoCode::DiskFull << IoCode::FileNotOpen
        << false;
    // The reservation itself reports the lack of space, so the save ends at the create with the
    // old text intact.
    QTest::newRow("in place, the disk is full") << true << QList<int>{reserve, 1, noSpace}
                                                << IoCode::DiskFull << IoCode::FileNotOpen << false;
    QTest::newRow("in place, no room for the backup beside: one in the temporary folder")
        << true << QList<int>{write, 1, noSpace} << 0 << 0 << true;
    // The text has been written by then, so the old content must be put back although the failure
    // comes late.
    QTest::newRow("in place, setting the length fails")
        << true << QList<int>{int(Op::Truncate), 1, deviceError} << 0 << IoCode::DeviceError
        << false;
    QTest::newRow("in place, the close fails")
        << true << QList<int>{int(Op::Close), 1, deviceError} << 0 << IoCode::DeviceError << false;
    QTest::newRow("a copy cannot take the identity: in place")
        << false << QList<int>{int(Op::Identity), 1, int(Fault::NotPermitted)} << 0 << 0 << true;
}

void TstTextFile::safeSaveInPlace() {
    // Two names for one file force the save in place, since renaming a new file over one name
    // would leave the other with the old text.
    QFETCH(bool, secondLink);
    QFETCH(QList<int>, failures);
    QFETCH(int, createCode);
    QFETCH(int, closeCode);
    QFETCH(bool, saved);
    const std::string old(1000, 'o');
    // Longer than the old text, so putting the old one back must also restore the length of 1000.
    // It fills four buffers (1920 bytes) and leaves 1080 for the close.
    const std::string text(3000, 'n');
    writeBytes(path("doc"), old);
    if (secondLink)
        QCOMPARE(::link(name("doc").c_str(), name("link").c_str()), 0);
    struct stat before {};
    QCOMPARE(::stat(name("doc").c_str(), &before), 0);
    // The failures are planned before the create, so its opens, reservation and backup are subject
    // to them as well.
    for (qsizetype i = 0; i + 2 < failures.size(); i += 3) {
        if (failures[i + 1] < 0)
            seam::failFrom(Op(failures[i]), -failures[i + 1], Fault(failures[i + 2]));
        else
            seam::failNth(Op(failures[i]), failures[i + 1], Fault(failures[i + 2]));
    }
    {
        TextFile file(name("doc"));
        // The size is passed ahead so that room can be reserved before the old text is touched.
        QCOMPARE(codeOf([&] { file.createReplacing(std::int64_t(text.size())); }), createCode);
        file.writeBytes(text);
        const int writeCode = codeOf([&] { file.raiseRecordedError(); });
        const int code = codeOf([&] { file.close(); });
        // The close's code takes precedence. After a failed create the write gives
        // NotOpenForOutput, but the row expects FileNotOpen from the close.
        QCOMPARE(code != 0 ? code : writeCode, closeCode);
    }
    seam::reset();
    const std::string expected = saved ? text : old;
    QCOMPARE(readBytes(path("doc")), expected);
    if (secondLink)
        QCOMPARE(readBytes(path("link")), expected);
    struct stat after {};
    QCOMPARE(::stat(name("doc").c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino); // written in place, never replaced
    // No backup may remain beside the file, whether the save succeeded or not.
    QCOMPARE(entries(), secondLink ? (QStringList{"doc", "link"}) : QStringList{"doc"});
}

void TstTextFile::syncOfDevices_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("/dev/null") << "/dev/null";
    QTest::newRow("/dev/full") << "/dev/full";
    QTest::newRow("a regular file") << "doc";
}

void TstTextFile::syncOfDevices() {
    // A device refuses a sync as an invalid call; it has nothing to make durable and stays a
    // target that a job may write and sync.
    QFETCH(QString, name);
    // The fetched column hides the member function of the same name, hence the explicit this.
    const std::string target = name.startsWith('/') ? name.toStdString() : this->name("doc");
    if (!name.startsWith('/'))
        writeBytes(path("doc"), "text");
    const auto opened = sysfile::open(target, sysfile::OpenMode::CreateWrite);
    QCOMPARE(opened.error.code, 0);
    // Takes over the raw handle, so it is also closed when one of the checks below returns early.
    sysfile::UniqueHandle handle(opened.handle);
    QCOMPARE(sysfile::sync(handle.get()).code, 0);
    QCOMPARE(handle.close().code, 0);
}

void TstTextFile::memoryFiguresOfThisMachine() {
    // The machine's total, read here apart from the code under test, in bytes.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        QSKIP("no /proc/meminfo here");
    std::int64_t total = 0;
    // From a line such as "MemTotal: 16384 kB" the first nine characters are dropped and the
    // number is multiplied by 1024, which gives 16777216 bytes. If no line matches, the total
    // stays 0 and the check after the loop fails.
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemTotal:"))
            total = line.mid(9).trimmed().split(' ').first().toLongLong() * 1024;
    }
    QVERIFY(total > 0);
    const auto figures = sysfile::memoryFigures();
    QVERIFY(figures.available);
    QVERIFY(*figures.available > 0);
    QVERIFY(*figures.available <= total);
    // Empty when no group sets a limit, so there is nothing to compare on such a machine.
    if (figures.groupRemaining)
        QVERIFY(*figures.groupRemaining >= 0);
}

void TstTextFile::roomOfTheGroups_data() {
    // Each group: "path=limit,usage,inactive file cache" ("max" or "-" for no limit); the
    // program sits in the last one. Parsed from folders laid out as the kernel's are.
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<qint64>("room"); // -1: no limit anywhere
    constexpr qint64 MiB = 1 << 20;
    for (const int version : {1, 2}) {
        // Starts a row with its version filled in and returns its address, so the caller can
        // stream in the other two columns. The room is the limit less the usage that cannot be
        // given back, and the lowest along the path counts: 300 - 100 = 200, or 50 - 40 = 10 where
        // the child is tighter. With cache it is 1024 - (1000 - 896) = 920; usage of 120 against a
        // limit of 100 gives 0 and not a negative number.
        const auto row = [version](const char* name) {
            return &(QTest::newRow(qPrintable(
                         QStringLiteral("v%1: %2").arg(version).arg(QString::fromUtf8(name))))
                     << version);
        };
        // systemd puts an application in a scope with no limit, under a limited slice.
        *row("a limited parent, an unlimited child")
            << QStringList{"/=-,900,0", "/app.slice=300,100,0", "/app.slice/app.scope=-,90,0"}
            << 200 * MiB;
        *row("the child's own limit is lower")
            << QStringList{"/=-,900,0", "/app.slice=300,100,0", "/app.slice/app.scope=50,40,0"}
            << 10 * MiB;
        // The usage counts the page cache; its inactive part is given back first.
        *row("a group full of clean cache")
            << QStringList{"/=-,900,0", "/box=1024,1000,896"} << 920 * MiB;
        *row("usage beyond the limit") << QStringList{"/box=100,120,0"} << 0 * MiB;
        *row("no limit anywhere") << QStringList{"/=-,900,0", "/box=-,100,0"} << qint64(-1);
    }
}

void TstTextFile::roomOfTheGroups() {
    QFETCH(int, version);
    QFETCH(QStringList, groups);
    QFETCH(qint64, room);
    // Only the tree of the version under test is created; the other root is passed as well but
    // does not exist.
    const QString root = path(version == 2 ? "unified" : "memory");
    const auto put = [](const QString& file, const QByteArray& text) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text + "\n");
    };
    QString own;
    for (const QString& group : groups) {
        const QString where = group.section('=', 0, 0);
        const QStringList figures = group.section('=', 1).split(',');
        // The group "/" is the root folder itself, so nothing is appended for it.
        const QString folder = root + (where == "/" ? QString() : where);
        QVERIFY(QDir().mkpath(folder));
        // Version 2 writes the word "max" for no limit. Version 1 has no such word and shows a
        // huge number, which must be understood as no limit and not as room.
        const QByteArray limit =
            figures[0] == "-"
                ? (version == 2 ? QByteArray("max") : QByteArray("9223372036854771712"))
                : QByteArray::number(figures[0].toLongLong() << 20);
        const QByteArray usage = QByteArray::number(figures[1].toLongLong() << 20);
        const QByteArray inactive = QByteArray::number(figures[2].toLongLong() << 20);
        // The root of version 2 has no limit file at all.
        if (!(version == 2 && where == "/")) {
            put(folder + (version == 2 ? "/memory.max" : "/memory.limit_in_bytes"), limit);
            put(folder + (version == 2 ? "/memory.current" : "/memory.usage_in_bytes"), usage);
        }
        // In version 1 the figure that counts is the total, which includes the groups below. The
        // plain inactive_file of 1 byte is there to mislead: with it, the group full of cache
        // would have about 24 MiB of room and not 920.
        put(folder + "/memory.stat",
            version == 2 ? "anon 4096\ninactive_file " + inactive + "\nactive_file 8192"
                         : "cache 4096\ninactive_file 1\n"
                           "total_cache 8192\ntotal_inactive_file " +
                               inactive);
        // The last group of the list wins, which makes it the one the program is in.
        own = where;
    }
    // Version 2 has a single line starting with "0::". For version 1 the memory line stands
    // between one for other controllers with a different path and an empty unified one, so the
    // right line has to be picked by its controller.
    put(path("cgroup"), version == 2
                            ? "0::" + own.toUtf8()
                            : "5:cpu,cpuacct:/elsewhere\n4:memory:" + own.toUtf8() + "\n0::/");
    sysfile::MemorySources sources;
    // This file does not exist, so the available memory must be reported as unknown while the
    // groups are still evaluated.
    sources.meminfo = name("no-meminfo");
    sources.ownGroups = name("cgroup");
    sources.unifiedRoot = name("unified");
    sources.memoryRoot = name("memory");
    const auto figures = sysfile::memoryFigures(sources);
    QVERIFY(!figures.available);
    // No limit is an empty value, distinct from a room of 0, which means that the limit has been
    // reached.
    QCOMPARE(figures.groupRemaining,
             room < 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(room));
}

void TstTextFile::roomOfARealLimitedParent() {
    // A parent group limited to 300 MiB with a child that has no limit: a process in the
    // child learns the parent's room.
    constexpr std::int64_t Limit = std::int64_t{300} << 20;
    QString whyNot;
    const auto group = testing_support::MemoryGroup::make(Limit, whyNot);
    if (!group)
        QSKIP(qPrintable(whyNot));
    // Converted before the fork, so that the child needs only the plain string.
    const std::string procs = group->childProcs().toStdString();

    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child joins the group and reports what it learns; nothing of Qt's here.
        ::close(pipeEnds[0]);
        std::FILE* f = std::fopen(procs.c_str(), "w");
        // The 0 stands for the writing process itself. The text is buffered, so it reaches the
        // system at fclose, and only that result tells whether the child joined.
        const bool joined = f && std::fputs("0", f) >= 0 && std::fclose(f) == 0;
        const auto figures = sysfile::memoryFigures();
        // Negative numbers tell the outcomes apart in the parent: -2 when the child could not
        // join, -1 when it joined but found no limit, and the parent's own -3 when nothing
        // arrived.
        const std::int64_t room = !joined ? -2 : figures.groupRemaining.value_or(-1);
        // The child then leaves through _exit, so it does not run on into the rest of the test or
        // destroy the folder and the group, which belong to the parent.
        [[maybe_unused]] const auto n = ::write(pipeEnds[1], &room, sizeof room);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::int64_t room = -3;
    // The parent has closed its own writing end before this. If the child ends without writing,
    // the read returns 0 and does not wait forever.
    const auto got = ::read(pipeEnds[0], &room, sizeof room);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    QCOMPARE(got, ssize_t(sizeof room));
    QVERIFY2(room != -2, "the child could not join its group");
    // The room may be below the limit, because what the group already uses is taken off. A
    // positive value also shows that the limit was found in the parent, since the child has none
    // of its own.
    QVERIFY2(room > 0 && room <= Limit, qPrintable(QString::number(room)));
}

// Provides a main with a core application and no graphical one, so the tests run without a
// display. The include after it is needed because the class with Q_OBJECT is defined in a source
// file.
QTEST_GUILESS_MAIN(TstTextFile)
#include "tst_text_file.moc"
