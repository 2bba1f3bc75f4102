// The file cipher job: the chain of messages the user sees for each way a step can
// fail, the erase question, and what is left on disk and open afterwards.
#include "cipher/file_cipher_job.h"
#include "tests/allocation_limit.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace velorn;
using testing_support::CountingTurn;
using testing_support::openDescriptorCount;
using testing_support::readBytes;
using testing_support::RecordingGauge;
using testing_support::ScriptedMessages;
using testing_support::shiftedLines;
using testing_support::snapshot;
using testing_support::toQt;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;
using Log = std::vector<std::string>;

namespace {

const std::string NamesMissing = "error: " + expected_text::NamesMissing;
const std::string OpenIn = "error: " + expected_text::OpenIn;
const std::string SizeUnknown = "error: " + expected_text::SizeUnknown;
const std::string CloseMeasured = "error: " + expected_text::CloseMeasured;
const std::string OpenOut = "error: " + expected_text::OpenOut;
const std::string ReadFailed = "error: " + expected_text::ReadIn;
const std::string WriteFailed = "error: " + expected_text::WriteOut;
const std::string CloseIn = "error: " + expected_text::CloseIn;
const std::string CloseOut = "error: " + expected_text::CloseOut;
const std::string Ask = "ask: " + expected_text::EraseQuestion;
const std::string EraseFailed = "error: " + expected_text::EraseFailed;
const std::string Incomplete = "error: " + expected_text::Incomplete;
const std::string SourceChanged = "error: " + expected_text::SourceChanged;
std::string replaceAsk(const QString& name) {
    return "ask: " + expected_text::replaceQuestion(name.toStdString());
}

// Three lines of 100 bytes: the first buffer, of 128 bytes, fills during the second line;
// the second, of 256, does not fill.
const std::string ThreeLines = std::string(100, 'a') + "\r\n" + std::string(100, 'b') + "\r\n" +
                               std::string(100, 'c') + "\r\n";

bool setImmutable(const QString& path, bool on) {
    const QString command =
        QStringLiteral("chattr %1i '%2' 2>/dev/null").arg(on ? '+' : '-').arg(path);
    return std::system(command.toLocal8Bit().constData()) == 0;
}

} // namespace

// What another program does to the job's files, and when.
struct Meddling {
    enum When { DuringTheLines, AtTheQuestion } when = DuringTheLines;
    std::function<void(const QString& source)> act;
};

Q_DECLARE_METATYPE(Log)
Q_DECLARE_METATYPE(Meddling)

class TstFileCipherJob : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesGiven_data();
    void namesGiven();
    void calledOffKeepsTheSource();
    void completeJob_data();
    void completeJob();
    void emptySource();
    void eraseOnlyAfterACompleteCopy_data();
    void eraseOnlyAfterACompleteCopy();
    void outOfMemoryInALine();
    void failedSteps_data();
    void failedSteps();
    void missingSource_data();
    void missingSource();
    void targetCannotBeCreated_data();
    void targetCannotBeCreated();
    void sourceNotWritable();
    void fullDisk_data();
    void fullDisk();
    void targetIsSource_data();
    void targetIsSource();
    void failedEndOfInputTest();
    void targetNotConfirmed_data();
    void targetNotConfirmed();
    void sourceChangedDuringTheJob_data();
    void sourceChangedDuringTheJob();
    void symbolicLinkAsSource();
    void deviceTargets_data();
    void deviceTargets();
    void durableBeforeTheQuestion();
    void targetNoMoreReadableThanSource_data();
    void targetNoMoreReadableThanSource();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Runs the job; every job that returns leaves fileErrorFlag_ clear.
    void job(bool encrypt, const QString& source, const QString& target);

    std::unique_ptr<QTemporaryDir> dir_;
    ScriptedMessages messages_;
    RecordingGauge gauge_;
    CountingTurn turn_;
    ErrorFlag fileErrorFlag_;
    int descriptors_ = 0;
    QString immutable_;
};

void TstFileCipherJob::init() {
    seam::reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    messages_ = ScriptedMessages();
    gauge_ = RecordingGauge();
    turn_ = CountingTurn();
    fileErrorFlag_.clear();
    descriptors_ = openDescriptorCount();
}

void TstFileCipherJob::cleanup() {
    messages_.verifyAllUsed();
    seam::reset();
    if (!immutable_.isEmpty())
        setImmutable(std::exchange(immutable_, {}), false);
    // Whatever the job went through, it leaves no file of its own open.
    QCOMPARE(openDescriptorCount(), descriptors_);
    dir_.reset();
}

void TstFileCipherJob::job(bool encrypt, const QString& source, const QString& target) {
    cipherFile(encrypt, source.toStdString(), target.toStdString(), fileErrorFlag_,
               {gauge_, messages_, turn_});
    QVERIFY(!fileErrorFlag_.isSet());
}

void TstFileCipherJob::namesGiven_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("given");
    QTest::newRow("both") << "a"
                          << "b" << true;
    QTest::newRow("no source") << ""
                               << "b" << false;
    QTest::newRow("no target") << "a"
                               << "" << false;
    QTest::newRow("neither") << ""
                             << "" << false;
}

void TstFileCipherJob::namesGiven() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, given);
    QCOMPARE(fileNamesGiven(source.toStdString(), target.toStdString(), messages_), given);
    QCOMPARE(toQt(messages_.log), given ? QStringList() : toQt({NamesMissing}));
}

void TstFileCipherJob::completeJob_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("yes");
    QTest::newRow("encipher, Yes erases") << true << true;
    QTest::newRow("encipher, No keeps") << true << false;
    QTest::newRow("decipher, Yes erases") << false << true;
    QTest::newRow("decipher, No keeps") << false << false;
}

void TstFileCipherJob::completeJob() {
    QFETCH(bool, encrypt);
    QFETCH(bool, yes);
    const std::string text = "Ahoj\r\nsvěte\r\n";
    writeBytes(path("src"), text);
    messages_.answer(yes);
    job(encrypt, path("src"), path("dst"));

    // No message tells of success: the question is all the user sees.
    QCOMPARE(toQt(messages_.log), toQt(Log{Ask}));
    QCOMPARE(readBytes(path("dst")), shiftedLines(text, encrypt));
    QCOMPARE(QFile::exists(path("src")), !yes);
    QCOMPARE(turn_.turns, 2);
    QCOMPARE(gauge_.position, 100);

    if (!yes) {
        // The same names again: the same job, the same question.
        messages_.answer(false);
        job(encrypt, path("src"), path("dst"));
        QCOMPARE(toQt(messages_.log), toQt(Log{Ask, Ask}));
        QCOMPARE(readBytes(path("src")), text);
        QCOMPARE(readBytes(path("dst")), shiftedLines(text, encrypt));
    }
}

void TstFileCipherJob::calledOffKeepsTheSource() {
    // Called off after its first line (the program is ended from outside): the target is
    // told incomplete, the source is never offered for erasing.
    const std::string text = "prvni\r\ndruhy\r\ntreti\r\n";
    writeBytes(path("src"), text);
    turn_.actionAt = 1;
    turn_.action = [&] { turn_.calledOff = true; };
    job(true, path("src"), path("dst"));
    QCOMPARE(toQt(messages_.log), toQt(Log{Incomplete}));
    QCOMPARE(turn_.turns, 1);
    QCOMPARE(readBytes(path("src")), text);
    QCOMPARE(readBytes(path("dst")), shiftedLines("prvni\r\n", true));
}

void TstFileCipherJob::targetNoMoreReadableThanSource_data() {
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("targetMode"); // 0: no target yet
    QTest::addColumn<int>("expected");
    // Under the umask of 022 set by the test.
    QTest::newRow("a private source, a new target") << 0600 << 0 << 0600;
    QTest::newRow("a source for the group, a new target") << 0640 << 0 << 0640;
    QTest::newRow("a source for all, a new target") << 0666 << 0 << 0644;
    QTest::newRow("an existing target keeps its own") << 0600 << 0664 << 0664;
}

void TstFileCipherJob::targetNoMoreReadableThanSource() {
    QFETCH(int, sourceMode);
    QFETCH(int, targetMode);
    QFETCH(int, expected);
    const mode_t umaskBefore = ::umask(022);
    const auto restore = qScopeGuard([&] { ::umask(umaskBefore); });
    writeBytes(path("src"), "tajné\r\n");
    QCOMPARE(::chmod(QFile::encodeName(path("src")).constData(), mode_t(sourceMode)), 0);
    if (targetMode != 0) {
        writeBytes(path("dst"), "staré\r\n");
        QCOMPARE(::chmod(QFile::encodeName(path("dst")).constData(), mode_t(targetMode)), 0);
    }
    messages_.answer(false);
    job(true, path("src"), path("dst"));
    QCOMPARE(toQt(messages_.log), toQt(Log{Ask}));
    struct stat target {};
    QCOMPARE(::stat(QFile::encodeName(path("dst")).constData(), &target), 0);
    QCOMPARE(int(target.st_mode & 07777), expected);
    QCOMPARE(readBytes(path("dst")), shiftedLines("tajné\r\n", true));
}

void TstFileCipherJob::emptySource() {
    writeBytes(path("src"), "");
    writeBytes(path("dst"), "old");
    gauge_.setProgress(42); // left by an earlier job
    gauge_.given.clear();
    messages_.answer(true);
    job(true, path("src"), path("dst"));
    QCOMPARE(toQt(messages_.log), toQt(Log{Ask}));
    QCOMPARE(readBytes(path("dst")), std::string());
    QVERIFY(!QFile::exists(path("src")));
    QVERIFY(gauge_.given.empty());
    QCOMPARE(gauge_.position, 42);
}

void TstFileCipherJob::eraseOnlyAfterACompleteCopy_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<long>("failingRead"); // 0: none
    QTest::addColumn<bool>("complete");

    const QByteArray full(127, 'a'); // with one more byte, a whole buffer
    QTest::newRow("CR LF lines") << QByteArray("ab\r\ncd\r\n") << 0L << true;
    QTest::newRow("no end on the last line") << QByteArray("ab\r\ncd") << 0L << true;
    // Each lone CR counts as two bytes: the byte count is no guide to the end.
    QTest::newRow("lone CR line ends") << QByteArray("ab\rcd\r") << 0L << true;
    QTest::newRow("a single final 26, the old end mark")
        << QByteArray("ab\r\ncd\r\n\x1a") << 0L << true;
    QTest::newRow("nothing but a 26") << QByteArray("\x1a") << 0L << true;
    QTest::newRow("26 mid-line") << QByteArray("ab\x1a"
                                               "cd\r\n")
                                 << 0L << false;
    QTest::newRow("26 between lines") << QByteArray("ab\r\n\x1a"
                                                    "cd\r\n")
                                      << 0L << false;
    QTest::newRow("26, then a line end") << QByteArray("ab\r\n\x1a\r\n") << 0L << false;
    QTest::newRow("two final 26s") << QByteArray("ab\r\n\x1a\x1a") << 0L << false;
    QTest::newRow("26 ends a buffer, more follows") << full + "\x1a"
                                                              "b"
                                                    << 0L << false;
    QTest::newRow("26 ends a buffer and the file") << full + "\x1a" << 0L << true;
    QTest::newRow("reading on past that 26 fails") << full + "\x1a" << 2L << false;
}

void TstFileCipherJob::eraseOnlyAfterACompleteCopy() {
    QFETCH(QByteArray, source);
    QFETCH(long, failingRead);
    QFETCH(bool, complete);
    writeBytes(path("src"), source.toStdString());
    if (complete)
        messages_.answer(true);
    if (failingRead)
        seam::failNth(Op::Read, failingRead, Fault::DeviceError);
    job(true, path("src"), path("dst"));

    QCOMPARE(toQt(messages_.log), toQt(Log{complete ? Ask : Incomplete}));
    QCOMPARE(QFile::exists(path("src")), !complete);
    if (!complete)
        QCOMPARE(readBytes(path("src")), source.toStdString());
}

void TstFileCipherJob::outOfMemoryInALine() {
    // A line longer than the memory left: the read step fails with its message, the
    // rest of the line follows as another, and the source stays.
    const std::string text = "x\r\n" + std::string(1'200'000, 'a') + "\r\nlast\r\n";
    writeBytes(path("src"), text);
    {
        const testing_support::AllocationLimit limit(1 << 20);
        job(true, path("src"), path("dst"));
    }
    // The read fails more than once; its message shows once.
    QCOMPARE(toQt(messages_.log), toQt(Log{ReadFailed, Incomplete}));
    QVERIFY(turn_.turns > 3);
    QCOMPARE(readBytes(path("src")), text);
}

void TstFileCipherJob::failedSteps_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<Log>("log");
    QTest::addColumn<bool>("targetComplete");
    QTest::addColumn<bool>("sourceKept");

    // The job's opens: 1 measuring, 2 source, 3 target; its closes in the same order.
    QTest::newRow("measuring open: the job runs on without the size")
        << int(Op::Open) << 1 << false << Log{OpenIn, SizeUnknown, CloseMeasured, Ask} << true
        << true;
    QTest::newRow("measuring close")
        << int(Op::Close) << 1 << false << Log{CloseMeasured, Ask} << true << true;
    QTest::newRow("source close") << int(Op::Close) << 2 << true << Log{CloseIn, Ask} << true
                                  << false;
    // The close writes the last buffer: when it fails, the target may lack it.
    QTest::newRow("target close: incomplete, the source stays")
        << int(Op::Close) << 3 << true << Log{CloseOut, Incomplete} << false << true;
    QTest::newRow("erase") << int(Op::Unlink) << 1 << true << Log{Ask, EraseFailed} << true << true;
    // The target may not be on the disk: as a failed close, and the source stays.
    QTest::newRow("target sync: counts as a failed close, the source stays")
        << int(Op::Sync) << 1 << true << Log{CloseOut, Incomplete} << true << true;
    QTest::newRow("target folder sync: the same")
        << int(Op::Sync) << 2 << true << Log{CloseOut, Incomplete} << true << true;
    QTest::newRow("read mid-line: incomplete, the source stays")
        << int(Op::Read) << 2 << true << Log{ReadFailed, Incomplete} << false << true;
    QTest::newRow("one write among many: no question")
        << int(Op::Write) << 1 << false << Log{WriteFailed} << false << true;
    // Every one of the three lines fails its write: one message for them all.
    QTest::newRow("target create: every line fails, one message, no question")
        << int(Op::Open) << 3 << false << Log{OpenOut, WriteFailed, CloseOut} << false << true;
}

void TstFileCipherJob::failedSteps() {
    QFETCH(int, operation);
    QFETCH(int, nth);
    QFETCH(bool, yes);
    QFETCH(Log, log);
    QFETCH(bool, targetComplete);
    QFETCH(bool, sourceKept);

    writeBytes(path("src"), ThreeLines);
    if (std::find(log.begin(), log.end(), Ask) != log.end())
        messages_.answer(yes);
    seam::failNth(Op(operation), nth, Fault::AccessDenied);
    job(true, path("src"), path("dst"));

    QCOMPARE(toQt(messages_.log), toQt(log));
    QCOMPARE(QFile::exists(path("src")), sourceKept);
    if (targetComplete)
        QCOMPARE(readBytes(path("dst")), shiftedLines(ThreeLines, true));
    // The gauge moves in every case; without the measured size, by the opened source's.
    QCOMPARE(gauge_.position, 100);
}

void TstFileCipherJob::missingSource_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("target missing") << false;
    QTest::newRow("existing target") << true;
}

void TstFileCipherJob::missingSource() {
    QFETCH(bool, targetExists);
    if (targetExists)
        writeBytes(path("dst"), "keep");
    fileErrorFlag_.set(); // set by an earlier job that ended the same way
    try {
        cipherFile(true, path("missing").toStdString(), path("dst").toStdString(), fileErrorFlag_,
                   {gauge_, messages_, turn_});
        QFAIL("the end-of-input test did not fail");
    } catch (const IoError& error) {
        QCOMPARE(error.code(), IoCode::NotOpenForInput);
        QCOMPARE(std::string(error.what()), std::string("I/O error 104"));
    }
    // With no source nothing is created: an existing target is not emptied for nothing.
    QCOMPARE(toQt(messages_.log), toQt(Log{OpenIn, SizeUnknown, CloseMeasured, OpenIn}));
    QVERIFY(!fileErrorFlag_.isSet());
    QCOMPARE(turn_.turns, 0);
    QCOMPARE(QFile::exists(path("dst")), targetExists);
    if (targetExists)
        QCOMPARE(readBytes(path("dst")), std::string("keep"));
}

void TstFileCipherJob::targetCannotBeCreated_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<Log>("log");
    // Every line's write fails; the first one's message stands for them all.
    QTest::newRow("missing folder") << "nofolder/dst" << QByteArray::fromStdString(ThreeLines)
                                    << Log{OpenOut, WriteFailed, CloseOut};
    QTest::newRow("a folder") << "folder" << QByteArray("x\r\ny")
                              << Log{OpenOut, WriteFailed, CloseOut};
    // Nothing was written, but there is no target either: the source stays.
    QTest::newRow("empty source: nothing written, no target, the source stays")
        << "nofolder/dst" << QByteArray() << Log{OpenOut, CloseOut, Incomplete};
}

void TstFileCipherJob::targetCannotBeCreated() {
    QFETCH(QString, target);
    QFETCH(QByteArray, source);
    QFETCH(Log, log);
    QVERIFY(QDir(dir_->path()).mkdir("folder"));
    writeBytes(path("src"), source.toStdString());
    job(true, path("src"), path(target));
    QCOMPARE(toQt(messages_.log), toQt(log));
    QCOMPARE(readBytes(path("src")), source.toStdString());
    if (!source.isEmpty())
        QCOMPARE(gauge_.position, 100);
}

void TstFileCipherJob::sourceNotWritable() {
    // Readable, but not to be opened for writing: no size, the job runs from step 4 on,
    // and the erase after a Yes fails.
    writeBytes(path("src"), ThreeLines);
    if (!setImmutable(path("src"), true))
        QSKIP("chattr +i is not available here (needs root and a file system with it)");
    immutable_ = path("src");
    messages_.answer(true);
    job(false, path("src"), path("dst"));
    QCOMPARE(toQt(messages_.log), toQt(Log{OpenIn, SizeUnknown, CloseMeasured, Ask, EraseFailed}));
    QCOMPARE(readBytes(path("dst")), shiftedLines(ThreeLines, false));
    QCOMPARE(readBytes(path("src")), ThreeLines);
    QCOMPARE(gauge_.given, (std::vector<std::int64_t>{33, 66, 100}));
}

void TstFileCipherJob::fullDisk_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<Log>("log");
    // The first buffer fills during the lines; the rest fails at the close.
    QTest::newRow("writes fail mid-run, one message")
        << QByteArray::fromStdString(ThreeLines) << Log{WriteFailed, CloseOut};
    // Larger than the largest buffer: every buffer fails, and still one message.
    QTest::newRow("a megabyte, one message")
        << QByteArray(1 << 20, 'x') + "\r\n" + QByteArray::fromStdString(ThreeLines)
        << Log{WriteFailed, CloseOut};
    // Shorter than a buffer: only the close writes, so nothing reached the target and
    // the source stays.
    QTest::newRow("only the close writes") << QByteArray("ab\r\n") << Log{CloseOut, Incomplete};
}

void TstFileCipherJob::fullDisk() {
    QFETCH(QByteArray, source);
    QFETCH(Log, log);
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    writeBytes(path("src"), source.toStdString());
    job(true, path("src"), "/dev/full");
    QCOMPARE(toQt(messages_.log), toQt(log));
    QCOMPARE(readBytes(path("src")), source.toStdString());
}

void TstFileCipherJob::targetIsSource_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("same name") << "same";
    QTest::newRow("hard link") << "hard";
    QTest::newRow("symbolic link") << "symbolic";
}

void TstFileCipherJob::targetIsSource() {
    QFETCH(QString, how);
    writeBytes(path("src"), ThreeLines);
    QString target = path("src");
    if (how == "hard") {
        QCOMPARE(
            ::link(path("src").toLocal8Bit().constData(), path("link").toLocal8Bit().constData()),
            0);
        target = path("link");
    }
    if (how == "symbolic") {
        QVERIFY(QFile::link(path("src"), path("link")));
        target = path("link");
    }
    job(true, path("src"), target);
    QCOMPARE(toQt(messages_.log), toQt(Log{OpenOut, WriteFailed, CloseOut}));
    QCOMPARE(readBytes(path("src")), ThreeLines);
}

void TstFileCipherJob::failedEndOfInputTest() {
    // Fetching fails in the second line and goes on failing: the line's read fails, its
    // write drops the first buffer, and the next end-of-input test ends the job.
    writeBytes(path("src"), ThreeLines);
    seam::failFrom(Op::Read, 2, Fault::NoSpace);
    seam::failNth(Op::Write, 1, Fault::NoSpace);
    try {
        cipherFile(true, path("src").toStdString(), path("dst").toStdString(), fileErrorFlag_,
                   {gauge_, messages_, turn_});
        QFAIL("the end-of-input test did not fail");
    } catch (const IoError& error) {
        QCOMPARE(error.code(), IoCode::DiskFull);
    }
    QCOMPARE(toQt(messages_.log), toQt(Log{ReadFailed, WriteFailed}));
    QVERIFY(!fileErrorFlag_.isSet());
    seam::reset();

    // Both files were closed: the target got what was left in its buffer, and neither
    // is held against a new job.
    QCOMPARE(readBytes(path("dst")), std::string("\r\n"));
    messages_.answer(false);
    job(true, path("dst"), path("src"));
    QCOMPARE(toQt(messages_.log), toQt(Log{ReadFailed, WriteFailed, Ask}));
    QCOMPARE(readBytes(path("src")), shiftedLines("\r\n", true));
}

void TstFileCipherJob::targetNotConfirmed_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("replace"); // the answer to the replace question, when asked
    QTest::newRow("swapped onto an existing file, Yes") << false << true << true;
    QTest::newRow("swapped onto an existing file, No") << false << true << false;
    QTest::newRow("swapped onto a free name: no question") << false << false << false;
    QTest::newRow("confirmed in its dialog: asked there") << true << true << false;
}

void TstFileCipherJob::targetNotConfirmed() {
    QFETCH(bool, confirmed);
    QFETCH(bool, targetExists);
    QFETCH(bool, replace);
    writeBytes(path("src"), ThreeLines);
    if (targetExists)
        writeBytes(path("dst"), "the old source\r\n");
    const auto sourceBefore = snapshot(path("src"));
    const auto targetBefore = snapshot(path("dst"));
    const bool asked = !confirmed && targetExists;
    const bool ran = !asked || replace;
    if (asked)
        messages_.answer(replace);
    if (ran)
        messages_.answer(false); // keeps the source
    cipherFile(true, path("src").toStdString(), path("dst").toStdString(), fileErrorFlag_,
               {gauge_, messages_, turn_},
               confirmed ? TargetName::ConfirmedInItsDialog : TargetName::NotConfirmed);

    Log log;
    if (asked)
        log.push_back(replaceAsk(path("dst")));
    if (ran)
        log.push_back(Ask);
    QCOMPARE(toQt(messages_.log), toQt(log));
    QCOMPARE(snapshot(path("src")), sourceBefore);
    if (ran) {
        QCOMPARE(readBytes(path("dst")), shiftedLines(ThreeLines, true));
        // Emptied and written, never replaced by another file.
        if (targetExists)
            QCOMPARE(snapshot(path("dst")).inode, targetBefore.inode);
    } else {
        // No: nothing opened, nothing written, nothing made.
        QCOMPARE(snapshot(path("dst")), targetBefore);
        QCOMPARE(seam::count(Op::Open), 0L);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    QVERIFY(!fileErrorFlag_.isSet());
}

void TstFileCipherJob::sourceChangedDuringTheJob_data() {
    QTest::addColumn<Meddling>("meddling");
    QTest::addColumn<Log>("log");
    QTest::addColumn<QByteArray>("sourceAfter"); // what the other program left; null: nothing
    QTest::addColumn<QByteArray>("target");

    const auto saveOver = [](const QString& source) {
        // As an editor saves: a new file renamed over the name.
        writeBytes(source + ".new", "a new version\r\n");
        QVERIFY(::rename(QFile::encodeName(source + ".new"), QFile::encodeName(source)) == 0);
    };
    const auto remove = [](const QString& source) { QVERIFY(QFile::remove(source)); };
    const auto truncate = [](const QString& source) { QVERIFY(QFile::resize(source, 0)); };
    const auto append = [](const QString& source) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::Append));
        file.write("more\r\n");
    };
    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    const QByteArray newVersion("a new version\r\n");
    const QByteArray whole = bytes(shiftedLines(ThreeLines, true));
    const QByteArray none;

    QTest::newRow("saved over during the lines") << Meddling{Meddling::DuringTheLines, saveOver}
                                                 << Log{Ask, SourceChanged} << newVersion << whole;
    QTest::newRow("saved over while the question is open")
        << Meddling{Meddling::AtTheQuestion, saveOver} << Log{Ask, SourceChanged} << newVersion
        << whole;
    QTest::newRow("removed during the lines")
        << Meddling{Meddling::DuringTheLines, remove} << Log{Ask, EraseFailed} << none << whole;
    QTest::newRow("removed while the question is open")
        << Meddling{Meddling::AtTheQuestion, remove} << Log{Ask, EraseFailed} << none << whole;
    // The job reads on to the new end, inside the first buffer, of 128 bytes: the second
    // line is cut there, yet the copy looks whole.
    QTest::newRow("truncated during the lines")
        << Meddling{Meddling::DuringTheLines, truncate} << Log{Ask, SourceChanged} << QByteArray("")
        << bytes(shiftedLines(std::string(100, 'a') + "\r\n" + std::string(26, 'b'), true));
    QTest::newRow("truncated while the question is open")
        << Meddling{Meddling::AtTheQuestion, truncate} << Log{Ask, SourceChanged} << QByteArray("")
        << whole;
    // Read to the new end: more bytes than the file had when it was opened.
    QTest::newRow("grown during the lines")
        << Meddling{Meddling::DuringTheLines, append} << Log{Ask, SourceChanged}
        << bytes(ThreeLines + "more\r\n") << bytes(shiftedLines(ThreeLines + "more\r\n", true));
    QTest::newRow("grown while the question is open")
        << Meddling{Meddling::AtTheQuestion, append} << Log{Ask, SourceChanged}
        << bytes(ThreeLines + "more\r\n") << whole;
}

void TstFileCipherJob::sourceChangedDuringTheJob() {
    QFETCH(Meddling, meddling);
    QFETCH(Log, log);
    QFETCH(QByteArray, sourceAfter);
    QFETCH(QByteArray, target);
    const QString source = path("src");
    writeBytes(source, ThreeLines);
    testing_support::FileSnapshot left;
    const auto meddle = [&] {
        meddling.act(source);
        left = snapshot(source);
    };
    if (meddling.when == Meddling::DuringTheLines) {
        turn_.actionAt = 1; // after the first line, two to come
        turn_.action = meddle;
    } else {
        messages_.whileAsking = [&](const std::string&) { meddle(); };
    }
    messages_.answer(true);
    job(true, source, path("dst"));

    QCOMPARE(toQt(messages_.log), toQt(log));
    // What the other program left is untouched, the name still leading to it.
    QCOMPARE(left.exists, !sourceAfter.isNull());
    QCOMPARE(snapshot(source), left);
    if (left.exists)
        QCOMPARE(left.bytes, sourceAfter.toStdString());
    QCOMPARE(readBytes(path("dst")), target.toStdString());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             left.exists ? QStringList({"dst", "src"}) : QStringList{"dst"});
}

void TstFileCipherJob::symbolicLinkAsSource() {
    // The name is erased; the file it leads to is another name's, and stays.
    writeBytes(path("file"), ThreeLines);
    const auto file = snapshot(path("file"));
    QVERIFY(QFile::link(path("file"), path("link")));
    messages_.answer(true);
    job(true, path("link"), path("dst"));
    QCOMPARE(toQt(messages_.log), toQt(Log{Ask}));
    QVERIFY(!snapshot(path("link")).symbolicLink);
    QVERIFY(!QFileInfo::exists(path("link")));
    QCOMPARE(snapshot(path("file")), file);
    QCOMPARE(readBytes(path("dst")), shiftedLines(ThreeLines, true));
}

void TstFileCipherJob::deviceTargets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("/dev/null") << "/dev/null" << QByteArray::fromStdString(ThreeLines);
    QTest::newRow("/dev/full, nothing to write") << "/dev/full" << QByteArray();
}

void TstFileCipherJob::deviceTargets() {
    // A device refuses a sync, and has nothing to make durable: still a valid target.
    QFETCH(QString, target);
    QFETCH(QByteArray, source);
    if (!QFile::exists(target))
        QSKIP("no such device here");
    writeBytes(path("src"), source.toStdString());
    const auto device = snapshot(target);
    messages_.answer(true);
    seam::startLog();
    job(true, path("src"), target);
    QCOMPARE(toQt(messages_.log), toQt(Log{Ask}));
    QVERIFY(!QFileInfo::exists(path("src")));
    QCOMPARE(snapshot(target).inode, device.inode);
    // The sync was asked for, and its refusal taken for what it is.
    const auto calls = seam::log();
    QVERIFY(std::ranges::find(calls, std::pair{Op::Sync, target.toStdString()}) != calls.end());
}

void TstFileCipherJob::durableBeforeTheQuestion() {
    // The target's bytes, then its sync, then its folder's: only then the question, and
    // only after it the erase.
    writeBytes(path("src"), ThreeLines);
    const std::string folder = QFileInfo(dir_->path()).canonicalFilePath().toStdString();
    const std::string source = folder + "/src";
    const std::string target = folder + "/dst";
    std::size_t callsBeforeTheQuestion = 0;
    messages_.whileAsking = [&](const std::string&) {
        callsBeforeTheQuestion = seam::log().size();
    };
    messages_.answer(true);
    seam::startLog();
    job(true, QString::fromStdString(source), QString::fromStdString(target));
    QCOMPARE(toQt(messages_.log), toQt(Log{Ask}));

    const auto calls = seam::log();
    QStringList described;
    for (const auto& [operation, name] : calls)
        described << QString::number(int(operation)) + ' ' + QString::fromStdString(name);
    // The index of the first (or last) call of a kind on a name; -1 when none.
    const auto at = [&](Op operation, const std::string& name, bool last = false) {
        long found = -1;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == std::pair{operation, name} && (last || found < 0))
                found = static_cast<long>(i);
        }
        return found;
    };
    const long lastWrite = at(Op::Write, target, true);
    const long targetSync = at(Op::Sync, target);
    const long folderSync = at(Op::Sync, folder);
    const long erase = at(Op::Unlink, source);
    QVERIFY2(lastWrite >= 0 && targetSync > lastWrite && folderSync > targetSync &&
                 long(callsBeforeTheQuestion) == folderSync + 1 &&
                 erase >= long(callsBeforeTheQuestion),
             qPrintable(described.join(", ")));
    QCOMPARE(readBytes(path("dst")), shiftedLines(ThreeLines, true));
    QVERIFY(!QFileInfo::exists(path("src")));
}

QTEST_GUILESS_MAIN(TstFileCipherJob)
#include "tst_file_cipher_job.moc"
