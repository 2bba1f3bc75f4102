// The editor text cipher job, on the real memo and document state, with the work files
// in a private folder under a TMPDIR of the test's own.
#include "cipher/cipher_key.h"
#include "cipher/text_cipher_job.h"
#include "cipher/work_folder.h"
#include "tests/editor_fixture.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace velorn;
using testing_support::CountingTurn;
using testing_support::readBytes;
using testing_support::RecordingGauge;
using testing_support::shifted;
using testing_support::shiftedLines;
using testing_support::toQt;
using testing_support::writeBytes;
using velorn::CipherKey;
namespace seam = velorn::sysfile::seam;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;

namespace {

// The editor as the main window wires it, its memo shown.
struct Editor : testing_support::EditorFixture {
    // Shown from the start because many tests end by checking that the memo is visible again,
    // which would prove nothing about the job if it had never been shown.
    Editor() {
        session.activationReset();
        memo.show();
    }

    // Runs the job, noting an escaping error in the log as the default report would.
    bool run(bool encrypt) {
        // An escaping error still returns true, so QVERIFY(run(...)) passes and the failure is
        // judged by the log instead: a thrown error appears as a last entry such as "report: I/O
        // error 104". False therefore means that the session refused to start the job.
        try {
            return session.cipherText(encrypt);
        } catch (const velorn::Error& error) {
            messages.log.push_back(std::string("report: ") + error.what());
            return true;
        }
    }
    // The editor holds `text` unmodified, as opened from the file `path`.
    void opened(const QString& path, const std::string& text) {
        // Goes through a real file, because replaceText alone would leave the memo modified. The
        // QVERIFY leaves just this helper when it fails; the calling test runs on, though it is
        // already marked as failed.
        writeBytes(path, text);
        session.openWithoutAsking(path.toStdString());
        QVERIFY(!session.isModified());
    }
};

// The plaintext byte whose enciphered form is `value`.
char encipheringTo(int value) {
    // Enciphering takes the key away from each byte, so the way back adds it. The cast to eight
    // bits makes the sum wrap at 256, which keeps the result a single byte for any value from 0 to
    // 255.
    return static_cast<char>(static_cast<std::uint8_t>(value + CipherKey));
}

// Text of `lines` lines of 40 bytes, so the work files span several buffers.
std::string longText(int lines) {
    // Each line is 38 equal letters and a CR LF, so 10 lines give 400 bytes and 50 lines give
    // 2000. The letter changes from line to line and starts again at 'a' after 26 lines, so a
    // lost, doubled or swapped neighbour shows up in a comparison.
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::string(38, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

using Plan = std::function<void(Editor&)>;

} // namespace

// Test data columns hold their values by meta type, so a Plan must be declared as one before
// addColumn and QFETCH can carry it. The macro specializes a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Plan)

class TstTextCipherJob : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, and init and cleanup around every data row, so each row
    // gets fresh folders and a seam without faults. A slot with the suffix _data fills the rows
    // for the slot of the same name without it.
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void bytesTheLineRulesChange_data();
    void bytesTheLineRulesChange();
    void byte26KeepsTheText_data();
    void byte26KeepsTheText();
    void emptyMemo();
    void memoHiddenWhileTheLoopRuns();
    void calledOffKeepsTheText();
    void usersFilesOfTheSameNamesAreUntouched();
    void refusedWhileRunning();
    void progressWithoutMeasuredSize();
    void failureChains_data();
    void failureChains();
    void endOfInputFailure_data();
    void endOfInputFailure();
    void workFolderPlace_data();
    void workFolderPlace();
    void staleWorkFolders_data();
    void staleWorkFolders();
    void killedJob();

private:
    // A file to open, out of the folders that the test watches.
    QString openedFile() const { return files_.filePath(QStringLiteral("opened.txt")); }
    // Hidden and System are asked for as well, so dot files, broken links and sockets count too.
    // An empty list then really means that the job left nothing behind.
    QStringList leftInTemp() const {
        return QDir(temp_->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Stands for both the runtime folder and the temporary folder of the user, unless a test
    // splits it into two subfolders.
    std::unique_ptr<QTemporaryDir> temp_;
    // The current folder during a test. Work files written by a relative name would land here and
    // be noticed.
    std::unique_ptr<QTemporaryDir> work_;
    // Made before the test's own TMPDIR is set.
    QTemporaryDir files_;
    // The process-wide state that cleanup puts back: the current folder and the runtime variable
    // as they were before the first test.
    QString startFolder_;
    QByteArray runtimeBefore_;
};

void TstTextCipherJob::initTestCase() {
    startFolder_ = QDir::currentPath();
    runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
}

void TstTextCipherJob::init() {
    // Assigning a new object destroys the one of the previous row, which also deletes its folder
    // from the disk.
    temp_ = std::make_unique<QTemporaryDir>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid() && work_->isValid());
    // The job's private folders go here, where the test can see them: a private runtime
    // folder of the user's (QTemporaryDir makes it 0700), and the temporary folder too.
    qputenv("XDG_RUNTIME_DIR", temp_->path().toLocal8Bit());
    qputenv("TMPDIR", temp_->path().toLocal8Bit());
    // Must come after the validity check, and lets tests use bare names such as "zaklad.txt" for
    // files of the user in the current folder.
    QVERIFY(QDir::setCurrent(work_->path()));
    seam::reset();
}

void TstTextCipherJob::cleanup() {
    // Runs after a failed or skipped row too, so a fault planned there cannot reach the next one.
    seam::reset();
    qunsetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", runtimeBefore_);
    // Leaves the work folder before the next init deletes it, so that the process does not stand
    // in a folder that is gone.
    QDir::setCurrent(startFolder_);
    // Some rows leave a work folder behind on purpose, when an erase is made to fail, so the
    // content goes here whatever the outcome.
    QDir(temp_->path()).removeRecursively();
}

// The column "back" is the text expected after enciphering and deciphering. It differs from "text"
// just where the line rules add something.
void TstTextCipherJob::roundTrip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("back");
    QTest::newRow("one line") << QByteArray("Hello\r\n") << QByteArray("Hello\r\n");
    const QByteArray czech = QByteArray::fromStdString(
        encodeWindows1250(u"Příliš žluťoučký kůň\r\núpěl ďábelské ódy\r\n"));
    QTest::newRow("Czech") << czech << czech;
    QTest::newRow("empty lines") << QByteArray("\r\n\r\na\r\n\r\n")
                                 << QByteArray("\r\n\r\na\r\n\r\n");
    // Each line is written out with its line end, so the unfinished last line gains one: "a\r\nb"
    // is 4 bytes going in and "a\r\nb\r\n" is 6 coming back.
    QTest::newRow("last line without line end") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
    // 50 lines of 40 bytes make 2000 bytes. With buffers of 128 bytes that is 15 full ones and a
    // rest, and most buffer ends fall inside a line.
    QTest::newRow("many buffers") << QByteArray::fromStdString(longText(50))
                                  << QByteArray::fromStdString(longText(50));
    // A tab and the 224 bytes from 0x20 to 0xFF, all in one line. The loop counts in an int
    // because a variable of one byte could never pass 0xFF, and the loop would not end.
    std::string ordinary = "\t";
    for (int byte = 0x20; byte <= 0xFF; ++byte)
        ordinary.push_back(static_cast<char>(byte));
    ordinary += "\r\n";
    QTest::newRow("tab and every byte from 0x20")
        << QByteArray::fromStdString(ordinary) << QByteArray::fromStdString(ordinary);
}

void TstTextCipherJob::roundTrip() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, back);
    Editor e;
    // The text starts out unmodified, so the isModified check after the first run can be put down
    // to the job alone.
    e.opened(openedFile(), text.toStdString());

    QVERIFY(e.run(true));
    QCOMPARE(e.memo.text(), shiftedLines(text.toStdString(), true));
    QVERIFY(e.session.isModified());
    // The gauge has to stand at its full value once the last line is done, also for a text whose
    // last line had no line end.
    QCOMPARE(e.gauge.position, 100);
    QVERIFY(e.run(false));
    QCOMPARE(e.memo.text(), back.toStdString());
    QCOMPARE(e.log(), QStringList());
    QVERIFY(!e.session.errorFlag());
    QVERIFY(e.memo.isVisible());
    // Checked after both directions, so a work folder left by either of the two runs is found.
    QCOMPARE(leftInTemp(), QStringList());
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList());
}

void TstTextCipherJob::bytesTheLineRulesChange_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("enciphered");
    QTest::addColumn<QByteArray>("back");
    // Joins the parts as std::string, which carries its length. That matters for the NUL part:
    // std::string(1, '\0') is one byte long, while a plain literal "\0" would turn into an empty
    // string.
    const auto bytes = [](std::initializer_list<std::string> parts) {
        std::string all;
        for (const auto& part : parts)
            all += part;
        return QByteArray::fromStdString(all);
    };
    // Shifts the content of a line only. The rows add "\r\n" by hand, because line ends are not
    // enciphered.
    const auto enc = [](const std::string& plain) { return shifted(plain, true); };
    const std::string toZero(1, encipheringTo(0));
    const std::string toCr(1, encipheringTo('\r'));
    const std::string toLf(1, encipheringTo('\n'));
    const std::string toEof(1, encipheringTo(26));

    // The memo keeps a NUL byte, so the byte that enciphers to 0 comes back.
    QTest::newRow("enciphers to 0")
        << bytes({"ab", toZero, "cd\r\nef\r\n"})
        << bytes({enc("ab"), std::string(1, '\0'), enc("cd"), "\r\n", enc("ef"), "\r\n"})
        << bytes({"ab", toZero, "cd\r\nef\r\n"});
    // The enciphered CR splits the line in the memo, which holds it as a full CR LF. Deciphering
    // then sees two lines, so "ab", the byte, "cd" comes back as "ab\r\ncd\r\n" and the byte is
    // lost. The row makes sense only while the plaintext byte is no line break itself, hence the
    // condition on the key.
    if (toCr != "\r" && toCr != "\n") {
        QTest::newRow("enciphers to CR")
            << bytes({"ab", toCr, "cd\r\n"}) << bytes({enc("ab"), "\r\n", enc("cd"), "\r\n"})
            << bytes({"ab\r\ncd\r\n"});
    }
    // The same loss by way of a lone LF, which the memo also widens to CR LF.
    if (toLf != "\r" && toLf != "\n") {
        QTest::newRow("enciphers to LF")
            << bytes({"ab", toLf, "cd\r\n"}) << bytes({enc("ab"), "\r\n", enc("cd"), "\r\n"})
            << bytes({"ab\r\ncd\r\n"});
    }
}

void TstTextCipherJob::bytesTheLineRulesChange() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, enciphered);
    QFETCH(QByteArray, back);
    Editor e;
    // Set directly in the memo, not through a file, so the bytes under test meet no other rules
    // before the job sees them.
    e.memo.replaceText(text.toStdString());
    QVERIFY(e.run(true));
    QCOMPARE(e.memo.text(), enciphered.toStdString());
    QVERIFY(e.run(false));
    QCOMPARE(e.memo.text(), back.toStdString());
    QCOMPARE(e.log(), QStringList());
    QCOMPARE(leftInTemp(), QStringList());
}

// "encrypt" is the direction of the run under test, "modified" the state of the editor before it,
// and "kept" says whether the job must stop and leave text and state alone.
void TstTextCipherJob::byte26KeepsTheText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("kept");

    const QByteArray toEof(1, encipheringTo(26));
    const QByteArray full(127, 'a'); // with one more byte, a whole buffer
    // The literal is split after \x1a because a hex escape takes every hex digit that follows:
    // written in one piece, the c and d of "cd" would become part of the escape.
    QTest::newRow("26 mid-line") << QByteArray("ab\x1a"
                                               "cd\r\nef\r\n")
                                 << true << false << true;
    QTest::newRow("26 between lines, modified") << QByteArray("ab\r\n\x1a"
                                                              "cd")
                                                << true << true << true;
    QTest::newRow("26, then a line end") << QByteArray("ab\r\n\x1a\r\n") << true << false << true;
    // 127 letters and the 26 fill the 128 bytes of one buffer exactly, so the 26 is its last byte
    // and the "b" arrives with the next read. The 26 must not pass for the end of the text just
    // because the buffer ends there.
    QTest::newRow("26 ends a buffer, more follows") << full + "\x1a"
                                                              "b"
                                                    << true << false << true;
    // Deciphering stops at the enciphered 26: the memo keeps the enciphered text.
    QTest::newRow("deciphering a byte that enciphers to 26") << "ab" + toEof + "cd\r\nef\r\n"
                                                             << false << false << true;
    // A final 26 is the user's own byte too, though the file job takes it as an end mark.
    QTest::newRow("a single final 26") << QByteArray("ab\r\ncd\x1a") << true << false << true;
    QTest::newRow("a final 26, modified") << QByteArray("ab\r\ncd\x1a") << true << true << true;
    QTest::newRow("26 ends a buffer and the text") << full + "\x1a" << true << false << true;
    QTest::newRow("nothing but a 26") << QByteArray("\x1a") << true << false << true;
    // The control row: the same lines without a 26 are converted, so the other rows are not kept
    // for some unrelated reason.
    QTest::newRow("no 26: converted") << QByteArray("ab\r\ncd") << true << false << false;
}

void TstTextCipherJob::byte26KeepsTheText() {
    QFETCH(QByteArray, text);
    QFETCH(bool, encrypt);
    QFETCH(bool, modified);
    QFETCH(bool, kept);
    Editor e;
    std::string before = text.toStdString();
    if (!encrypt) {
        // The memo holds the text enciphered, as an earlier job left it.
        e.memo.replaceText(before);
        // The enciphering run must succeed in silence, since the plain text holds no 26 yet; it is
        // the result that contains one. That result is then the text which the deciphering run has
        // to leave alone.
        QVERIFY(e.run(true));
        QCOMPARE(e.log(), QStringList());
        before = e.memo.text();
    }
    // Both branches put the same bytes into the memo and differ in the modified flag. This also
    // clears what the preparing run did to the flag in the deciphering row.
    if (modified)
        e.memo.replaceText(before);
    else
        e.opened(openedFile(), before);
    QCOMPARE(e.session.isModified(), modified);

    QVERIFY(e.run(encrypt));
    // One message and nothing else: the stop is reported once, without a second complaint from the
    // closing or erasing that follows.
    const QStringList stopped{expected_text::q("error: " + expected_text::Byte26)};
    QCOMPARE(e.log(), kept ? stopped : QStringList());
    if (kept) {
        QCOMPARE(e.memo.text(), before);
        // A kept text keeps its flag as well, in both directions: an unmodified editor must not
        // ask about saving, and a modified one must not forget its changes.
        QCOMPARE(e.session.isModified(), modified);
    } else {
        QCOMPARE(e.memo.text(), shiftedLines(before, encrypt));
        QVERIFY(e.session.isModified());
    }
    QVERIFY(!e.session.errorFlag());
    QVERIFY(e.memo.isVisible());
    QCOMPARE(leftInTemp(), QStringList());
}

void TstTextCipherJob::emptyMemo() {
    Editor e;
    // Any value that a job would not start from. The empty list of given positions below shows
    // that the gauge was not driven at all.
    e.gauge.position = 37;
    QVERIFY(e.run(true));
    QCOMPARE(e.memo.text(), std::string());
    QVERIFY(!e.session.isModified());
    QCOMPARE(e.log(), QStringList());
    // No line, no turn: the loop is not entered for an empty memo, and the text does not gain a
    // line end either.
    QCOMPARE(e.jobTurns.turns, 0);
    QVERIFY(e.gauge.given.empty());
    QCOMPARE(leftInTemp(), QStringList());
}

void TstTextCipherJob::memoHiddenWhileTheLoopRuns() {
    Editor e;
    e.memo.replaceText("a\r\nb\r\n");
    bool hiddenInLoop = false;
    QString folderMode;
    QStringList workFiles;
    // The action runs inside the job, at the turn after the first line, when the work files exist
    // and the memo is still out of sight.
    e.jobTurns.actionAt = 1;
    e.jobTurns.action = [&] {
        hiddenInLoop = e.memo.isHidden();
        const QStringList folders =
            QDir(temp_->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Within a lambda a failed check returns from the lambda only. The folder mode then stays
        // empty, and its comparison after the run fails too.
        QCOMPARE(folders.size(), 1);
        const QFileInfo folder(temp_->path() + "/" + folders.first());
        // Qt keeps one hex digit each for owner, current user, group and others. The test owns the
        // folder, so the first two are both 7, and the two zeros shut out the group and others.
        folderMode = QString::number(folder.permissions() & 0x7777, 16);
        workFiles = QDir(folder.filePath()).entryList(QDir::Files);
    };
    QVERIFY(e.run(true));
    QVERIFY(hiddenInLoop);
    QVERIFY(e.memo.isVisible());
    // Only the owner may enter the folder (read, write, search: 0x7000 in Qt's flags).
    QCOMPARE(folderMode, QStringLiteral("7700"));
    // The listing is sorted by name, which puts sifra.txt first, and it skips dot files because
    // QDir::Hidden is not asked for.
    QCOMPARE(workFiles, (QStringList{"sifra.txt", "zaklad.txt"}));
    QCOMPARE(leftInTemp(), QStringList());
}

void TstTextCipherJob::calledOffKeepsTheText() {
    // Called off after its first line (the program is ended from outside): the text stays
    // as it was, nothing is said, and the work files go.
    Editor e;
    const std::string text = "prvni\r\ndruhy\r\ntreti";
    e.memo.replaceText(text);
    e.jobTurns.actionAt = 1;
    e.jobTurns.action = [&] { e.jobTurns.calledOff = true; };
    QVERIFY(e.run(true));
    // The text has three lines, so one turn shows that the loop stopped at once and did not run to
    // its end before looking at the request.
    QCOMPARE(e.jobTurns.turns, 1L);
    QCOMPARE(e.memo.text(), text);
    QCOMPARE(toQt(e.messages.log), QStringList());
    QVERIFY(e.memo.isVisible());
    QCOMPARE(leftInTemp(), QStringList());
}

void TstTextCipherJob::usersFilesOfTheSameNamesAreUntouched() {
    // The bare name resolves in the current folder, which is the test's work folder and not the
    // private folder of the job.
    writeBytes(QStringLiteral("zaklad.txt"), "the user's own\r\n");
    writeBytes(QStringLiteral("sifra.txt"), "also the user's\r\n");
    Editor e;
    e.memo.replaceText("text\r\n");
    QVERIFY(e.run(true));
    QCOMPARE(e.memo.text(), shifted("text", true) + "\r\n");
    QCOMPARE(readBytes(QStringLiteral("zaklad.txt")), std::string("the user's own\r\n"));
    QCOMPARE(readBytes(QStringLiteral("sifra.txt")), std::string("also the user's\r\n"));
}

void TstTextCipherJob::refusedWhileRunning() {
    Editor e;
    e.memo.replaceText("one\r\ntwo\r\n");
    // Starts as true, so the test also fails if the action never runs and nothing sets it.
    bool second = true;
    e.jobTurns.actionAt = 1;
    // Calls the job again from within its own turn, as an event handled there could. It asks the
    // session directly because run() would turn an escaping error into true.
    e.jobTurns.action = [&] { second = e.session.cipherText(false); };
    QVERIFY(e.run(true));
    QVERIFY(!second);
    QCOMPARE(e.memo.text(), shiftedLines("one\r\ntwo\r\n", true));
    // The refusal is silent, and the outer job still converts the whole text as if nothing had
    // happened.
    QCOMPARE(e.log(), QStringList());
    // Once it has returned, the next starts.
    QVERIFY(e.run(false));
    QCOMPARE(e.memo.text(), std::string("one\r\ntwo\r\n"));
}

void TstTextCipherJob::progressWithoutMeasuredSize() {
    // Measuring fails, the input opens: the gauge moves by the opened input's size.
    Editor e;
    e.memo.replaceText("one\r\ntwo\r\n");
    seam::reset();
    // The first open saves the text and the second one measures it, so the third, for the input,
    // still works. The text has 10 bytes in two lines of 5: 5 of 10 gives 50, and 10 of 10 gives
    // 100.
    seam::failNth(Op::Open, 2, Fault::DeviceError);
    QVERIFY(e.run(true));
    QCOMPARE(e.gauge.given, (std::vector<std::int64_t>{50, 100}));
    QCOMPARE(e.memo.text(), shiftedLines("one\r\ntwo\r\n", true));
}

// "log" lists the expected messages in order, "converted" says whether the memo ends up
// enciphered, and "workFilesLeft" whether a work folder remains. A message alone does not mean
// that the conversion failed: several faults are reported and the job still finishes.
void TstTextCipherJob::failureChains_data() {
    QTest::addColumn<Plan>("plan");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("workFilesLeft");

    const QString save = expected_text::q("error: " + expected_text::WorkSave);
    const QString open = expected_text::q("error: " + expected_text::WorkOpen);
    const QString size = expected_text::q("error: " + expected_text::WorkSize);
    const QString close = expected_text::q("error: " + expected_text::WorkClose);
    const QString closeInput = expected_text::q("error: " + expected_text::WorkCloseInput);
    const QString read = expected_text::q("error: " + expected_text::WorkRead);
    const QString load = expected_text::q("error: " + expected_text::WorkLoad);
    const QString erase = expected_text::q("error: " + expected_text::WorkErase);
    // Comes from run(), when an error leaves the job by exception. It stands last in its chains,
    // because nothing of the job runs after it.
    const QString report104 = QStringLiteral("report: I/O error 104");

    // What happens to each file call, in order: the save of the text (open beside, the
    // writes, close, rename), measuring (open, close), the input and output (open each),
    // the closes of both, the reload (open, reads, close), the two erases.
    const auto failing = [](Op op, long nth) {
        // Calls are counted for each operation by itself and from the seam reset just before the
        // plan runs, so Open 2 is the second open of the job, however many writes and closes lie
        // between.
        return Plan([=](Editor&) { seam::failNth(op, nth, Fault::DeviceError); });
    };
    // Fails a call made after the last line's turn: the closes, reload and erases.
    const auto failingAfterLoop = [](Op op, long nth) {
        // The text has three lines, so turn 3 comes after the last of them. The reset there starts
        // the count again: Close 1 is then the input and Close 2 the output, Open 1 the reload,
        // and Unlink 1 and 2 the erases of zaklad.txt and sifra.txt.
        return Plan([=](Editor& e) {
            e.jobTurns.actionAt = 3;
            e.jobTurns.action = [=] {
                seam::reset();
                seam::failNth(op, nth, Fault::DeviceError);
            };
        });
    };

    // Only the first open is made to fail. The rest follows from it, as there is no file to work
    // on: measuring reports its open, size and close, and then the open of the input fails and
    // ends the job.
    QTest::newRow("saving the text")
        << failing(Op::Open, 1) << QStringList{save, open, size, close, open, report104} << false
        << false;
    // The work file is written directly: a failed write leaves it short, and the job
    // goes on with the reload skipped.
    QTest::newRow("writing the text")
        << failing(Op::Write, 1) << QStringList{save} << false << false;
    QTest::newRow("closing the written text")
        << failing(Op::Close, 1) << QStringList{save} << false << false;
    // A failed measurement costs three messages but not the conversion, since the input is opened
    // separately afterwards.
    QTest::newRow("opening for measuring")
        << failing(Op::Open, 2) << QStringList{open, size, close} << true << false;
    QTest::newRow("closing the measured file")
        << failing(Op::Close, 2) << QStringList{close} << true << false;
    QTest::newRow("opening the input")
        << failing(Op::Open, 3) << QStringList{open, report104} << false << false;
    // Each of the three lines fails its write: one message for them all.
    QTest::newRow("creating the output")
        << failing(Op::Open, 4) << QStringList{open, save, close, erase} << false << false;
    QTest::newRow("one read fails") << Plan([](Editor&) {
        // Three bytes a read, so the second read comes inside the first line.
        seam::splitReads({3});
        seam::failNth(Op::Read, 2, Fault::DeviceError);
    }) << QStringList{read} << false << false;
    // Everything has been read by then, so a failed close of the input is reported and the result
    // is still loaded.
    QTest::newRow("closing the input")
        << failingAfterLoop(Op::Close, 1) << QStringList{closeInput} << true << false;
    // Unlike the input, an output that did not close properly cannot be relied on to be complete,
    // so the memo keeps its old text.
    QTest::newRow("closing the output")
        << failingAfterLoop(Op::Close, 2) << QStringList{close} << false << false;
    QTest::newRow("the reload") << failingAfterLoop(Op::Open, 1) << QStringList{load} << false
                                << false;
    // The memo has been reloaded before the erases, so the text is converted even though a work
    // file, and with it the folder, stays behind.
    QTest::newRow("erasing zaklad.txt")
        << failingAfterLoop(Op::Unlink, 1) << QStringList{erase} << true << true;
    QTest::newRow("erasing sifra.txt")
        << failingAfterLoop(Op::Unlink, 2) << QStringList{erase} << true << true;
    // Neither place can hold a folder, so each file call of the job fails in turn. The variables
    // need no restoring here: init sets both again before the next row.
    QTest::newRow("no private folder") << Plan([](Editor&) {
        qputenv("XDG_RUNTIME_DIR", "/nonexistent/folder");
        qputenv("TMPDIR", "/nonexistent/folder");
    }) << QStringList{save, open, size, close, open, open, report104}
                                       << false << false;
}

void TstTextCipherJob::failureChains() {
    QFETCH(Plan, plan);
    QFETCH(QStringList, log);
    QFETCH(bool, converted);
    QFETCH(bool, workFilesLeft);
    const std::string text = "one\r\ntwo\r\nthree\r\n";
    Editor e;
    // Comes before the reset, so that the file calls of opening the document do not count towards
    // the planned fault.
    e.opened(openedFile(), text);
    seam::reset();
    // The plan has to follow the reset, which would otherwise wipe out the fault it sets.
    plan(e);
    QVERIFY(e.run(true));
    QCOMPARE(e.log(), log);
    QCOMPARE(e.memo.text(), converted ? shiftedLines(text, true) : text);
    QCOMPARE(e.session.isModified(), converted);
    QVERIFY(!e.session.errorFlag());
    QVERIFY(e.memo.isVisible());
    if (workFilesLeft)
        QCOMPARE(leftInTemp().size(), 1);
    else
        QCOMPARE(leftInTemp(), QStringList());
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList());
}

void TstTextCipherJob::endOfInputFailure_data() {
    // The values are written as 1L and 2L because a column takes exactly its declared type, and a
    // plain int would not match.
    QTest::addColumn<long>("firstFailingRead");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("before the first line") << 1L << QStringList{"report: I/O error 1117"};
    // The second read fails inside a line, and the failure persists.
    QTest::newRow("inside a line")
        << 2L
        << QStringList{expected_text::q("error: " + expected_text::WorkRead),
                       "report: I/O error 1117"};
}

void TstTextCipherJob::endOfInputFailure() {
    QFETCH(long, firstFailingRead);
    QFETCH(QStringList, log);
    // 400 bytes do not fit one buffer of 128, so there is a second read. It starts after three
    // lines of 40 bytes and 8 bytes of the fourth, which is inside a line.
    const std::string text = longText(10);
    Editor e;
    e.opened(openedFile(), text);
    seam::reset();
    // Unlike failNth, every read from this one on fails, so trying again does not help and the
    // error has to leave the job.
    seam::failFrom(Op::Read, firstFailingRead, Fault::DeviceError);
    QVERIFY(e.run(true));
    QCOMPARE(e.log(), log);
    QCOMPARE(e.memo.text(), text);
    QVERIFY(!e.session.isModified());
    QVERIFY(!e.session.errorFlag());
    QVERIFY(e.memo.isVisible());
    QCOMPARE(leftInTemp(), QStringList());
    // Nothing of the job stays open, so the next one runs.
    seam::reset();
    QVERIFY(e.run(true));
    QCOMPARE(e.memo.text(), shiftedLines(text, true));
}

// "inMemory" tells where the work files are expected: in the runtime folder if true, otherwise in
// the temporary folder.
void TstTextCipherJob::workFolderPlace_data() {
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("a runtime folder of the user's") << "ours" << true;
    QTest::newRow("another user's runtime folder") << "another user's" << false;
    QTest::newRow("a runtime folder others may enter") << "open to others" << false;
    QTest::newRow("no runtime folder") << "unset" << false;
}

void TstTextCipherJob::workFolderPlace() {
    QFETCH(QString, runtime);
    QFETCH(bool, inMemory);
    // A private temporary folder and a runtime folder apart from it, so that the test
    // sees which of the two the work files go to.
    const QString memory = temp_->path() + "/runtime";
    const QString disk = temp_->path() + "/tmp";
    QVERIFY(QDir().mkpath(memory) && QDir().mkpath(disk));
    const QByteArray memoryName = QFile::encodeName(memory);
    // Set explicitly, because the mode that mkpath gives depends on the umask, and the rows differ
    // in just this mode and the owner.
    QCOMPARE(::chmod(memoryName.constData(), 0700), 0);
    if (runtime == QLatin1String("another user's")) {
        // Only root may give files away, so this row is skipped for an ordinary user.
        if (::geteuid() != 0)
            QSKIP("needs root to give the folder to another user");
        QCOMPARE(::chown(memoryName.constData(), 65534, 65534), 0);
    }
    if (runtime == QLatin1String("open to others"))
        QCOMPARE(::chmod(memoryName.constData(), 0755), 0);
    if (runtime == QLatin1String("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", memoryName);
    qputenv("TMPDIR", QFile::encodeName(disk));
    // Taken after the mode and owner are set, so a later difference can come only from the job.
    const auto memoryBefore = testing_support::snapshot(memory);

    const std::string text = "tajný text\r\n";
    Editor e;
    e.memo.replaceText(text);
    QStringList seenInMemory;
    QStringList seenOnDisk;
    e.jobTurns.actionAt = 1;
    e.jobTurns.action = [&] {
        // Shortens each folder name to its first 7 characters, "velorn-", since the rest differs
        // from run to run. "velorn-Ab3xY9" with a file zaklad.txt gives "velorn-/zaklad.txt".
        const auto workFiles = [](const QString& base) {
            QStringList found;
            for (const QString& folder : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QString& file : QDir(base + "/" + folder).entryList(QDir::Files))
                    found << folder.left(7) + "/" + file;
            return found;
        };
        seenInMemory = workFiles(memory);
        seenOnDisk = workFiles(disk);
    };
    QVERIFY(e.run(true));

    const QStringList workFiles{"velorn-/sifra.txt", "velorn-/zaklad.txt"};
    QCOMPARE(seenInMemory, inMemory ? workFiles : QStringList());
    QCOMPARE(seenOnDisk, inMemory ? QStringList() : workFiles);
    QCOMPARE(e.log(), QStringList());
    QCOMPARE(e.memo.text(), shiftedLines(text, true));
    // Both places as they were; another user's folder is not ours to use.
    QVERIFY(QDir(memory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(QDir(disk).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // A runtime folder that was used may change, for instance in its times, so there it is enough
    // that it is empty. One that was passed over must match its snapshot in full.
    if (runtime != QLatin1String("ours"))
        QCOMPARE(testing_support::snapshot(memory), memoryBefore);
}

void TstTextCipherJob::staleWorkFolders_data() {
    QTest::addColumn<QString>("entry"); // the name in the runtime or the temporary folder
    QTest::addColumn<QString>("what");  // what stands there, and who holds it
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a crash, with both work files") << "velorn-Ab3xY9"
                                                           << "stale" << true;
    // The prefix "runtime:" is no part of the name. It tells the test to put the folder in the
    // runtime folder and not in the temporary one.
    QTest::newRow("left by a crash, in the runtime folder") << "runtime:velorn-Qw12er"
                                                            << "stale" << true;
    QTest::newRow("left by a crash, empty") << "velorn-000000"
                                            << "empty" << true;
    QTest::newRow("held by another process") << "velorn-Held01"
                                             << "held elsewhere" << false;
    // The name is empty because the folder is made by a WorkFolder, which picks its own.
    QTest::newRow("held by a job of this process") << ""
                                                   << "live job" << false;
    QTest::newRow("holding a file that is no work file") << "velorn-Mixed1"
                                                         << "mixed" << false;
    QTest::newRow("another user's") << "velorn-Other1"
                                    << "another user's" << false;
    QTest::newRow("a link to a folder") << "velorn-Link01"
                                        << "link" << false;
    QTest::newRow("a backup of a save") << ".dopis.txt.velorn-backup-Ab3xY9"
                                        << "file" << false;
    // These two rows hold the same content as a folder left by a crash, mark included, so the name
    // alone has to save them. A work folder has six characters after "velorn-"; these have more.
    QTest::newRow("the settings folder of a running instance") << "velorn-settings-Ab3xY9"
                                                               << "stale" << false;
    QTest::newRow("a longer name") << "velorn-Ab3xY9z"
                                   << "stale" << false;
    // A user's own folders of a like name, holding files of the work files' names.
    QTest::newRow("a user's folder open to others") << "velorn-Moje01"
                                                    << "user's, open" << false;
    QTest::newRow("a user's private folder without the program's mark") << "velorn-Moje02"
                                                                        << "unmarked" << false;
}

void TstTextCipherJob::staleWorkFolders() {
    QFETCH(QString, entry);
    QFETCH(QString, what);
    QFETCH(bool, removed);
    const QString memory = temp_->path() + "/runtime";
    const QString disk = temp_->path() + "/tmp";
    QVERIFY(QDir().mkpath(memory) && QDir().mkpath(disk));
    QCOMPARE(::chmod(QFile::encodeName(memory).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(memory));
    qputenv("TMPDIR", QFile::encodeName(disk));

    // Has to live past the call under test, since the row is about a folder whose owner still
    // exists in this process.
    std::optional<WorkFolder> live;
    QString path;
    if (what == QLatin1String("live job")) {
        live.emplace(0);
        QVERIFY(!live->path().empty());
        path = QString::fromStdString(live->path());
    } else {
        // mid(8) drops "runtime:", which is 8 characters long.
        path = entry.startsWith("runtime:") ? memory + "/" + entry.mid(8) : disk + "/" + entry;
    }
    const auto plain = [&](const QString& folder) { return folder + "/zaklad.txt"; };
    const auto ciphered = [&](const QString& folder) { return folder + "/sifra.txt"; };
    QProcess holder;
    // Declared after the process, so it is destroyed first: the holder is killed and waited for on
    // every way out, failed checks and skips included, while the QProcess still exists.
    const auto stopHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    const QString elsewhere = temp_->path() + "/elsewhere";
    if (what == QLatin1String("file")) {
        writeBytes(path, "the old text\r\n");
    } else if (what == QLatin1String("link")) {
        // The target holds a file with a work file's name. Its snapshot is compared later, so a
        // removal that went through the link would be found.
        QVERIFY(QDir().mkpath(elsewhere));
        writeBytes(plain(elsewhere), "tajný\r\n");
        QVERIFY(QFile::link(elsewhere, path));
    } else if (what != QLatin1String("live job")) {
        QVERIFY(QDir().mkpath(path));
        // The mode is set apart from mkpath because of the umask. 0755 lets others in, which is
        // what sets the folder open to others apart from a private one.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(),
                         what == QLatin1String("user's, open") ? 0755 : 0700),
                 0);
        // The mark of a folder the program made.
        if (what != QLatin1String("user's, open") && what != QLatin1String("unmarked"))
            writeBytes(path + "/.velorn-editor-owned.lock", "");
    }
    // The live folder gets the files as well, so it looks like one left by a crash, and what tells
    // them apart is that a job still holds it.
    if (what != QLatin1String("file") && what != QLatin1String("link") &&
        what != QLatin1String("empty")) {
        writeBytes(plain(path), "tajný\r\n");
        writeBytes(ciphered(path), shifted("tajný", true) + "\r\n");
    }
    if (what == QLatin1String("mixed"))
        writeBytes(path + "/dopis.txt", "my own\r\n");
    // Comes after the files are written, and changes the owner of the folder alone.
    if (what == QLatin1String("another user's")) {
        if (::geteuid() != 0)
            QSKIP("needs root to give the folder to another user");
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    if (what == QLatin1String("held elsewhere")) {
        // flock(1) holds the folder's lock while its command runs.
        const QString ready = temp_->path() + "/ready";
        // The shell gets the last argument as $0 and creates that file. flock starts the shell
        // only once it has the lock, so when the file exists the lock is held, and the sleep keeps
        // it held during the test.
        holder.start("flock", {"--exclusive", path, "sh", "-c", "touch \"$0\"; sleep 60", ready});
        if (!holder.waitForStarted())
            QSKIP("flock(1) is not available here");
        QTRY_VERIFY(QFile::exists(ready));
    }
    QStringList before;
    QList<testing_support::FileSnapshot> snapshots;
    // One list serves all rows, so some of these paths do not exist in a given row. What matters
    // is that each is the same before and after.
    for (const QString& file :
         {path, plain(path), ciphered(path), path + "/dopis.txt", plain(elsewhere)}) {
        before << file;
        snapshots << testing_support::snapshot(file);
    }

    removeStaleWorkFolders();

    if (removed) {
        QVERIFY(!QFileInfo::exists(path));
        // exists() follows links and is false for a broken one, so the second check makes sure
        // that no dangling link is left in its place.
        QVERIFY(!QFileInfo(path).isSymLink());
    } else {
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(testing_support::snapshot(before[i]), snapshots[i]);
    }
    // A folder held by a job of this process is still its own afterwards.
    if (live) {
        // The test put these two files there itself, so it takes them away before the folder's
        // owner removes it. Code 0 shows that the owner can still do so.
        QVERIFY(QFile::remove(plain(path)) && QFile::remove(ciphered(path)));
        QCOMPARE(live->remove().code, 0);
    }
}

void TstTextCipherJob::killedJob() {
    // A job killed in its loop: its work files, the text itself among them, lie in the
    // runtime folder, never on the disk; the folder stays its own while the process lives,
    // and the next start removes it once the process is gone.
    const QByteArray childRuntime = qgetenv("VELORN_KILLED_JOB_RUNTIME");
    // The test starts its own program again with this variable set. The child comes to the same
    // function and takes this branch; the parent goes on below.
    if (!childRuntime.isEmpty()) {
        // The child: runs a job and stops in its first turn until it is killed.
        qputenv("XDG_RUNTIME_DIR", childRuntime);
        // Overrides what init set in the child, so that its job uses the folders the parent
        // watches.
        qputenv("TMPDIR", qgetenv("VELORN_KILLED_JOB_TMPDIR"));
        Editor e;
        e.memo.replaceText("tajný text\r\ndruhý řádek\r\n");
        e.jobTurns.actionAt = 1;
        e.jobTurns.action = [] {
            // The ready file is written from inside the job, so when the parent sees it the work
            // files exist and the folder is held. The sleep ends by itself after a minute, so a
            // child that is never killed does not stay for good.
            writeBytes(QFile::decodeName(qgetenv("VELORN_KILLED_JOB_READY")), "");
            ::sleep(60);
        };
        e.run(true);
        QFAIL("the job was not killed");
    }

    const QString memory = temp_->path() + "/runtime";
    const QString disk = temp_->path() + "/tmp";
    const QString ready = temp_->path() + "/ready";
    QVERIFY(QDir().mkpath(memory) && QDir().mkpath(disk));
    QCOMPARE(::chmod(QFile::encodeName(memory).constData(), 0700), 0);
    // The start that comes after looks where the child's job put its folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(memory));
    qputenv("TMPDIR", QFile::encodeName(disk));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELORN_KILLED_JOB_RUNTIME", memory);
    env.insert("VELORN_KILLED_JOB_TMPDIR", disk);
    env.insert("VELORN_KILLED_JOB_READY", ready);
    // The child's own test folders go elsewhere.
    QVERIFY(QDir().mkpath(temp_->path() + "/child"));
    // The child's init makes temporary folders of its own. Without this they would appear in the
    // watched disk folder, and the checks that it is empty would fail.
    env.insert("TMPDIR", temp_->path() + "/child");
    child.setProcessEnvironment(env);
    // Naming a function as an argument makes Qt Test run that one alone.
    child.start(QCoreApplication::applicationFilePath(), {"killedJob"});
    QVERIFY(child.waitForStarted());
    const auto killChild = qScopeGuard([&] {
        child.kill();
        child.waitForFinished();
    });
    // Waits longer than usual because a whole program has to start, yet less than the 60 seconds
    // for which the child stays in its turn.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);

    const QStringList folders = QDir(memory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QString folder = memory + "/" + folders.first();
    // Both lines are there although the loop has handled just the first: the text is saved in full
    // before the loop starts.
    QCOMPARE(readBytes(folder + "/zaklad.txt"), std::string("tajný text\r\ndruhý řádek\r\n"));
    QVERIFY(QDir(disk).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // Held by a live process: a start now leaves it alone.
    removeStaleWorkFolders();
    QVERIFY(QFileInfo::exists(folder + "/zaklad.txt"));

    // The kill signal cannot be caught, so no destructor or clean-up code of the child runs and
    // the work files stay as they are.
    child.kill();
    // Waiting is needed before the second removal: only when the process has ended is its hold on
    // the folder gone.
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // The files outlive the process, so it is the next call, and not the end of the child, that
    // removes them.
    QVERIFY(QFileInfo::exists(folder + "/zaklad.txt"));
    removeStaleWorkFolders();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QDir(memory).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(QDir(disk).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// below, after the class.
QTEST_MAIN(TstTextCipherJob)
#include "tst_text_cipher_job.moc"
