// The line loop: its output for every shape of input, its byte count and progress, and
// how it reports a failed read or write and goes on.
#include "cipher/cipher_key.h"
#include "cipher/cipher_lines.h"
#include "tests/allocation_limit.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <set>

using namespace velorn;
using testing_support::bytesOf;
using testing_support::readBytes;
using testing_support::RecordingGauge;
using testing_support::ScriptedMessages;
using testing_support::shifted;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;

namespace {

const std::string ReadText = "reading failed";
const std::string WriteText = "writing failed";
// The loop is handed the bare text; the message log records it with "error: " in front, so the
// tests compare the log with these longer forms.
const std::string ReadError = "error: " + ReadText;
const std::string WriteError = "error: " + WriteText;

// Each line is shifted by itself and the CR LF added unshifted, as line ends are never enciphered.
// Every line gets one, whatever ended it in the input.
std::string outputOf(const QList<QByteArray>& lines, bool encrypt) {
    std::string out;
    for (const QByteArray& line : lines)
        out += shifted(bytesOf(line), encrypt) + "\r\n";
    return out;
}

// Writes the turn into the message log, so the order of turns and messages shows.
class LoggingTurn : public EventLoopTurn {
public:
    // Keeps a reference to the caller's log, so the log must outlive the turn.
    explicit LoggingTurn(std::vector<std::string>& log)
        : log_(log) {}
    void turn() override {
        log_.push_back("turn");
        ++turns;
    }
    long turns = 0;

private:
    // The same vector that ScriptedMessages fills. One shared log is what lets a test tell "error,
    // turn" from "turn, error".
    std::vector<std::string>& log_;
};

} // namespace

// Qt Test calls init() before and cleanup() after each data row, so the members below start afresh
// for every row. Most tests go through run(); those that need the files after the loop, or a limit
// around it alone, open them themselves.
class TstCipherLines : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shapes_data();
    void shapes();
    void progress_data();
    void progress();
    void progressPercentIsExact_data();
    void progressPercentIsExact();
    void progressRisesSteadilyPast32Bits();

    void readFailureMidLine_data();
    void readFailureMidLine();
    void readFailureThatPersistsEndsRun();
    void writeFailure_data();
    void writeFailure();
    void inputNotOpen();
    void outputNotOpen();
    void errorFlagIsNeverCleared();
    void whatWasRead_data();
    void whatWasRead();
    void outOfMemoryInALine();

    void roundTrip_data();
    void roundTrip();

private:
    // Runs the loop from a file holding `input` into a new file; returns what was written.
    std::string run(const std::string& input, bool encrypt, std::optional<std::int64_t> total,
                    bool openInput = true, bool openOutput = true);
    QString path(const QString& name) const { return dir_->filePath(name); }

    // A new directory for each init(), so no "in" or "out" of an earlier row is found by a later
    // one.
    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedMessages messages_;
    RecordingGauge gauge_;
    // Declared after messages_, so it is destroyed first and its reference into messages_.log
    // never dangles.
    std::unique_ptr<LoggingTurn> turn_;
    ErrorFlag errorFlag_;
    LinesRead read_; // what the last run() read
};

// Also called by shapes() in the middle of a row, so it must replace all state that run() and the
// checks use, not rely on cleanup() having run.
void TstCipherLines::init() {
    seam::reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    messages_ = ScriptedMessages();
    gauge_ = RecordingGauge();
    // Made anew to start its count at 0. Assigning messages_ above changes the log's content but
    // not the object, so the reference taken here stays good.
    turn_ = std::make_unique<LoggingTurn>(messages_.log);
    errorFlag_.clear();
}

// Resets the seam too, since a row that fails early can leave a planned fault behind. Dropping the
// directory object deletes the directory with its files.
void TstCipherLines::cleanup() {
    messages_.verifyAllUsed();
    seam::reset();
    dir_.reset();
}

std::string TstCipherLines::run(const std::string& input, bool encrypt,
                                std::optional<std::int64_t> total, bool openInput,
                                bool openOutput) {
    // A fault is planned before run() is called, yet writing the input here does not use it up:
    // writeFailure() counts from the first buffer of the output.
    writeBytes(path("in"), input);
    {
        TextFile in(path("in").toStdString());
        TextFile out(path("out").toStdString());
        if (openInput)
            in.openForReading();
        if (openOutput)
            out.create();
        // Assigned only when the loop returns. If it throws, read_ keeps its earlier value, and
        // the exception passes through run() to the test.
        read_ = cipherLines(in, out, encrypt, total, ReadText, WriteText, errorFlag_,
                            {gauge_, messages_, *turn_});
        if (openInput)
            in.close();
        // Closing writes out what is still buffered, so it must come before the file is read back
        // below. Files that were not opened are not closed either.
        if (openOutput)
            out.close();
    }
    // An output that was never created gives the same empty string as an empty one;
    // outputNotOpen() therefore checks for the file itself.
    return QFile::exists(path("out")) ? readBytes(path("out")) : std::string();
}

void TstCipherLines::shapes_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("lines");

    const QByteArray l255(255, '\xe8');
    const QByteArray l256(256, 'a');
    const QByteArray l100k(100000, 'z');

    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("CR LF lines") << QByteArray("Ahoj\r\nsvete\r\n")
                                 << QList<QByteArray>{"Ahoj", "svete"};
    QTest::newRow("last line without end")
        << QByteArray("ab\r\ncd") << QList<QByteArray>{"ab", "cd"};
    // A CR ends a line with or without an LF after it, so these 6 bytes come out as 8: both lines
    // get a full CR LF.
    QTest::newRow("lone CR") << QByteArray("ab\rcd\r") << QList<QByteArray>{"ab", "cd"};
    // The first CR ends an empty line; the second, with its LF, ends another. Three bytes in, four
    // out.
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QList<QByteArray>{"", ""};
    // An LF without a CR before it is content. It is shifted like any other byte, and the whole
    // input is one line of 6 bytes.
    QTest::newRow("LF only: one line") << QByteArray("ab\ncd\n") << QList<QByteArray>{"ab\ncd\n"};
    // Byte 26 ends the input: "cd" goes out as a line and "ef" is never seen. The literal is split
    // because "\x1aef" would be read as one long hex escape.
    QTest::newRow("26 mid-line") << QByteArray("ab\r\ncd\x1a"
                                               "ef\r\n")
                                 << QList<QByteArray>{"ab", "cd"};
    // The lengths are given because a QByteArray made from a plain literal would stop at the zero
    // byte: 8 bytes of content, 10 with CR LF.
    QTest::newRow("0, 255 and the key's neighbours")
        << QByteArray("\0\xff\x01\x02\x03\x04\xfd\xfe\r\n", 10)
        << QList<QByteArray>{QByteArray("\0\xff\x01\x02\x03\x04\xfd\xfe", 8)};
    // 255 and 256 lie on either side of what a one-byte length can hold.
    QTest::newRow("255 bytes") << l255 + "\r\n" << QList<QByteArray>{l255};
    QTest::newRow("256 bytes, no end") << l256 << QList<QByteArray>{l256};
    QTest::newRow("100000 bytes") << "x\r\n" + l100k + "\r\ny"
                                  << QList<QByteArray>{"x", l100k, "y"};
}

void TstCipherLines::shapes() {
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, lines);

    // Both directions must split lines alike; only the shift differs. init() gives the second
    // direction its own directory, gauge, log and turn count.
    for (const bool encrypt : {true, false}) {
        init();
        // A size of 100 makes every percentage the byte count itself.
        const std::string output = run(bytesOf(input), encrypt, 100);
        QCOMPARE(output, outputOf(lines, encrypt));

        std::vector<std::int64_t> counts;
        std::int64_t count = 0;
        // The loop counts a line's length plus 2, whatever its real end. "ab\rcd\r" gives 4 and 8,
        // though the input has 6 bytes.
        for (const QByteArray& line : lines)
            counts.push_back(count += line.size() + 2);
        QCOMPARE(gauge_.given, counts);
        // The running count is thus the size of the output, not the position in the input.
        QCOMPARE(static_cast<std::int64_t>(output.size()), count);
        QCOMPARE(turn_->turns, long(lines.size()));
        // One entry a line, all of them turns, leaves no room for a message.
        QCOMPARE(messages_.log.size(), std::size_t(lines.size())); // turns only
        QVERIFY(!errorFlag_.isSet());
    }
}

void TstCipherLines::progress_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("total"); // -1: no size
    QTest::addColumn<QList<qint64>>("given");
    QTest::addColumn<int>("position");

    // After each line the count so far is taken as a percentage: 4 of 8 bytes is 50, 8 of 8 is
    // 100.
    QTest::newRow("CR LF ends at 100")
        << QByteArray("ab\r\ncd\r\n") << qint64(8) << QList<qint64>{50, 100} << 100;
    // The missing line end is counted all the same: 8 of 6 bytes is 133. The gauge is given 133,
    // but its position stops at 100.
    QTest::newRow("no line end passes 100")
        << QByteArray("ab\r\ncd") << qint64(6) << QList<qint64>{66, 133} << 100;
    // Only the 4 bytes of the first line count out of 9: 400 / 9 is 44, and nothing later moves
    // the gauge on.
    QTest::newRow("26 ends below 100") << QByteArray("ab\r\n\x1a"
                                                     "cdef")
                                       << qint64(9) << QList<qint64>{44} << 44;
    QTest::newRow("no size: the gauge stays")
        << QByteArray("ab\r\n") << qint64(-1) << QList<qint64>{} << 7;
    QTest::newRow("size 0: the gauge stays")
        << QByteArray("ab\r\n") << qint64(0) << QList<qint64>{} << 7;
    QTest::newRow("negative size: the gauge stays")
        << QByteArray("ab\r\n") << qint64(-5) << QList<qint64>{} << 7;
    // 400 / 5000000000 truncates to 0. Here the gauge is set, and so moves from 7 to 0, unlike in
    // the rows where it stays.
    QTest::newRow("size beyond 32 bits")
        << QByteArray("ab\r\n") << qint64(5000000000) << QList<qint64>{0} << 0;
    QTest::newRow("empty input: the gauge stays")
        << QByteArray() << qint64(0) << QList<qint64>{} << 7;
}

void TstCipherLines::progress() {
    QFETCH(QByteArray, input);
    QFETCH(qint64, total);
    QFETCH(QList<qint64>, given);
    QFETCH(int, position);

    gauge_.setProgress(7); // where an earlier job left it
    // setProgress() records its value as well, so the 7 has to be removed before the loop's own
    // values are compared.
    gauge_.given.clear();
    run(bytesOf(input), true, total < 0 ? std::nullopt : std::optional<std::int64_t>(total));
    QCOMPARE(gauge_.given, std::vector<std::int64_t>(given.begin(), given.end()));
    QCOMPARE(gauge_.position, position);
}

void TstCipherLines::progressPercentIsExact_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("percent");
    // The rows below work near this limit, where count * 100 no longer fits 64 bits and must still
    // give the exact, truncated result.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("truncates") << qint64(2) << qint64(3) << qint64(66);
    QTest::newRow("past 2 GiB") << qint64(3000000000) << qint64(6000000000) << qint64(50);
    // The product would be 2 * 10^19, above the largest signed value of about 9.22 * 10^18.
    QTest::newRow("product beyond 64 bits")
        << qint64(200000000000000000) << qint64(400000000000000000) << qint64(50);
    QTest::newRow("largest") << max << max << qint64(100);
    // max / 4 + 1 is 2^61 and max is 2^63 - 1, so the quotient falls just short of 400 and
    // truncates to 399.
    QTest::newRow("beyond the size") << max << qint64(max / 4 + 1) << qint64(399);
    QTest::newRow("one short of the largest") << max - 1 << max << qint64(99);
    QTest::newRow("largest of a size one less") << max << max - 1 << qint64(100);
    // max / 100 * 100 still fits; one more makes the product pass the largest value by 93.
    QTest::newRow("first count past the fast path")
        << max / 100 + 1 << max / 100 + 1 << qint64(100);
    // The true result, a hundred times the count, cannot be held, so the largest value stands in
    // for it.
    QTest::newRow("size one: held at the largest") << max - 1 << qint64(1) << max;
    // The size is 2^62 and the count 2^63 - 2, two short of twice the size: 199, not 200.
    QTest::newRow("twice a size past 2^62") << max - 1 << max / 2 + 1 << qint64(199);
    QTest::newRow("twice a third of the largest") << max / 3 * 2 << max / 3 << qint64(200);
}

void TstCipherLines::progressPercentIsExact() {
    QFETCH(qint64, count);
    QFETCH(qint64, total);
    QFETCH(qint64, percent);
    QCOMPARE(progressPercent(count, total), std::optional<std::int64_t>(percent));
}

void TstCipherLines::progressRisesSteadilyPast32Bits() {
    // Past 21.5 MB a 32-bit count times 100 would turn negative.
    const std::string line(998, 'a');
    std::string input;
    input.reserve(30'000'000);
    // Each line is 1000 bytes with its end, so the input stops at exactly 30,000,000 bytes and
    // 30,000 lines.
    while (input.size() < 30'000'000)
        input += line + "\r\n";
    run(input, true, static_cast<std::int64_t>(input.size()));

    QCOMPARE(gauge_.given.size(), input.size() / 1000);
    QVERIFY(std::ranges::is_sorted(gauge_.given));
    // The first line is 1000 of 30,000,000 bytes, which truncates to 0.
    QCOMPARE(gauge_.given.front(), std::int64_t(0));
    QCOMPARE(gauge_.given.back(), std::int64_t(100));
    const std::set<std::int64_t> seen(gauge_.given.begin(), gauge_.given.end());
    // All of 0 to 100 appear: a percent is 300 lines, so none can be skipped.
    QCOMPARE(seen.size(), std::size_t(101));
}

void TstCipherLines::readFailureMidLine_data() {
    QTest::addColumn<int>("firstLength");
    QTest::addColumn<long>("failingRead");
    QTest::addColumn<int>("arrived"); // the bytes of the first line read before it
    // The buffers grow from 128 bytes, doubling at each refill.
    QTest::newRow("its second buffer") << 200 << 2L << 128;
    // Two buffers have arrived when the third read fails: 128 + 256 = 384 bytes.
    QTest::newRow("its third buffer") << 1000 << 3L << 384;
}

void TstCipherLines::readFailureMidLine() {
    // A buffer of the first line fails to arrive: what arrived of the line goes out as a
    // line, and the next test fetches the rest of it again.
    QFETCH(int, firstLength);
    QFETCH(long, failingRead);
    QFETCH(int, arrived);
    const std::string first(static_cast<std::size_t>(firstLength), 'A');
    // Only this one read fails, so the next attempt gets the rest of the line and no byte is lost.
    seam::failNth(Op::Read, failingRead, Fault::DeviceError);
    const std::string output = run(first + "\r\nBB\r\n", true, 100);

    // Two input lines become three. With 200 and 128, the lines hold 128, 72 and 2 bytes, and the
    // counts after them are 130, 204 and 208.
    QCOMPARE(output,
             shifted(std::string(static_cast<std::size_t>(arrived), 'A'), true) + "\r\n" +
                 shifted(std::string(static_cast<std::size_t>(firstLength - arrived), 'A'), true) +
                 "\r\n" + shifted("BB", true) + "\r\n");
    // The read's message comes before the turn of the partial line. A failed write is logged after
    // its line's turn, as writeFailure() expects.
    QCOMPARE(messages_.log, (std::vector<std::string>{ReadError, "turn", "turn", "turn"}));
    // The flag stands for failed writes; a failed read leaves it alone.
    QVERIFY(!errorFlag_.isSet());
    // Percentages of the 100 bytes given as the size.
    QCOMPARE(gauge_.given,
             (std::vector<std::int64_t>{arrived + 2, firstLength + 4, firstLength + 8}));
}

void TstCipherLines::readFailureThatPersistsEndsRun() {
    writeBytes(path("in"), std::string(200, 'A') + "\r\n");
    // Opened here and not through run(), so that both files can still be examined after the
    // exception.
    TextFile in(path("in").toStdString());
    TextFile out(path("out").toStdString());
    in.openForReading();
    out.create();
    // The second read and all after it fail. The first failure ends the line early with a message;
    // the end-of-input test then reads again, and that failure is thrown.
    seam::failFrom(Op::Read, 2, Fault::NoSpace);
    try {
        cipherLines(in, out, true, 202, ReadText, WriteText, errorFlag_,
                    {gauge_, messages_, *turn_});
        QFAIL("the end-of-input test did not fail");
    } catch (const IoError& error) {
        QCOMPARE(error.code(), IoCode::DiskFull);
        QCOMPARE(std::string(error.what()), std::string("Disk full"));
    }
    // The thrown error is not shown by the loop: only the failure within the line reaches the log.
    QCOMPARE(messages_.log, (std::vector<std::string>{ReadError, "turn"}));
    // Both files are left open to the caller, the partial line (the first buffer's 128
    // bytes) in the output's buffer.
    QVERIFY(in.isOpen());
    QVERIFY(out.isOpen());
    // Closing works, as only reads are failing, and it brings the buffered partial line into the
    // file.
    out.close();
    QCOMPARE(readBytes(path("out")), shifted(std::string(128, 'A'), true) + "\r\n");
}

void TstCipherLines::writeFailure_data() {
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<long>("failingWrite");
    QTest::addColumn<int>("failingLine"); // the line whose write step fails
    QTest::addColumn<int>("droppedFrom"); // the bytes of the output that are lost
    QTest::addColumn<int>("droppedTo");
    // Three lines, each its length and CR LF. The buffers are 128 bytes, then 256.
    QTest::newRow("the first buffer, full in line 2") << 100 << 1L << 2 << 0 << 128;
    QTest::newRow("the second buffer, full in line 3") << 150 << 2L << 3 << 128 << 384;
}

void TstCipherLines::writeFailure() {
    // The buffer that fails is lost, and the step of the line during which it filled
    // reports it.
    QFETCH(int, lineLength);
    QFETCH(long, failingWrite);
    QFETCH(int, failingLine);
    QFETCH(int, droppedFrom);
    QFETCH(int, droppedTo);
    std::string input;
    QList<QByteArray> lines;
    std::vector<std::string> log;
    // Builds the input, the expected lines and the expected log together; the error follows the
    // turn of the line that filled the failing buffer.
    for (char c : {'a', 'b', 'c'}) {
        input += std::string(static_cast<std::size_t>(lineLength), c) + "\r\n";
        lines.append(QByteArray(lineLength, c));
        log.emplace_back("turn");
        if (lines.size() == failingLine)
            log.push_back(WriteError);
    }
    seam::failNth(Op::Write, failingWrite, Fault::NoSpace);
    const std::string output = run(input, false, static_cast<std::int64_t>(input.size()));

    QCOMPARE(messages_.log, log);
    QVERIFY(errorFlag_.isSet());
    // Later buffers are written as usual, so the output closes up over the gap: 306 - 128 = 178
    // bytes in the first row.
    QCOMPARE(output, outputOf(lines, false)
                         .erase(static_cast<std::size_t>(droppedFrom),
                                static_cast<std::size_t>(droppedTo - droppedFrom)));
    // Lost bytes are counted as if written, so the gauge still ends at 100.
    QCOMPARE(gauge_.given.back(), std::int64_t(100));
}

void TstCipherLines::inputNotOpen() {
    gauge_.setProgress(7);
    gauge_.given.clear();
    try {
        // The end-of-input test comes before anything is read or counted, so its error leaves the
        // log, the gauge and the flag untouched.
        run("ab\r\ncd\r\n", true, 8, false, true);
        QFAIL("no error from the end-of-input test");
    } catch (const IoError& error) {
        QCOMPARE(error.code(), IoCode::NotOpenForInput);
        QCOMPARE(std::string(error.what()), std::string("I/O error 104"));
    }
    QVERIFY(messages_.log.empty());
    QVERIFY(gauge_.given.empty());
    QCOMPARE(gauge_.position, 7);
    QVERIFY(!errorFlag_.isSet());
}

void TstCipherLines::outputNotOpen() {
    run("ab\r\ncd\rlast", true, 12, true, false);
    // Each of the three lines fails its write; only the first shows its message.
    QCOMPARE(messages_.log, (std::vector<std::string>{"turn", WriteError, "turn", "turn"}));
    QVERIFY(errorFlag_.isSet());
    // Counts 4, 8 and 14 against the given size of 12: lines that could not be written still move
    // the gauge.
    QCOMPARE(gauge_.given, (std::vector<std::int64_t>{33, 66, 116}));
    QVERIFY(!QFile::exists(path("out")));
}

// A flag set before the run survives a run without failures, and causes no message of its own.
void TstCipherLines::errorFlagIsNeverCleared() {
    errorFlag_.set();
    run("ab\r\n", true, 4);
    QVERIFY(errorFlag_.isSet());
    QVERIFY(messages_.log == std::vector<std::string>{"turn"});
}

void TstCipherLines::whatWasRead_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<long>("failingRead"); // 0: none
    QTest::addColumn<bool>("everyLineWhole");
    QTest::addColumn<bool>("toTheEnd");
    QTest::addColumn<bool>("finalEndMark");
    QTest::addColumn<bool>("complete");

    // Puts the 26 in the rows below at byte 128, the last of the first buffer.
    const QByteArray full(127, 'a'); // with one more byte, a whole buffer
    QTest::newRow("empty") << QByteArray() << 0L << true << true << false << true;
    QTest::newRow("CR LF lines") << QByteArray("ab\r\ncd\r\n") << 0L << true << true << false
                                 << true;
    QTest::newRow("no end on the last line")
        << QByteArray("ab\r\ncd") << 0L << true << true << false << true;
    // The byte count passes the size here, so it cannot tell the end.
    QTest::newRow("lone CR") << QByteArray("ab\rcd\r") << 0L << true << true << false << true;
    // One 26 as the very last byte loses nothing: it is reported through finalEndMark, and the
    // input counts as read completely.
    QTest::newRow("a single final 26, the old end mark")
        << QByteArray("ab\r\n\x1a") << 0L << true << true << true << true;
    QTest::newRow("nothing but a 26") << QByteArray("\x1a") << 0L << true << true << true << true;
    // A line cut by a 26 still counts as whole. What makes the result incomplete is toTheEnd, as
    // bytes follow the 26.
    QTest::newRow("26 mid-line") << QByteArray("ab\x1a"
                                               "cd\r\n")
                                 << 0L << true << false << false << false;
    QTest::newRow("26, then a line end")
        << QByteArray("ab\r\n\x1a\r\n") << 0L << true << false << false << false;
    QTest::newRow("two final 26s")
        << QByteArray("ab\r\n\x1a\x1a") << 0L << true << false << false << false;
    // The 26 fills the buffer: what follows is found only by reading on.
    QTest::newRow("26 ends a buffer, more follows") << full + "\x1a"
                                                              "b"
                                                    << 0L << true << false << false << false;
    QTest::newRow("26 ends a buffer and the file")
        << full + "\x1a" << 0L << true << true << true << true;
    // The second read only looks for bytes after the 26. When it fails, the end is not known to be
    // reached, so toTheEnd stays false.
    QTest::newRow("reading on past the 26 fails")
        << full + "\x1a" << 2L << true << false << false << false;
    // The opposite case: the retry reaches the end, but the line went out in two pieces.
    QTest::newRow("a read fails mid-line") << QByteArray(200, 'a') + "\r\n"
                                           << 2L << false << true << false << false;
}

void TstCipherLines::whatWasRead() {
    QFETCH(QByteArray, input);
    QFETCH(long, failingRead);
    QFETCH(bool, everyLineWhole);
    QFETCH(bool, toTheEnd);
    QFETCH(bool, finalEndMark);
    QFETCH(bool, complete);
    if (failingRead)
        seam::failNth(Op::Read, failingRead, Fault::DeviceError);
    run(bytesOf(input), true, input.size());
    QCOMPARE(read_.everyLineWhole, everyLineWhole);
    QCOMPARE(read_.toTheEnd, toTheEnd);
    QCOMPARE(read_.finalEndMark, finalEndMark);
    // In the rows above, complete() is true just where everyLineWhole and toTheEnd both are.
    QCOMPARE(read_.complete(), complete);
    QVERIFY(!errorFlag_.isSet());
}

void TstCipherLines::outOfMemoryInALine() {
    // A line longer than the memory left: each time it cannot grow, that is the read's
    // failure, and what it holds goes on as a line; the next read takes up the rest.
    const std::string giant(3'000'000, 'a');
    const std::string input = "x\r\n" + giant + "\r\nlast\r\n";
    writeBytes(path("in"), input);
    TextFile in(path("in").toStdString());
    TextFile out(path("out").toStdString());
    in.openForReading();
    out.create();
    {
        // The limit of 1,048,576 bytes covers the loop alone; the checks after it build strings of
        // 3 MB themselves.
        const testing_support::AllocationLimit limit(1 << 20);
        read_ = cipherLines(in, out, true, static_cast<std::int64_t>(input.size()), ReadText,
                            WriteText, errorFlag_, {gauge_, messages_, *turn_});
    }
    in.close();
    out.close();

    // Every failure of the read makes one more line; the message shows once.
    const auto failures = std::ranges::count(messages_.log, "turn") - 3;
    // Pieces below the limit cannot hold 3,000,000 bytes in fewer than three, which takes at least
    // two failures.
    QVERIFY(failures >= 2);
    QCOMPARE(std::ranges::count(messages_.log, ReadError), 1);
    QVERIFY(!read_.everyLineWhole);
    QVERIFY(read_.toTheEnd);
    QVERIFY(!errorFlag_.isSet());
    // Every byte went out, the giant line in pieces.
    std::string joined = readBytes(path("out"));
    // Each extra line adds one CR LF, 2 bytes, to the size of the input.
    QCOMPARE(static_cast<long>(joined.size()), static_cast<long>(input.size()) + 2 * failures);
    // With the line ends removed, the comparison no longer depends on where the giant line was
    // cut.
    std::erase(joined, '\r');
    std::erase(joined, '\n');
    QCOMPARE(joined, shifted("x" + giant + "last", true));
}

void TstCipherLines::roundTrip_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("back");

    // The two plaintext values whose enciphered forms are CR and 26.
    const char toCR = static_cast<char>(13 + CipherKey);
    const char to26 = static_cast<char>(26 + CipherKey);
    const char toLF = static_cast<char>(10 + CipherKey);

    QByteArray every;
    // Leaves out the bytes that cannot come back: CR and 26 act on the first pass, and the two
    // values that encipher to them act on the second.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (c == '\r' || c == 26 || c == toCR || c == to26)
            continue;
        every += c;
        // Breaks the run of bytes into lines, the first after 60 bytes and the next ones after 59,
        // since the added CR LF counts towards the size.
        if (every.size() % 61 == 60)
            every += "\r\n";
    }
    every += "\r\n";
    QTest::newRow("every other byte comes back") << every << every;
    QTest::newRow("lone CR and a missing last end come back as CR LF")
        << QByteArray("ab\rcd") << QByteArray("ab\r\ncd\r\n");
    QTest::newRow("LF is content both ways") << QByteArray("a\nb\r\n") << QByteArray("a\nb\r\n");
    // The enciphered text has a bare CR after "ab". Deciphering takes it for a line end, so one
    // line comes back as two.
    QTest::newRow("enciphers to CR: a line break") << QByteArray("ab") + toCR + "cd\r\n"
                                                   << QByteArray("ab\r\ncd\r\n");
    if (toLF != '\r' && toLF != 26) // with the key 3 that value is CR itself
        QTest::newRow("enciphers to CR LF: one line break")
            << QByteArray("ab") + toCR + toLF + "cd\r\n"
            << QByteArray("ab\r\ncd\r\n");
    // Deciphering stops at the 26 that the middle byte became, so "ef" and the whole next line are
    // gone.
    QTest::newRow("enciphers to 26: the rest is lost")
        << QByteArray("ab\r\ncd") + to26 + "ef\r\ngh\r\n"
        << QByteArray("ab\r\ncd\r\n");
}

void TstCipherLines::roundTrip() {
    // With that key the check below that the enciphered text differs would fail.
    if (CipherKey == 0)
        QSKIP("with the key 0 nothing is shifted: there is no round trip to test");
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, back);
    const std::string enciphered = run(bytesOf(plain), true, std::nullopt);
    // Without this, a loop that shifted nothing in either direction could pass.
    QVERIFY(enciphered != bytesOf(plain));
    // Writes over "in" and "out" in the same directory, which is why the enciphered text is held
    // in a string.
    const std::string deciphered = run(enciphered, false, std::nullopt);
    QCOMPARE(QByteArray::fromStdString(deciphered), back);
    QVERIFY(!errorFlag_.isSet());
}

QTEST_GUILESS_MAIN(TstCipherLines)
#include "tst_cipher_lines.moc"
