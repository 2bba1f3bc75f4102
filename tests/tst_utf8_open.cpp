// A UTF-8 file on Open: the check of its bytes, the conversion into the memo's bytes, and
// the question with its answers, on the real memo with scripted dialogs and messages.
#include "document/utf8_text.h"
#include "platform/load_progress.h"
#include "tests/editor_fixture.h"
#include "tests/expected_texts.h"
#include "tests/test_support.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

using namespace velorn;
using testing_support::readBytes;
using testing_support::toQt;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;

namespace {

// "Příliš žluťoučký kůň úpěl ďábelské ódy." in both encodings, written out byte by byte.
const std::string CzechUtf8 = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD "
                              "k\xC5\xAF\xC5\x88 \xC3\xBAp\xC4\x9Bl \xC4\x8F\xC3\xA1"
                              "belsk\xC3\xA9 \xC3\xB3"
                              "dy.";
// The literal is broken before "belsk" and "dy" because b and d are hex digits and would be read
// as part of the escape in front of them.
const std::string Czech1250 = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl "
                              "\xEF\xE1"
                              "belsk\xE9 \xF3"
                              "dy.";
const std::string Bom = "\xEF\xBB\xBF";
// U+65E5 U+672C, U+0436, U+1F600: none of them in Windows-1250; U+20AC is.
const std::string Foreign = "\xE6\x97\xA5\xE6\x9C\xAC \xD0\xB6 \xF0\x9F\x98\x80 \xE2\x82\xAC";
// Each character without a byte becomes one "?", whatever its length in UTF-8: four in all, the
// count the tests expect as lost. The euro sign has the byte 0x80.
const std::string ForeignConverted = "?? ? ? \x80";

// Feeds `bytes` whole, or a byte at a time.
Utf8Findings check(const std::string& bytes, bool byByte) {
    // The check gets the same table as the conversion, so the characters it counts as having no
    // byte are those that the conversion turns into "?".
    Utf8Check check(&windows1250Byte);
    if (byByte) {
        // Single bytes put a feed boundary inside every multi-byte sequence, so the state kept
        // between feeds is tested as well.
        for (const char c : bytes)
            check.feed(std::string_view(&c, 1));
    } else {
        check.feed(bytes);
    }
    // Asked for only after the last byte: a sequence cut at the end looks like a good beginning
    // until then.
    return check.findings();
}

std::string convert(const std::string& bytes, bool byByte) {
    Utf8Conversion conversion(&windows1250Byte);
    std::string out;
    if (byByte) {
        for (const char c : bytes)
            conversion.feed(std::string_view(&c, 1), out);
    } else {
        conversion.feed(bytes, out);
    }
    // Must follow the last feed and come before the output is compared, since it may still be
    // given bytes here.
    conversion.finish(out);
    return out;
}

// The editor as the main window wires it, over a folder of the test's.
struct Editor : testing_support::EditorFixture {
    explicit Editor(QString folder, velorn::LoadProgress* progress = nullptr)
        : EditorFixture({.loadProgress = progress})
        , dir(std::move(folder)) {
        session.activationReset();
    }
    std::string path(const char* name) const { return QDir(dir).filePath(name).toStdString(); }

    // Only the path is held. The QTemporaryDir in each test owns the folder and is declared before
    // the editor, so it is removed after the editor is gone.
    QString dir;
};

} // namespace

class TstUtf8Open : public QObject {
    Q_OBJECT
private slots:
    // The seam's plans are one static state for the whole process. A failed QCOMPARE returns from
    // a test at once, past any reset of its own, so resetting on both sides keeps one test's split
    // reads out of the next.
    void init() { seam::reset(); }
    void cleanup() { seam::reset(); }

    void check_data();
    void check();
    void conversion_data();
    void conversion();
    void openAsks_data();
    void openAsks();
    void convertedTextIsSavedAsWindows1250();
    void loadProgressWaitsForTheAnswer();
    void editorJobReloadNeverAsks();
};

void TstUtf8Open::check_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("multiByte");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<qint64>("withoutByte");

    QTest::newRow("Czech letters") << CzechUtf8 << true << true << false << qint64(0);
    // The length is given because the text holds a NUL; without it the string would end after the
    // "x".
    QTest::newRow("ASCII only") << std::string("Dobry den\r\n\tx\0y", 16) << true << false << false
                                << qint64(0);
    QTest::newRow("empty") << std::string() << true << false << false << qint64(0);
    // The mark is itself a three-byte sequence, so multiByte is true although the rest is ASCII,
    // and the file counts as UTF-8 text.
    QTest::newRow("byte order mark") << Bom + "abc" << true << true << true << qint64(0);
    QTest::newRow("byte order mark alone") << Bom << true << true << true << qint64(0);
    // Only a mark at the start is one; elsewhere it is a character the table lacks.
    QTest::newRow("U+FEFF inside") << "a" + Bom << true << true << false << qint64(1);
    // The two characters of the first word, the Cyrillic letter and the emoji have no byte; the
    // euro sign has one, which makes 4 and not 5.
    QTest::newRow("outside Windows-1250") << Foreign << true << true << false << qint64(4);
    // The symbol that shows a NUL byte stands for that byte only.
    QTest::newRow("U+2400") << std::string("\xE2\x90\x80") << true << true << false << qint64(1);
    // U+0081 maps to byte 0x81, which Windows-1250 leaves undefined. U+0085 has no such way out,
    // because byte 0x85 is the ellipsis there, so one of the two is counted.
    QTest::newRow("undefined byte's C1")
        << std::string("\xC2\x81\xC2\x85") << true << true << false << qint64(1);
    QTest::newRow("largest character")
        << std::string("\xF4\x8F\xBF\xBF") << true << true << false << qint64(1);

    // The rows from here on are invalid. For them check() compares only valid and isUtf8Text(), so
    // their other columns carry no weight.
    QTest::newRow("Windows-1250 Czech") << Czech1250 << false << false << false << qint64(0);
    QTest::newRow("Windows-1250 after UTF-8")
        << CzechUtf8 + Czech1250 << false << true << false << qint64(0);
    // 0xA0 has the form of a continuation byte, and no lead byte stands before it.
    QTest::newRow("no-break space byte")
        << std::string("a\xA0") << false << false << false << qint64(0);
    // The payload bits of C0 AF give 0x2F, a slash, which fits in one byte. The longer forms in
    // the next two rows decode to the same value and must be refused for the same reason.
    QTest::newRow("overlong slash")
        << std::string("\xC0\xAF") << false << false << false << qint64(0);
    QTest::newRow("overlong, three bytes")
        << std::string("\xE0\x80\xAF") << false << false << false << qint64(0);
    QTest::newRow("overlong, four bytes")
        << std::string("\xF0\x80\x80\xAF") << false << false << false << qint64(0);
    // ED A0 80 would decode to U+D800, the first surrogate, which UTF-8 may not encode.
    QTest::newRow("surrogate") << std::string("\xED\xA0\x80") << false << false << false
                               << qint64(0);
    // These bytes would give 0x110000, one more than the F4 8F BF BF accepted above, so the second
    // byte decides after an F4 lead.
    QTest::newRow("above U+10FFFF")
        << std::string("\xF4\x90\x80\x80") << false << false << false << qint64(0);
    QTest::newRow("F5") << std::string("\xF5\x80\x80\x80") << false << false << false << qint64(0);
    QTest::newRow("lone continuation")
        << std::string("a\x80") << false << false << false << qint64(0);
    // Written as two literals because the A would otherwise be taken as a third hex digit of the
    // escape.
    QTest::newRow("sequence cut by ASCII") << std::string("\xC3"
                                                          "A")
                                           << false << false << false << qint64(0);
    // E2 announces three bytes and only two come. No byte is wrong in itself, so the fault shows
    // only when the findings are asked for.
    QTest::newRow("sequence cut at the end")
        << CzechUtf8 + "\xE2\x82" << false << true << false << qint64(0);
}

void TstUtf8Open::check() {
    QFETCH(std::string, bytes);
    QFETCH(bool, valid);
    QFETCH(bool, multiByte);
    QFETCH(bool, byteOrderMark);
    QFETCH(qint64, withoutByte);
    for (const bool byByte : {false, true}) {
        // The leading colons are needed: inside this method, plain check means the member and
        // hides the helper above.
        const Utf8Findings found = ::check(bytes, byByte);
        QCOMPARE(found.valid, valid);
        if (valid) {
            QCOMPARE(found.multiByte, multiByte);
            QCOMPARE(found.byteOrderMark, byteOrderMark);
            QCOMPARE(found.withoutByte, withoutByte);
        }
        // Validity is not enough. Pure ASCII is valid too but has no multi-byte character, and so
        // it does not count as UTF-8 text.
        QCOMPARE(found.isUtf8Text(), valid && multiByte);
    }
}

void TstUtf8Open::conversion_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("converted");

    QTest::newRow("Czech letters") << CzechUtf8 << Czech1250;
    // The conversion leaves lone CR and lone LF as they are; making them CR LF is the load's part,
    // as the openAsks rows show.
    QTest::newRow("ASCII, NUL and line ends stay")
        << std::string("a\0b\r\nc\rd\n\t", 11) << std::string("a\0b\r\nc\rd\n\t", 11);
    QTest::newRow("byte order mark dropped") << Bom + "abc" << std::string("abc");
    QTest::newRow("U+FEFF inside becomes ?") << "a" + Bom << std::string("a?");
    QTest::newRow("outside Windows-1250") << Foreign << ForeignConverted;
    QTest::newRow("U+2400 is not NUL") << std::string("\xE2\x90\x80") << std::string("?");
    // U+0081 and U+0098 belong to bytes that Windows-1250 leaves undefined. They turn into those
    // same bytes instead of "?", so nothing is lost.
    QTest::newRow("undefined bytes' C1 kept")
        << std::string("\xC2\x81\xC2\x98") << std::string("\x81\x98");
    QTest::newRow("no-break space") << std::string("\xC2\xA0") << std::string("\xA0");
    // U+2028 separates lines in Unicode, but here it is one more character without a byte and must
    // not split the line.
    QTest::newRow("line separator is no line end") << std::string("a\xE2\x80\xA8"
                                                                  "b")
                                                   << std::string("a?b");
}

void TstUtf8Open::conversion() {
    QFETCH(std::string, bytes);
    QFETCH(std::string, converted);
    QCOMPARE(convert(bytes, false), converted);
    QCOMPARE(convert(bytes, true), converted);
}

void TstUtf8Open::openAsks_data() {
    QTest::addColumn<std::string>("file");
    // The answer to the question; nullopt: no question may come.
    QTest::addColumn<std::optional<Answer>>("answer");
    QTest::addColumn<qint64>("lost");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("state");

    const std::optional<Answer> none;
    // The temporary folder has a new name on each run, so openAsks puts {dir} in its place before
    // comparing.
    const QString before = QStringLiteral("has=1 modified=0 name={dir}/before.txt");
    const QString bound = QStringLiteral("has=1 modified=0 name={dir}/f.txt");
    // Differs from the state above in modified=1: the converted text no longer matches the bytes
    // on disk, so it counts as unsaved from the start.
    const QString converted = QStringLiteral("has=1 modified=1 name={dir}/f.txt");
    // Lone LF and lone CR: the load's line rules hold for a converted text too.
    const std::string lines = "\xC5\x99\xC3\xA1"
                              "dek\n" +
                              CzechUtf8 + "\r";
    const std::string lines1250 = "\xF8\xE1"
                                  "dek\r\n" +
                                  Czech1250 + "\r\n";
    // What No gives: the UTF-8 bytes stay, each shown as a character of its own, while the line
    // ends still become CR LF.
    const std::string linesAsBytes = "\xC5\x99\xC3\xA1"
                                     "dek\r\n" +
                                     CzechUtf8 + "\r\n";

    QTest::newRow("Czech, Yes converts")
        << lines << std::optional(Answer::Yes) << qint64(0) << lines1250 << converted;
    QTest::newRow("Czech, No opens the bytes")
        << lines << std::optional(Answer::No) << qint64(0) << linesAsBytes << bound;
    // Neither the text nor the file name may change: the editor stays on before.txt.
    QTest::newRow("Czech, Esc calls Open off")
        << lines << std::optional(Answer::Cancel) << qint64(0) << std::string("before") << before;
    // The mark alone is enough to raise the question, since the rest is ASCII. Nothing is lost by
    // dropping it, hence 0.
    QTest::newRow("byte order mark, Yes drops it")
        << Bom + "abc\r\n"
        << std::optional(Answer::Yes) << qint64(0) << std::string("abc\r\n") << converted;
    QTest::newRow("byte order mark, No keeps it")
        << Bom + "abc" << std::optional(Answer::No) << qint64(0) << Bom + "abc" << bound;
    QTest::newRow("outside Windows-1250, counted")
        << Foreign << std::optional(Answer::Yes) << qint64(4) << ForeignConverted << converted;
    // The lone LF becomes CR LF in the memo, yet modified stays 0: line ends put right by the load
    // do not count as a change.
    QTest::newRow("ASCII only, no question") << std::string("plain\nascii") << none << qint64(0)
                                             << std::string("plain\r\nascii") << bound;
    QTest::newRow("Windows-1250, no question")
        << Czech1250 << none << qint64(0) << Czech1250 << bound;
    // Two bad bytes at the very end outweigh all the good sequences before them, so the whole file
    // has to be read before it is known whether to ask.
    QTest::newRow("invalid UTF-8, no question")
        << CzechUtf8 + "\xC0\xAF" << none << qint64(0) << CzechUtf8 + "\xC0\xAF" << bound;
    QTest::newRow("UTF-8 cut at the end, no question")
        << CzechUtf8 + "\xC5" << none << qint64(0) << CzechUtf8 + "\xC5" << bound;
}

void TstUtf8Open::openAsks() {
    QFETCH(std::string, file);
    QFETCH(std::optional<Answer>, answer);
    QFETCH(qint64, lost);
    QFETCH(std::string, text);
    QFETCH(QString, state);
    QTemporaryDir dir;
    Editor e(dir.path());
    writeBytes(QString::fromStdString(e.path("before.txt")), "before");
    // Gives the editor a file and a text to fall back on, which the Esc row needs to show that
    // they survive.
    e.session.openWithoutAsking(e.path("before.txt"));
    const std::string name = e.path("f.txt");
    writeBytes(QString::fromStdString(name), file);
    // The file arrives in small reads, so a sequence is split between them.
    seam::splitReads({1, 2, 3});

    QStringList log;
    // Without an answer the expected log stays empty, so an unwanted question fails the comparison
    // as an extra entry.
    if (answer) {
        e.messages.answer(*answer);
        log << expected_text::q("ask or cancel: " + expected_text::utf8Question(
                                                        dir.path().toStdString() + "/f.txt", lost));
    }
    // Dialog and message answers have to be in place before open(), which runs through to the end
    // in one call.
    e.openDialog.answers.push_back(name);
    e.session.open();
    seam::reset();

    QCOMPARE(toQt(e.messages.log), log);
    QCOMPARE(e.memo.text(), text);
    QCOMPARE(QStringLiteral("has=%1 modified=%2 name=%3")
                 .arg(e.session.hasFileName())
                 .arg(e.session.isModified())
                 .arg(QString::fromStdString(e.session.boundFile())
                          .replace(dir.path(), QStringLiteral("{dir}"))),
             state);
    // The file itself is never touched by Open.
    QCOMPARE(readBytes(QString::fromStdString(name)), file);
}

// After Yes, Save writes Windows-1250 to the file, and a close before it asks first.
void TstUtf8Open::convertedTextIsSavedAsWindows1250() {
    QTemporaryDir dir;
    Editor e(dir.path());
    const std::string name = e.path("f.txt");
    writeBytes(QString::fromStdString(name), Bom + CzechUtf8 + "\n");
    e.messages.answer(Answer::Yes);
    e.openDialog.answers.push_back(name);
    e.session.open();
    QVERIFY(e.session.isModified());

    // Cancel refuses the close and leaves the text modified, so the save below still has the
    // converted text to write.
    e.messages.answer(Answer::Cancel);
    QVERIFY(!e.session.mayClose());
    QCOMPARE(e.messages.log.back(), "ask or cancel: " + expected_text::SaveQuestion);

    QVERIFY(e.session.save());
    // The mark is gone, the letters are single bytes, and the lone LF has been written as CR LF.
    QCOMPARE(readBytes(QString::fromStdString(name)), Czech1250 + "\r\n");
    QVERIFY(!e.session.isModified());
    // No answer is scripted for this call, since nothing is modified any more and the close should
    // go through without a question.
    QVERIFY(e.session.mayClose());
}

// The load's progress does not come up while the question waits, however long the user
// takes to answer.
void TstUtf8Open::loadProgressWaitsForTheAnswer() {
    QTemporaryDir dir;
    QWidget window;
    // The editor is given a pointer to this object, so it has to be declared first and destroyed
    // last.
    DialogLoadProgress progress(window);
    constexpr std::chrono::milliseconds delay(100);
    progress.setDelay(delay);
    Editor e(dir.path(), &progress);
    const std::string name = e.path("f.txt");
    writeBytes(QString::fromStdString(name), CzechUtf8);
    bool progressShown = false;
    // Runs while the question is open. qWait keeps the event loop going, so a timer left running
    // by the load would fire here and bring up its dialog.
    e.messages.whileAsking = [&](const std::string&) {
        // Five times the delay after which a load's progress shows.
        QTest::qWait(static_cast<int>(5 * delay.count()));
        // The progress dialog is looked for among all top-level windows, as the test has no handle
        // on it. Once seen, it stays recorded.
        for (QWidget* window : QApplication::topLevelWidgets())
            progressShown =
                progressShown || (qobject_cast<QProgressDialog*>(window) && window->isVisible());
    };
    e.messages.answer(Answer::Yes);
    e.openDialog.answers.push_back(name);
    e.session.open();
    QVERIFY(!progressShown);
    // Shows that the load did finish with the conversion, so the missing dialog is not due to a
    // load that stopped early.
    QCOMPARE(e.memo.text(), Czech1250);
}

// The editor job's reload takes the bytes as they are, UTF-8 or not, and asks nothing.
void TstUtf8Open::editorJobReloadNeverAsks() {
    QTemporaryDir dir;
    Editor e(dir.path());
    const std::string name = e.path("f.txt");
    writeBytes(QString::fromStdString(name), CzechUtf8);
    // Goes straight to the text and not through open(). These same bytes do raise the question
    // there, so the empty log below shows that the asking belongs to open() alone.
    e.session.text().loadFromFile(name);
    QCOMPARE(e.memo.text(), CzechUtf8);
    QVERIFY(e.messages.log.empty());
}

QTEST_MAIN(TstUtf8Open)
#include "tst_utf8_open.moc"
