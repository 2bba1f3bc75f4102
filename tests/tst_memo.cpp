// The memo's text as bytes: the load and save rules, the change event, and copy and
// paste, each byte for byte.
#include "document/line_ends.h"
#include "tests/allocation_limit.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"
#include "ui/memo_edit.h"
#include "ui/windows1250.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace velorn;
using testing_support::readBytes;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;
using Op = velorn::sysfile::Operation;
using Fault = velorn::sysfile::Fault;

namespace {

// The result holds 256 bytes, each at the index of its own value. LF (10) and CR (13) do not stand
// side by side in it, so normaliseLineEnds turns each into CR LF and the normal form is 258 bytes
// long.
std::string everyByte() {
    std::string bytes;
    // The counter is an int because a type of one byte would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte)
        bytes.push_back(static_cast<char>(byte));
    return bytes;
}

// The text that the model really holds, read past the memo's own copy of it.
std::string heldText(const MemoEdit& memo) {
    return memo.textModel().text();
}

// The characters the memo shows, line breaks as \n.
QString shownText(const MemoEdit& memo) {
    return memo.characters(0, memo.characterCount());
}

// The message of the Error that `action` throws, or empty.
std::string errorOf(const std::function<void()>& action) {
    // Only velorn::Error is turned into a message. Another exception, such as a bare
    // std::bad_alloc, passes through and fails the test, so an empty result means that the action
    // came to its end.
    try {
        action();
    } catch (const velorn::Error& error) {
        return error.what();
    }
    return {};
}

// The ways text enters the memo.
enum class Entry { Typed, InputMethod, Pasted, Dropped, AccessibleInsert, AccessibleReplace };

// Sends the text as the events or calls of one route, so that a single table of rows can test them
// side by side. The memo's state after it is for the caller to check. A QVERIFY that fails in here
// returns from this helper only; the test is marked as failed, but the caller goes on to its next
// line.
void enter(MemoEdit& memo, Entry way, const QString& text) {
    switch (way) {
    case Entry::Typed:
        // keyClicks cannot carry characters beyond ASCII.
        QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, text, {});
        break;
    case Entry::InputMethod: {
        // A commit without any preedit text before it: the whole string arrives as finished input
        // in one event.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(&memo, &commit);
        break;
    }
    case Entry::Pasted:
        // This replaces what the clipboard held before, so a test must not count on an earlier
        // copy after it.
        QApplication::clipboard()->setText(text);
        memo.paste();
        break;
    case Entry::Dropped: {
        // The events hold only a pointer to the data, so it has to live until both have been sent.
        // The drag enters first, as in a real drop, and both events go to the viewport, which is
        // where a scrolling widget receives the mouse.
        QMimeData data;
        data.setText(text);
        const QPoint at = memo.viewport()->rect().center();
        QDragEnterEvent drag(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo.viewport(), &drag);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo.viewport(), &drop);
        break;
    }
    case Entry::AccessibleInsert:
    case Entry::AccessibleReplace: {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&memo);
        QVERIFY(face && face->editableTextInterface());
        // The end is taken before the edit: an insert there appends, and a replace from 0 to there
        // covers the whole text. In an empty memo both work on the range 0 to 0.
        const int end = face->textInterface()->characterCount();
        if (way == Entry::AccessibleInsert)
            face->editableTextInterface()->insertText(end, text);
        else
            face->editableTextInterface()->replaceText(0, end, text);
        break;
    }
    }
}

} // namespace

// The macro has to stand outside any namespace. It lets an Entry travel through a data column and
// QFETCH.
Q_DECLARE_METATYPE(Entry)

class TstMemo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadRules_data();
    void loadRules();
    void saveWritesTheTextExactly_data();
    void saveWritesTheTextExactly();
    void everyByteSurvivesAnEditAndItsUndo();

    void changeEvent_data();
    void changeEvent();
    void loadOfManyPiecesAgainstTheTextBefore_data();
    void loadOfManyPiecesAgainstTheTextBefore();
    void loadOfEveryShape_data();
    void loadOfEveryShape();
    void predictionCoversEveryShape_data();
    void predictionCoversEveryShape();
    void loadBeyondFreeMemory();
    void predictionIsBoundedByTheCapacity_data();
    void predictionIsBoundedByTheCapacity();
    void freeMemoryLeavesAReserve_data();
    void freeMemoryLeavesAReserve();
    void littleMemoryRefusesOnlyWhatWouldNotFit_data();
    void littleMemoryRefusesOnlyWhatWouldNotFit();
    void loadCountsTheTextOfBefore();
    void saveUnderALimitTheLoadPassed();
    void fileThatGrowsWhileItLoads_data();
    void fileThatGrowsWhileItLoads();
    void userEditsFireTheChangeEvent();

    void loadThatCannotOpen_data();
    void loadThatCannotOpen();
    void loadThatFailsMidway();
    void textBeyondCapacity();
    void saveThatCannotCreate();
    void saveThatFailsKeepsTheFile();
    void saveToADeviceKeepsTheDevice();
    void saveToNewFileWritesDirectly();

    void enteredTextKeepsToTheTable_data();
    void enteredTextKeepsToTheTable();
    void loadedNulStaysBesideEnteredText();
    void undoBringsBackALoadedNul_data();
    void undoBringsBackALoadedNul();
    void copyAndPasteKeepEveryByte();
    void copyCarriesTheNoBreakSpace();
    void shiftEnterBreaksTheLine();
    void tabMovesTheFocus();

private:
    // Gives a QString for Qt's file classes and the byte helpers; the memo's own load and save
    // take the same name through toStdString().
    QString path(const char* name) const { return dir_->filePath(QString::fromUtf8(name)); }
    // Replaced before each run, which removes the folder of the run before with whatever is in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls this before each data row, not just once for a test function. Every row so begins
// with an empty folder, which the checks that count the folder's files rely on, and with the file
// seam reset.
void TstMemo::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    seam::reset();
}

// Runs after a row that failed as well, so a fault that was set but not reached does not strike a
// later row.
void TstMemo::cleanup() {
    seam::reset();
}

// The rule behind the rows: CR LF is one break, and a CR or LF outside such a pair is a break of
// its own, each loaded as CR LF. In CR CR LF the first CR stands alone and the other two bytes are
// a pair, so three bytes become four. LF CR is no pair, so its two bytes become four.
void TstMemo::loadRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n\r\n");
    QTest::newRow("no line end after the last line")
        << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    // The length is given because a literal taken without one would end at the NUL: a, NUL, b, CR,
    // LF and c are 6 bytes.
    QTest::newRow("NUL is kept") << QByteArray("a\0b\r\nc", 6) << QByteArray("a\0b\r\nc", 6);
    // The literal is cut in two because a hex escape takes in every hex digit that follows, and b
    // is one: written together they would be a single escape. The no-break space below is split
    // for the same reason.
    QTest::newRow("byte 26 is text") << QByteArray("a\x1a"
                                                   "b")
                                     << QByteArray("a\x1a"
                                                   "b");
    QTest::newRow("no-break space") << QByteArray("a\xa0"
                                                  "b")
                                    << QByteArray("a\xa0"
                                                  "b");
    // The expected text here comes from normaliseLineEnds, so this row shows only that the load
    // agrees with that function. The rows above, written out by hand, are what fix the rule
    // itself.
    const std::string all = everyByte();
    const std::string normal = normaliseLineEnds(all);
    QTest::newRow("every byte") << QByteArray(all.data(), 256)
                                << QByteArray(normal.data(), qsizetype(normal.size()));
}

void TstMemo::loadRules() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);
    const std::string expected(text.constData(), std::size_t(text.size()));
    writeBytes(path("in.txt"), std::string(file.constData(), std::size_t(file.size())));
    // Whole, and a byte per read: a line end split between two reads is still one.
    for (const std::size_t split : {std::size_t{0}, std::size_t{1}}) {
        seam::splitReads({split});
        MemoEdit memo;
        memo.memoText().loadFromFile(path("in.txt").toStdString());
        // Both views are compared because text() may answer from the memo's own copy, which could
        // be right while the model holds something else.
        QCOMPARE(memo.text(), expected);
        QCOMPARE(heldText(memo), expected);
    }
}

// Each text is already in its CR LF form. replaceText normalises what it is given, so a lone CR or
// LF in a row would make the file differ from the row's bytes.
void TstMemo::saveWritesTheTextExactly_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no line end added") << QByteArray("one\r\ntwo");
    QTest::newRow("ends with a line break") << QByteArray("one\r\n");
    QTest::newRow("NUL and 26") << QByteArray("a\0b\x1a\r\n", 6);
    const std::string all = normaliseLineEnds(everyByte());
    QTest::newRow("every byte") << QByteArray(all.data(), qsizetype(all.size()));
}

void TstMemo::saveWritesTheTextExactly() {
    QFETCH(QByteArray, text);
    const std::string bytes(text.constData(), std::size_t(text.size()));
    // A longer file of the name goes entirely.
    writeBytes(path("out.txt"), std::string(1000, 'x'));
    MemoEdit memo;
    memo.replaceText(bytes);
    memo.memoText().saveToFile(path("out.txt").toStdString());
    QCOMPARE(readBytes(path("out.txt")), bytes);
    // Only the file itself is left: nothing written beside it stays behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Each byte has to survive the way into the model's characters and back. Typing makes the text be
// taken from the model again, and the undo must then give back the 258 bytes exactly.
void TstMemo::everyByteSurvivesAnEditAndItsUndo() {
    const std::string all = normaliseLineEnds(everyByte());
    MemoEdit memo;
    memo.replaceText(all);
    // The caret goes to the end of the text first, so that the x lands behind the last byte and
    // the expected text is a plain append.
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&memo, "x");
    QCOMPARE(memo.text(), all + "x");
    memo.undo();
    QCOMPARE(memo.text(), all);
}

// The event is due when the normalised new text differs from the old, whatever route it came by.
// "a\nb" over "a\r\nb" is no change, since it becomes the same four bytes.
void TstMemo::changeEvent_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("changes");
    QTest::newRow("empty by empty") << QByteArray() << QByteArray() << false << 0;
    QTest::newRow("empty by text") << QByteArray() << QByteArray("a") << false << 1;
    QTest::newRow("same text") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << false << 0;
    QTest::newRow("one byte differs") << QByteArray("a\r\nb") << QByteArray("a\r\nc") << false << 1;
    QTest::newRow("cleared") << QByteArray("a") << QByteArray() << false << 1;
    QTest::newRow("same once normalised")
        << QByteArray("a\r\nb") << QByteArray("a\nb") << false << 0;
    QTest::newRow("load of the same text")
        << QByteArray("a\r\nb") << QByteArray("a\rb") << true << 0;
    QTest::newRow("load of another text")
        << QByteArray("a\r\nb") << QByteArray("a\r\n") << true << 1;
    // Both texts are two bytes long. A comparison by length, or one that took the no-break space
    // for a plain space, would miss this change.
    QTest::newRow("same length, other bytes")
        << QByteArray("a\xa0") << QByteArray("a ") << true << 1;
}

void TstMemo::changeEvent() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, replacement);
    QFETCH(bool, fromFile);
    QFETCH(int, changes);
    MemoEdit memo;
    memo.replaceText(before.toStdString());
    // The memo's own copy of its text would hide a difference: edit and undo first.
    QTest::keyClicks(&memo, "z");
    memo.undo();
    // The spy starts after the setup, so the events of the first text, of the typed z and of its
    // undo are not counted.
    QSignalSpy spy(&memo, &MemoEdit::textReallyChanged);
    const std::string bytes(replacement.constData(), std::size_t(replacement.size()));
    if (fromFile) {
        writeBytes(path("in.txt"), bytes);
        memo.memoText().loadFromFile(path("in.txt").toStdString());
    } else {
        memo.replaceText(bytes);
    }
    QCOMPARE(spy.count(), changes);
    QCOMPARE(memo.text(), normaliseLineEnds(bytes));
}

void TstMemo::loadOfManyPiecesAgainstTheTextBefore_data() {
    QTest::addColumn<std::string>("before");
    QTest::addColumn<std::string>("file");
    QTest::addColumn<int>("changes");
    // Lines whose ends fall at every offset of the pieces.
    std::string text;
    // The line lengths run from 0 to 60 characters plus CR LF and then start again, until the text
    // fills at least three pieces.
    for (int i = 0; text.size() < 3 * TextLoad::ReadSize; ++i)
        text += std::string(std::size_t(i % 61), char('a' + i % 26)) + "\r\n";
    // The changed byte is the last one that is not part of a line end. A comparison that gave up
    // after the first pieces would take the two texts for equal.
    std::string lastDiffers = text;
    lastDiffers[lastDiffers.find_last_not_of("\r\n")] = '#';
    // Two whole pieces and five bytes, so the end falls inside a third one. The cut must not come
    // between a CR and its LF: the test compares the memo with the file as it stands, and a CR
    // left alone at the end would load as CR LF.
    const std::string shorter = text.substr(0, 2 * TextLoad::ReadSize + 5);
    QTest::newRow("the same text") << text << text << 0;
    QTest::newRow("the same but the last byte") << text << lastDiffers << 1;
    QTest::newRow("the file is the start of the text") << text << shorter << 1;
    QTest::newRow("the text is the start of the file") << shorter << text << 1;
    QTest::newRow("from an empty memo") << std::string() << text << 1;
}

void TstMemo::loadOfManyPiecesAgainstTheTextBefore() {
    QFETCH(std::string, before);
    QFETCH(std::string, file);
    QFETCH(int, changes);
    MemoEdit memo;
    memo.replaceText(before);
    QTest::keyClicks(&memo, "z");
    memo.undo();
    QSignalSpy spy(&memo, &MemoEdit::textReallyChanged);
    writeBytes(path("in.txt"), file);
    memo.memoText().loadFromFile(path("in.txt").toStdString());
    QCOMPARE(spy.count(), changes);
    // The file's bytes serve as the expected text without normalising, which holds because its
    // breaks are CR LF already.
    QVERIFY(memo.text() == file);
    QVERIFY(heldText(memo) == file);
}

void TstMemo::loadOfEveryShape_data() {
    QTest::addColumn<std::string>("file");
    const auto piece = TextLoad::ReadSize;
    const std::string longLine(2 * piece + 7, 'x');
    QTest::newRow("one long line") << longLine;
    QTest::newRow("one long line, then short ones") << longLine + "\r\na\nb\rc";
    QTest::newRow("short lines, then a long one") << "a\r\nb\n" + longLine;
    // With full pieces, the first line's CR is the last byte of the first piece (offset piece - 1)
    // and its LF the first byte of the second (offset piece). The load has to remember the CR
    // across the edge, or this one break would become two.
    QTest::newRow("long lines with their ends at piece edges")
        << std::string(piece - 1, 'a') + "\r\n" + std::string(piece, 'b') + "\r" +
               std::string(piece + 1, 'c') + "\n";
    QTest::newRow("NUL bytes") << std::string(2 * piece + 3, '\0');
    // Each CR becomes two bytes, so piece + 3 bytes load as 2 * piece + 6: what comes out of a
    // piece can be twice what went in.
    QTest::newRow("CR bytes") << std::string(piece + 3, '\r');
    QTest::newRow("LF bytes") << std::string(piece + 3, '\n');
    // The pattern is z CR, y LF, y LF and again. A letter stands between any two line ends, so
    // none of them pair up and every two bytes of the file become three.
    std::string twoByteLines;
    for (std::size_t i = 0; twoByteLines.size() < 2 * piece + 5; ++i)
        twoByteLines += i % 3 ? "y\n" : "z\r";
    QTest::newRow("two-byte lines") << twoByteLines;
}

void TstMemo::loadOfEveryShape() {
    QFETCH(std::string, file);
    writeBytes(path("in.txt"), file);
    // The text of before is a different start of the same shape.
    MemoEdit memo;
    // None of the files contains a #, so the old text differs from the new one in every row and
    // exactly one change event is due.
    memo.replaceText(file.substr(0, file.size() / 3) + "#");
    QSignalSpy spy(&memo, &MemoEdit::textReallyChanged);
    memo.memoText().loadFromFile(path("in.txt").toStdString());
    const std::string expected = normaliseLineEnds(file);
    QCOMPARE(spy.count(), 1);
    QVERIFY(memo.text() == expected);
    QVERIFY(heldText(memo) == expected);
    // The size is that of the normalised text, a break counting as two bytes, and not the size of
    // the file.
    QCOMPARE(memo.memoText().textSize(), std::int64_t(expected.size()));
}

void TstMemo::predictionCoversEveryShape_data() {
    QTest::addColumn<std::string>("file");
    const auto longLine = static_cast<std::size_t>(TextLoad::ReadSize) * 2;
    QTest::newRow("empty") << std::string();
    // These 18 bytes hold four lone line ends, which grow by one byte each: 22 bytes of text
    // against a predicted need of 36.
    QTest::newRow("every kind of line end") << std::string("ab\r\ncde\rf\n\n\r\r\nghij");
    QTest::newRow("a line end last") << std::string("abc\r");
    QTest::newRow("long lines") << std::string(longLine, 'a') + "\n" +
                                       std::string(longLine - 1, 'b') + "\r" +
                                       std::string(longLine + 1, 'c');
    // The bound is reached here: 5000 bytes load as 10000, exactly twice the file, so a smaller
    // factor would fail this row.
    QTest::newRow("nothing but lone CRs") << std::string(5000, '\r');
}

void TstMemo::predictionCoversEveryShape() {
    // The check predicts from the file's size alone, twice it for line ends that double:
    // whatever the shape, a text that passes fits in what the check let it take.
    QFETCH(std::string, file);
    writeBytes(path("in.txt"), file);
    MemoEdit memo;
    const auto fileBytes = static_cast<std::int64_t>(file.size());
    // The memo is still empty, so nothing is added for a text of before and the need is twice the
    // file alone.
    const std::int64_t need = memo.memoText().memoryNeed(fileBytes);
    QCOMPARE(need, 2 * fileBytes);
    QVERIFY(static_cast<std::int64_t>(normaliseLineEnds(file).size()) <= need);
    // What is free is set to exactly the need, which must be enough. The empty file takes this to
    // its end: a need of 0 passes with 0 bytes free.
    memo.memoText().setFreeMemory([need] { return std::optional<std::int64_t>(need); });
    memo.memoText().loadFromFile(path("in.txt").toStdString());
    QVERIFY(memo.text() == normaliseLineEnds(file));
}

void TstMemo::predictionIsBoundedByTheCapacity_data() {
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("growth");
    constexpr qint64 Capacity = MemoText::Capacity;
    // With the memory there: the text the file may become, never past the capacity, and
    // how much a file that grows meanwhile may bring (each byte two of text, until the
    // capacity bounds the text).
    QTest::newRow("a small file") << qint64{1000} << qint64{2000} << Capacity - 1 - 1000;
    QTest::newRow("1.1 GB of CR LF lines")
        << qint64{1'100'000'000} << Capacity << Capacity - 1 - 1'100'000'000;
    QTest::newRow("just below the capacity") << Capacity - 1 << Capacity << qint64{0};
    QTest::newRow("the capacity itself") << Capacity << Capacity << qint64{-1};
}

// The load's prediction counts what the memo can hold: a file of 1 GiB or more whose
// text fits opens where the memory is there, and the memory it needs is bounded by the
// capacity, not by twice the file.
void TstMemo::predictionIsBoundedByTheCapacity() {
    QFETCH(qint64, fileBytes);
    QFETCH(qint64, need);
    QFETCH(qint64, growth);
    MemoEdit memo;
    MemoText& text = memo.memoText();
    QCOMPARE(text.memoryNeed(fileBytes), need);
    std::int64_t free = MemoText::Capacity * 10;
    text.setFreeMemory([&free] { return std::optional<std::int64_t>(free); });
    if (growth < 0) {
        QCOMPARE(errorOf([&] { text.checkCapacity(fileBytes); }),
                 std::string("Text exceeds memo capacity"));
        return;
    }
    QCOMPARE(text.checkCapacity(fileBytes), growth);
    // Without the memory: refused, whatever the size.
    free = need - 1;
    QCOMPARE(errorOf([&] { text.checkCapacity(fileBytes); }),
             std::string("Text exceeds memo capacity"));
    // Just the memory: the file as it is, and no growth, unless the capacity bounds the
    // text already.
    free = need;
    QCOMPARE(text.checkCapacity(fileBytes), need == MemoText::Capacity ? growth : 0);
}

void TstMemo::loadBeyondFreeMemory() {
    std::string file;
    for (int i = 0; i < 20000; ++i)
        file += "l\r";
    writeBytes(path("in.txt"), file);
    MemoEdit memo;
    memo.replaceText("kept");
    // The file has 40000 bytes and the old text 4, so the need is 80004. The loaded text takes
    // 60000, for each "l\r" becomes three bytes.
    const std::int64_t need = memo.memoText().memoryNeed(std::int64_t(file.size()));
    // Every line end doubles, and the text of before stays until the end: the bytes of
    // the file alone would pass.
    QCOMPARE(need, 2 * std::int64_t(file.size()) + 4);

    // One byte below the need is refused and the need itself passes. The function given to the
    // memo holds a reference to this variable, so setting it anew further down changes the next
    // answer without another setFreeMemory.
    std::int64_t free = need - 1;
    memo.memoText().setFreeMemory([&free] { return std::optional<std::int64_t>(free); });
    QSignalSpy changes(&memo, &MemoEdit::textReallyChanged);
    QCOMPARE(errorOf([&] { memo.memoText().loadFromFile(path("in.txt").toStdString()); }),
             std::string("Text exceeds memo capacity"));
    // A refused load shows nothing to a listener: the text was not swapped out and back again.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(memo.text(), std::string("kept"));

    free = need;
    memo.memoText().loadFromFile(path("in.txt").toStdString());
    QVERIFY(memo.text() == normaliseLineEnds(file));
}

// The figures follow one rule: take the smaller of the two amounts known and keep back 256 MiB or
// a tenth of it, whichever is more, but at most half. For 1000 MiB that is 256, leaving 744; for
// 10000 it is 1000, leaving 9000; for 100 it is the half, 50.
void TstMemo::freeMemoryLeavesAReserve_data() {
    using Figure = std::optional<std::int64_t>;
    QTest::addColumn<Figure>("available");
    QTest::addColumn<Figure>("groupRemaining");
    QTest::addColumn<Figure>("free");
    constexpr std::int64_t MiB = std::int64_t{1} << 20;
    QTest::newRow("a small machine keeps 256 MiB")
        << Figure(1000 * MiB) << Figure() << Figure(744 * MiB);
    QTest::newRow("a large machine keeps a tenth")
        << Figure(10000 * MiB) << Figure() << Figure(9000 * MiB);
    // Never more than half is kept back: a small text opens however little there is.
    QTest::newRow("less than the reserve keeps half")
        << Figure(100 * MiB) << Figure() << Figure(50 * MiB);
    QTest::newRow("200 MiB keeps half") << Figure(200 * MiB) << Figure() << Figure(100 * MiB);
    QTest::newRow("where half and the reserve meet")
        << Figure(512 * MiB) << Figure() << Figure(256 * MiB);
    QTest::newRow("nothing available") << Figure(0) << Figure() << Figure(0);
    // The group's room is what is available there, with the same reserve.
    QTest::newRow("the group's limit comes first")
        << Figure(10000 * MiB) << Figure(500 * MiB) << Figure(250 * MiB);
    QTest::newRow("the machine's memory comes first")
        << Figure(1000 * MiB) << Figure(5000 * MiB) << Figure(744 * MiB);
    QTest::newRow("only the group is known") << Figure() << Figure(500 * MiB) << Figure(250 * MiB);
    // No figure at all is a result of its own, different from the 0 of the row where nothing is
    // available.
    QTest::newRow("nothing is known") << Figure() << Figure() << Figure();
}

void TstMemo::freeMemoryLeavesAReserve() {
    using Figure = std::optional<std::int64_t>;
    QFETCH(Figure, available);
    QFETCH(Figure, groupRemaining);
    QFETCH(Figure, free);
    // The two figures are given by position and have the same type, so a swap would still compile.
    // The rows where both are known and differ do not show it either, since the smaller one
    // counts; the order has to match the struct.
    QCOMPARE(freeMemoryForText({available, groupRemaining}), free);
}

void TstMemo::littleMemoryRefusesOnlyWhatWouldNotFit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("opens");
    QTest::newRow("6 bytes") << qint64(6) << true;
    QTest::newRow("a few kilobytes") << qint64(5000) << true;
    // Half of 200 MiB is kept back, which leaves 104857600 bytes. The file alone would fit, but
    // its need is twice 60000000 plus the 4 bytes of the old text, 120000004, so it is refused.
    QTest::newRow("60 MB") << qint64(60'000'000) << false;
}

void TstMemo::littleMemoryRefusesOnlyWhatWouldNotFit() {
    // 200 MiB available, as a copy of /proc/meminfo says, and no group with a limit.
    QFETCH(qint64, size);
    QFETCH(bool, opens);
    {
        // The block closes the file, so its lines are written out before memoryFigures reads them.
        QFile meminfo(path("meminfo"));
        QVERIFY(meminfo.open(QIODevice::WriteOnly));
        meminfo.write("MemTotal:        4096000 kB\nMemFree:          100000 kB\n"
                      "MemAvailable:     204800 kB\nBuffers:           10000 kB\n");
    }
    sysfile::MemorySources sources;
    sources.meminfo = path("meminfo").toStdString();
    // Nothing of this name is made in the folder, so a limit on the group that runs the tests
    // stays out of the figures.
    sources.ownGroups = path("no-groups").toStdString();
    // The 204800 kB of the MemAvailable line, at 1024 bytes each, are 200 << 20 bytes. MemFree is
    // smaller and must not be the one taken.
    QCOMPARE(sysfile::memoryFigures(sources).available, std::optional<std::int64_t>(200 << 20));

    std::string line = "Řádek obyčejného textu, jaký má každý dopis nebo zápis.\r\n";
    std::string file;
    file.reserve(static_cast<std::size_t>(size) + line.size());
    // Whole lines are added while another one fits, and the resize below fills the rest with x up
    // to the exact size. For 6 bytes no line fits, and the file is six times x.
    while (static_cast<qint64>(file.size()) + static_cast<qint64>(line.size()) <= size)
        file += line;
    file.resize(static_cast<std::size_t>(size), 'x');
    writeBytes(path("in.txt"), file);

    MemoEdit memo;
    memo.replaceText("kept");
    // The figures are read from the copied file whenever the memo asks, so this goes the whole way
    // from the file's text to the decision.
    memo.memoText().setFreeMemory(
        [&] { return freeMemoryForText(sysfile::memoryFigures(sources)); });
    const std::string error =
        errorOf([&] { memo.memoText().loadFromFile(path("in.txt").toStdString()); });
    if (opens) {
        QCOMPARE(error, std::string());
        QVERIFY(memo.text() == normaliseLineEnds(file));
    } else {
        QCOMPARE(error, std::string("Text exceeds memo capacity"));
        QCOMPARE(memo.text(), std::string("kept"));
    }
}

void TstMemo::loadCountsTheTextOfBefore() {
    // The text of before stays until the load is over, for a failure to go back to: it
    // counts, and a text whose need is exactly what is free opens and then saves.
    std::string file;
    for (int i = 0; i < 2000; ++i)
        file += "slovo slovo slovo slovo\r\n";
    writeBytes(path("in.txt"), file);
    // The file has 2000 lines of 25 bytes, 50000 in all. Its need is 100000, and the 3000 bytes of
    // the old text make it 103000: with 102999 free the load is refused.
    const auto fileBytes = static_cast<std::int64_t>(file.size());
    MemoEdit memo;
    const std::string before(3000, 'x');
    memo.replaceText(before);
    const std::int64_t need = memo.memoText().memoryNeed(fileBytes);
    {
        MemoEdit empty;
        QCOMPARE(need, empty.memoText().memoryNeed(fileBytes) + std::int64_t(before.size()));
    }

    std::int64_t free = need - 1;
    memo.memoText().setFreeMemory([&free] { return std::optional<std::int64_t>(free); });
    QCOMPARE(errorOf([&] { memo.memoText().loadFromFile(path("in.txt").toStdString()); }),
             std::string("Text exceeds memo capacity"));
    QCOMPARE(memo.text(), before);
    free = need;
    memo.memoText().loadFromFile(path("in.txt").toStdString());
    memo.memoText().saveToFile(path("out.txt").toStdString());
    // The breaks were CR LF from the start, so the saved file has to equal the loaded one byte for
    // byte.
    QCOMPARE(readBytes(path("out.txt")), file);
}

void TstMemo::saveUnderALimitTheLoadPassed() {
    // For real: in a group with no limit of its own under a parent limited to 250 MiB,
    // about the largest text the check lets in loads and then saves. A check blind to the
    // parent lets in what the kernel kills; one that let the load take what the Save
    // still needs gets the Save killed.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the prediction is of the plain allocator; AddressSanitizer's takes several times it");
#endif
    QString whyNot;
    // The group is held in this scope until the child has ended. Where none can be made, whyNot
    // carries the reason into the skip.
    const auto group = testing_support::MemoryGroup::make(std::int64_t{250} << 20, whyNot);
    if (!group)
        QSKIP(qPrintable(whyNot));
    // The limit has to fall on a process of its own, for the kernel may kill what goes beyond it.
    // Such an end shows below as an exit status other than NormalExit, not as the end of the whole
    // test program.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child gets the group's process list and this row's folder. It leaves in.txt and out.txt
    // there, and their sizes are compared once it has ended.
    child.start(QCoreApplication::applicationDirPath() + "/memo_under_limit",
                {group->childProcs(), dir_->path()});
    QVERIFY(child.waitForFinished(300'000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const qint64 size = QFileInfo(path("in.txt")).size();
    // A check that let in next to nothing would make the load and the save pass with ease. This
    // makes sure that the text was large enough to mean something.
    QVERIFY(size > 1'000'000);
    QCOMPARE(QFileInfo(path("out.txt")).size(), size);
}

void TstMemo::fileThatGrowsWhileItLoads_data() {
    QTest::addColumn<qint64>("spare"); // what is free beyond the need of the scanned text
    QTest::addColumn<bool>("allOfIt");
    QTest::newRow("memory is plentiful: all that came") << (qint64(1) << 40) << true;
    // Room for some hundred kilobytes more, where a megabyte came.
    QTest::newRow("little to spare: what fits") << qint64(200'000) << false;
}

void TstMemo::fileThatGrowsWhileItLoads() {
    // A log gains lines between the scan and the load: it opens, with what was there
    // when the load began and what fits in the room left over, never refused.
    QFETCH(qint64, spare);
    QFETCH(bool, allOfIt);
    std::string first;
    for (int i = 0; i < 3000; ++i)
        first += "2026-12-16 18:00:00 záznam v deníku\r\n";
    std::string more;
    for (int i = 0; i < 30000; ++i)
        more += "2026-12-16 18:00:01 další záznam\r\n";
    writeBytes(path("log.txt"), first);
    MemoEdit memo;
    const std::int64_t need = memo.memoText().memoryNeed(std::int64_t(first.size()));
    const std::int64_t free = need + spare;
    bool grew = false;
    // The memo's question about free memory serves as the hook for the moment between scan and
    // load. The expected sizes hold only if a load asks once, since each call appends the lines
    // again. The file object closes on return, so the lines are in the file before it is read.
    memo.memoText().setFreeMemory([&] {
        // Asked between the scan and the load: the file grows here.
        QFile log(path("log.txt"));
        grew = log.open(QIODevice::Append) &&
               log.write(more.data(), static_cast<qint64>(more.size())) ==
                   static_cast<qint64>(more.size());
        return std::optional<std::int64_t>(free);
    });
    QCOMPARE(errorOf([&] { memo.memoText().loadFromFile(path("log.txt").toStdString()); }),
             std::string());
    // Without this a failed append would leave an ordinary load, and the row for plentiful memory
    // would fail with no hint of why.
    QVERIFY(grew);
    const std::string loaded = memo.text();
    QVERIFY(loaded.starts_with(first));
    // Together with the line above: the loaded text holds at least the first lines and may be cut
    // only at its end, with no gap or foreign byte inside.
    QVERIFY((first + more).starts_with(loaded));
    if (allOfIt) {
        QCOMPARE(loaded.size(), first.size() + more.size());
    } else {
        QVERIFY(loaded.size() > first.size());
        QVERIFY(loaded.size() < first.size() + more.size());
    }
}

// Each step of the user gives one event: two keys, a Backspace, its undo, a cut of both letters in
// one go, and a paste. Selecting the text adds none, as the count after the cut shows.
void TstMemo::userEditsFireTheChangeEvent() {
    MemoEdit memo;
    memo.show();
    QSignalSpy spy(&memo, &MemoEdit::textReallyChanged);
    QTest::keyClicks(&memo, "ab");
    QCOMPARE(spy.count(), 2);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QCOMPARE(spy.count(), 3);
    memo.undo();
    QCOMPARE(spy.count(), 4);
    QCOMPARE(memo.text(), std::string("ab"));
    memo.selectAll();
    memo.cut();
    QCOMPARE(spy.count(), 5);
    memo.paste();
    QCOMPARE(spy.count(), 6);
    // A new font is no change of the text.
    memo.setFont(QFont(QStringLiteral("Monospace"), 20));
    QCOMPARE(spy.count(), 6);
}

void TstMemo::loadThatCannotOpen_data() {
    QTest::addColumn<QString>("name");
    // The other row's folder can be opened for reading on Linux and fails only when it is read. It
    // still has to be reported as a file that cannot be opened, with the same message as this
    // missing one.
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TstMemo::loadThatCannotOpen() {
    QFETCH(QString, name);
    QDir(dir_->path()).mkdir(QStringLiteral("folder"));
    const std::string full = dir_->filePath(name).toStdString();
    MemoEdit memo;
    memo.replaceText("kept");
    QSignalSpy spy(&memo, &MemoEdit::textReallyChanged);
    QCOMPARE(errorOf([&] { memo.memoText().loadFromFile(full); }), "Cannot open file " + full);
    QCOMPARE(memo.text(), std::string("kept"));
    QCOMPARE(spy.count(), 0);
}

void TstMemo::loadThatFailsMidway() {
    writeBytes(path("in.txt"), "text");
    MemoEdit memo;
    memo.replaceText("kept");
    // The open has succeeded by the time this fault comes, so the load is under way and has to
    // give the old text back, unlike the refusals that come before any reading.
    seam::failNth(Op::Read, 1, Fault::DeviceError);
    const std::string message =
        errorOf([&] { memo.memoText().loadFromFile(path("in.txt").toStdString()); });
    QCOMPARE(message, std::string("I/O error 1117"));
    QCOMPARE(memo.text(), std::string("kept"));
}

void TstMemo::textBeyondCapacity() {
    // A sparse file of exactly 2 GiB costs no disk; the memo refuses it before reading.
    {
        QFile big(path("big.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(MemoText::Capacity));
    }
    MemoEdit memo;
    memo.replaceText("kept");
    QCOMPARE(errorOf([&] { memo.memoText().loadFromFile(path("big.txt").toStdString()); }),
             std::string("Text exceeds memo capacity"));
    QCOMPARE(memo.text(), std::string("kept"));

    // Memory that cannot be had reads the same, and the text stays: no piece of a load
    // can be had under this cap.
    writeBytes(path("small.txt"), "text");
    std::string starved;
    {
        const testing_support::AllocationLimit limit(TextLoad::ReadSize / 2);
        starved = errorOf([&] { memo.memoText().loadFromFile(path("small.txt").toStdString()); });
    }
    QCOMPARE(starved, std::string("Text exceeds memo capacity"));
    QCOMPARE(memo.text(), std::string("kept"));
}

void TstMemo::saveThatCannotCreate() {
    const std::string name = path("no folder/out.txt").toStdString();
    MemoEdit memo;
    memo.replaceText("text");
    // A save does not make the folder that is missing, and the message names the full path.
    QCOMPARE(errorOf([&] { memo.memoText().saveToFile(name); }), "Cannot create file " + name);
}

void TstMemo::saveThatFailsKeepsTheFile() {
    writeBytes(path("out.txt"), "the old text");
    MemoEdit memo;
    memo.replaceText(std::string(1000, 'n'));
    // The disk fills up while the new text is being written. The old file must still be whole at
    // that point, so it cannot have been emptied first.
    seam::failNth(Op::Write, 1, Fault::NoSpace);
    QCOMPARE(errorOf([&] { memo.memoText().saveToFile(path("out.txt").toStdString()); }),
             std::string("Disk full"));
    QCOMPARE(readBytes(path("out.txt")), std::string("the old text"));
    // One name in the folder, hidden ones counted: what was written before the failure has been
    // removed.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstMemo::saveToADeviceKeepsTheDevice() {
    // A node of its own for /dev/null, so that a fault replaces nothing of the system's.
    const std::string name = path("null").toStdString();
    if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("cannot make a device node here (needs root)");
    MemoEdit memo;
    memo.replaceText("text");
    memo.memoText().saveToFile(name);
    struct stat info {};
    QCOMPARE(::stat(name.c_str(), &info), 0);
    // A save that renamed a finished copy over the name would leave a regular file here. For a
    // device the text has to be written into the node itself.
    QVERIFY(S_ISCHR(info.st_mode));
    // QDir::System is needed for a device node to be listed at all. The other filters would show a
    // copy left beside it.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::System | QDir::Files | QDir::Hidden),
             QStringList{"null"});
}

void TstMemo::saveToNewFileWritesDirectly() {
    // The editor job's work file: created in place, no copy beside it, and what was
    // written before a failure stays for the job to go on with.
    const std::string text(1000, 'n');
    MemoEdit memo;
    memo.replaceText(text);
    memo.memoText().saveToNewFile(path("work.txt").toStdString());
    QCOMPARE(readBytes(path("work.txt")), text);
    // A single open and no rename show that the text went straight into the named file.
    QCOMPARE(seam::count(Op::Open), 1L);
    QCOMPARE(seam::count(Op::Rename), 0L);

    // Clears the counts of the first save. Its work.txt, with 1000 bytes, is still there for the
    // second.
    seam::reset();
    seam::failNth(Op::Write, 1, Fault::NoSpace);
    QCOMPARE(errorOf([&] { memo.memoText().saveToNewFile(path("work.txt").toStdString()); }),
             std::string("Disk full"));
    const std::string kept = readBytes(path("work.txt"));
    // Fewer than 1000 bytes also shows that the earlier file was emptied at the start; had it been
    // written over in place, its old tail would still make up the full length.
    QVERIFY(!kept.empty() && kept.size() < text.size());
    QCOMPARE(kept, std::string(kept.size(), 'n'));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"work.txt"});

    const std::string name = path("no folder/work.txt").toStdString();
    QCOMPARE(errorOf([&] { memo.memoText().saveToNewFile(name); }), "Cannot create file " + name);
}

void TstMemo::enteredTextKeepsToTheTable_data() {
    QTest::addColumn<Entry>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The order has to be that of Entry, because the rows for several lines look up a name here by
    // the enum's value.
    const std::pair<const char*, Entry> ways[] = {
        {"typed", Entry::Typed},
        {"input method", Entry::InputMethod},
        {"pasted", Entry::Pasted},
        {"dropped", Entry::Dropped},
        {"assistive insert", Entry::AccessibleInsert},
        {"assistive replace", Entry::AccessibleReplace},
    };
    for (const auto& [name, way] : ways) {
        QTest::addRow("%s: outside the table", name)
            << way << QStringLiteral("ж") << QByteArray("?");
        // The memo shows a loaded NUL byte as this very symbol. Entered by the user it has to
        // become a question mark, or a save would write a NUL that nobody put there.
        QTest::addRow("%s: the NUL symbol", name) << way << QStringLiteral("␀") << QByteArray("?");
        QTest::addRow("%s: Czech and the euro stay", name)
            << way << QStringLiteral("ž€") << QByteArray("\x9e\x80");
        // A key's text that is a control character is no text to the editor.
        if (way != Entry::Typed)
            QTest::addRow("%s: an undefined byte's stand-in stays", name)
                << way << QStringLiteral("\u0081") << QByteArray("\x81");
        QTest::addRow("%s: one mark per character beyond 16 bits", name)
            << way << QStringLiteral("a😀b") << QByteArray("a?b");
        // Five characters become five bytes, 8E 3F 9E 20 3F: the two outside the table are
        // replaced where they stand and the others keep their places.
        QTest::addRow("%s: mixed", name)
            << way << QStringLiteral("Žжž ж") << QByteArray("\x8e?\x9e ?");
    }
    for (Entry way : {Entry::Pasted, Entry::Dropped, Entry::AccessibleInsert})
        QTest::addRow("%s: over lines", ways[int(way)].first)
            << way << QStringLiteral("жa\nbж") << QByteArray("?a\r\nb?");
}

void TstMemo::enteredTextKeepsToTheTable() {
    QFETCH(Entry, way);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    MemoEdit memo;
    memo.show();
    // The window has to be on the screen with the focus in the memo before the events are sent, as
    // it would be for a user.
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
    QSignalSpy changes(&memo, &MemoEdit::textReallyChanged);
    enter(memo, way, text);
    const std::string expected(bytes.constData(), std::size_t(bytes.size()));
    // What shows is what a save writes: the characters of those bytes, no others.
    QCOMPARE(shownText(memo),
             decodeWindows1250(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(heldText(memo), expected);
    QCOMPARE(memo.text(), expected);
    // Only that there was an event is checked, not how many, since the ways of entry may differ in
    // the number of their steps.
    QVERIFY(changes.count() > 0);
    // The marks came in the same step as the text: one undo takes both away.
    {
        memo.undo();
        QCOMPARE(heldText(memo), std::string());
        // The redo has to bring back the text with its marks, and not the characters as they were
        // first entered.
        memo.redo();
        QCOMPARE(heldText(memo), expected);
    }
}

void TstMemo::loadedNulStaysBesideEnteredText() {
    writeBytes(path("nul.txt"), std::string("a\0b", 3));
    MemoEdit memo;
    memo.memoText().loadFromFile(path("nul.txt").toStdString());
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QStringLiteral("ж␀"), {});
    // The same symbol stands for two things here: the first is the loaded NUL and stays, the typed
    // one has become the last question mark. The memo must tell them apart by more than the
    // character shown.
    QCOMPARE(shownText(memo), QStringLiteral("a␀b??"));
    QCOMPARE(heldText(memo), std::string("a\0b??", 5));
    QCOMPARE(memo.text(), std::string("a\0b??", 5));
}

void TstMemo::undoBringsBackALoadedNul_data() {
    QTest::addColumn<bool>("pasted");
    QTest::newRow("deleted, then undone") << false;
    QTest::newRow("copied and pasted, undone and redone") << true;
}

void TstMemo::undoBringsBackALoadedNul() {
    QFETCH(bool, pasted);
    writeBytes(path("nul.txt"), std::string("a\0b", 3));
    MemoEdit memo;
    memo.memoText().loadFromFile(path("nul.txt").toStdString());
    // The second call keeps the start of the selection, so just the one character between
    // positions 1 and 2 is selected, which is the NUL.
    memo.setCaret(1);
    memo.setCaret(2, true);
    const std::string before("a\0b", 3);
    const std::string after = pasted ? std::string("a\0b\0", 4) : std::string("ab");
    if (pasted) {
        // The copy has to carry the NUL as a byte. As plain text alone it would be the NUL symbol,
        // and pasting that gives a question mark.
        memo.copy();
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        memo.paste();
    } else {
        QTest::keyClick(&memo, Qt::Key_Delete);
    }
    QCOMPARE(heldText(memo), after);
    memo.undo();
    QCOMPARE(heldText(memo), before);
    memo.redo();
    QCOMPARE(heldText(memo), after);
    // The second undo shows that the redo left the history in order and that the NUL comes back
    // more than once.
    memo.undo();
    QCOMPARE(heldText(memo), before);
}

void TstMemo::copyAndPasteKeepEveryByte() {
    const std::string all = normaliseLineEnds(everyByte());
    MemoEdit from;
    from.replaceText(all);
    from.selectAll();
    from.copy();
    MemoEdit to;
    to.replaceText("<>");
    // One step to the right puts the caret between the two brackets, so the pasted bytes must have
    // a neighbour on each side: 258 of them in a text of 260.
    QTest::keyClick(&to, Qt::Key_Right);
    to.paste();
    QCOMPARE(to.text(), "<" + all + ">");
    QCOMPARE(heldText(to), "<" + all + ">");
}

void TstMemo::copyCarriesTheNoBreakSpace() {
    MemoEdit memo;
    memo.replaceText("x\xa0y\r\nz");
    memo.selectAll();
    memo.copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied);
    // This is the plain text that another program gets: a break is a single \n, and the no-break
    // space is still U+00A0 and not an ordinary space.
    QCOMPARE(copied->text(), QString::fromUtf16(u"x\u00A0y\nz"));
}

void TstMemo::shiftEnterBreaksTheLine() {
    MemoEdit memo;
    QTest::keyClicks(&memo, "a");
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&memo, "b");
    QCOMPARE(memo.text(), std::string("a\r\nb"));
    // Qt's own text editors put a line separator inside the paragraph for Shift+Enter. Here it has
    // to be a real break, so the model must count two lines.
    QCOMPARE(memo.textModel().lineCount(), 2);
}

void TstMemo::tabMovesTheFocus() {
    QWidget window;
    // The order in which the two are made is their tab order, so Tab leads from the first to the
    // second. The window owns both and deletes them.
    auto* memo = new MemoEdit(&window);
    auto* other = new MemoEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    // The key must be used up by the move of the focus and leave no tab character in the text.
    QCOMPARE(memo->text(), std::string());
    QVERIFY(other->hasFocus());
}

// Supplies main with a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TstMemo)
#include "tst_memo.moc"
