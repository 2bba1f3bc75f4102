// The memo's text model: loads of every shape byte for byte, edits at the chunks' edges,
// the line index after random edits, undo and redo, and the change event.
#include "document/line_ends.h"
#include "document/text_load.h"
#include "document/text_model.h"
#include "document/text_save.h"
#include "tests/piece_source.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/fault_seam.h"
#include "textfile/sys_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace velorn;
using testing_support::PieceSource;
using testing_support::readBytes;
using testing_support::writeBytes;
namespace seam = velorn::sysfile::seam;

namespace {

// Signed like the model's positions, so sums such as an edge minus 2 stay signed. The tests build
// their sizes from it and keep meeting the chunks' edges if the chunk size changes.
constexpr std::int64_t Chunk = TextModel::ChunkSize;

// A source that hands out its bytes in the given piece sizes, in turn.
class FailingSource : public ByteSource {
public:
    // The first read fills the whole buffer and the second throws, so the failure comes after the
    // load has already taken bytes in. No read returns 0, so this source never reports an end.
    std::size_t read(char* into, std::size_t capacity) override {
        if (reads_++ > 0)
            throw std::runtime_error("read failed");
        std::memset(into, 'x', capacity);
        return capacity;
    }

private:
    int reads_ = 0;
};

// Copies what save writes and notes how it was cut up, so that a test can check the bytes and the
// size of the pieces separately.
class StringSink : public ByteSink {
public:
    void write(std::string_view piece) override {
        text.append(piece);
        ++pieces;
        largest = std::max(largest, piece.size());
    }
    std::string text;
    int pieces = 0;
    std::size_t largest = 0;
};

// The line starts of a text, found the plain way.
std::vector<std::int64_t> lineStarts(const std::string& text) {
    std::vector<std::int64_t> starts{0};
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        starts.push_back(static_cast<std::int64_t>(at) + 2);
    return starts;
}

// Compares everything the model says about its text with the text itself.
void compareWithText(const TextModel& model, const std::string& text) {
    // A QCOMPARE that fails here returns from this helper alone and the caller runs on. A caller
    // that wants to stop there has to ask QTest::currentTestFailed.
    QCOMPARE(model.size(), static_cast<std::int64_t>(text.size()));
    QVERIFY(model.text() == text);
    const std::vector<std::int64_t> starts = lineStarts(text);
    QCOMPARE(model.lineCount(), static_cast<std::int64_t>(starts.size()));
    std::int64_t longest = 0;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const std::int64_t end = line + 1 < starts.size() ? starts[line + 1] - 2
                                                          : static_cast<std::int64_t>(text.size());
        const auto index = static_cast<std::int64_t>(line);
        QCOMPARE(model.lineStart(index), starts[line]);
        QCOMPARE(model.lineLength(index), end - starts[line]);
        QCOMPARE(model.lineOf(starts[line]), index);
        // The place just before the CR still belongs to its line, so both ends of the line must
        // give the same index.
        QCOMPARE(model.lineOf(end), index);
        longest = std::max(longest, end - starts[line]);
    }
    QCOMPARE(model.longestLine(), longest);
    StringSink sink;
    model.save(sink);
    QVERIFY(sink.text == text);
}

std::string repeated(const std::string& unit, std::int64_t times) {
    std::string result;
    for (std::int64_t i = 0; i < times; ++i)
        result += unit;
    return result;
}

// Each line's width, and the widest, as `width` measures the line's bytes in `text`.
template <typename Width>
void compareLineWidths(const TextModel& model, const std::string& text, const Width& width) {
    const std::vector<std::int64_t> starts = lineStarts(text);
    std::int64_t widest = 0;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const std::int64_t end = line + 1 < starts.size() ? starts[line + 1] - 2
                                                          : static_cast<std::int64_t>(text.size());
        const std::int64_t expected = width(std::string_view(text).substr(
            static_cast<std::size_t>(starts[line]), static_cast<std::size_t>(end - starts[line])));
        QCOMPARE(model.lineWidth(static_cast<std::int64_t>(line)), expected);
        widest = std::max(widest, expected);
    }
    QCOMPARE(model.widestLine(), widest);
}

// A rewrite that writes `text` in pieces of `pieceSize` bytes.
std::function<bool(ByteSink&)> writeInPieces(const std::string& text, std::size_t pieceSize) {
    // Text and size are captured by value because the function outlives this call, and callers
    // pass temporaries as the text.
    return [text, pieceSize](ByteSink& sink) {
        // substr cuts the last piece short. An empty text writes nothing at all and still returns
        // true, which makes the rewrite one to an empty text.
        for (std::size_t at = 0; at < text.size(); at += pieceSize)
            sink.write(std::string_view(text).substr(at, pieceSize));
        return true;
    };
}

// Width 3 for every byte, tabs to stops of 16: the width of a line under them.
ByteAdvances threes() {
    ByteAdvances advances;
    advances.advance.fill(3);
    advances.tabStop = 16;
    return advances;
}
// Does the model's sum the plain way. "ab\tc" goes 3, 6, then the tab to 16, then 19. A tab met at
// 16 goes on to 32, so a tab is never without width.
std::int64_t widthUnderThrees(std::string_view line) {
    std::int64_t x = 0;
    for (const char byte : line)
        x = byte == '\t' ? (x / 16 + 1) * 16 : x + 3;
    return x;
}

// What a model says of itself that a failed rewrite must leave as it was.
struct ModelState {
    std::string text;
    std::int64_t lines = 0;
    int undoSteps = 0;
    bool canRedo = false;
    bool operator==(const ModelState&) const = default;
};
// Comparing two of these takes in all four members, so a lost redo step shows even when the text
// is right.
ModelState stateOf(const TextModel& model) {
    return {model.text(), model.lineCount(), model.undoSteps(), model.canRedo()};
}

} // namespace

// The edit tests keep a plain string beside the model, make each change to both, and let
// compareWithText find where they part. The string gets its line ends through normaliseLineEnds,
// the model through its own insert or load. Each test builds its own models, so no text or history
// passes from one to the next.
class TstTextModel : public QObject {
    Q_OBJECT
private slots:
    void loadOfEveryShape_data();
    void loadOfEveryShape();
    void loadOfAFileAsTheMemoLoadsIt_data();
    void loadOfAFileAsTheMemoLoadsIt();
    void loadOfAFileThatFails();
    void saveThroughTheSafeSave();
    void saveThatFailsKeepsTheFile();
    void loadOfEqualBytesChangesNothing();
    void failedLoadKeepsTheText();
    void saveWritesPiecesInOrder();

    void editAtChunkEdges_data();
    void editAtChunkEdges();
    void editThatSplitsALineEndIsRefused_data();
    void editThatSplitsALineEndIsRefused();
    void bufferGrowsAroundTheGap_data();
    void bufferGrowsAroundTheGap();
    void lineIndexAfterRandomEdits_data();
    void lineIndexAfterRandomEdits();
    void longestLineWhenTheLastLineEndGoes();
    void editsThatJumpBetweenFarPlaces_data();
    void editsThatJumpBetweenFarPlaces();
    void textIsHeldBelowTheCapacity_data();
    void textIsHeldBelowTheCapacity();

    void widthsFollowEdits_data();
    void widthsFollowEdits();
    void undoSteps_data();
    void undoSteps();
    void undoAndRedoRestoreEveryState();
    void changeFiresOncePerEdit();
    void joinedEditsUndoAsOne();

    void rewriteReplacesTheWholeText_data();
    void rewriteReplacesTheWholeText();
    void rewriteToTheSameTextChangesNothing();
    void rewriteThatFailsKeepsEverything_data();
    void rewriteThatFailsKeepsEverything();
    void rewriteAmongOrdinarySteps();
};

void TstTextModel::loadOfEveryShape_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("pieceSize");
    // Among the 256 values are one lone LF and one lone CR, which grow to two bytes each, so the
    // loaded text has 258.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    const auto row = [](const char* name, const std::string& bytes, int pieceSize = 0) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << pieceSize;
    };
    row("empty", "");
    row("one byte", "a");
    row("lone CR", "\r");
    row("lone LF", "\n");
    row("CR LF", "\r\n");
    row("LF CR", "\n\r");
    row("every kind of line end", "a\rb\nc\r\nd\n\re\r\r\nf");
    // The explicit length 7 takes in all the NULs; without it the string would stop after the "a".
    row("NUL kept", std::string("a\0b\0\r\n\0", 7));
    row("every byte", everyByte);
    row("every byte, a byte per read", everyByte, 1);
    // The first read of 3 bytes ends with the CR and the second starts with its LF; the pair must
    // still come out as one line end, not two.
    row("CR split from LF between reads", repeated("ab\r\n", 50), 3);
    // Each lone CR becomes CR LF, so the text is twice as long as the file and outgrows the size
    // hint.
    row("CRs over many chunks", std::string(3 * Chunk + 5, '\r'));
    row("LFs over many chunks", std::string(3 * Chunk + 5, '\n'));
    row("two-byte lines", repeated("ab\r\n", 5 * Chunk));
    row("one long line", std::string(5 * Chunk + 3, 'x'));
    row("long line after short ones",
        repeated("a\r\n", 100) + std::string(3 * Chunk, 'y') + "\r\nz");
    // Chunk - 1 bytes put the CR in the last place of the first chunk and the LF in the first
    // place of the second.
    row("line end across a chunk edge",
        std::string(Chunk - 1, 'x') + "\r\n" + std::string(10, 'y'));
    row("NULs over many chunks", std::string(3 * Chunk, '\0'));
    row("bigger than a read", repeated(std::string(79, 'q') + "\n", 8000), 4096);
}

void TstTextModel::loadOfEveryShape() {
    QFETCH(QByteArray, file);
    QFETCH(int, pieceSize);
    const std::string bytes = file.toStdString();
    TextModel model;
    std::vector<std::size_t> sizes;
    if (pieceSize > 0)
        sizes.push_back(static_cast<std::size_t>(pieceSize));
    PieceSource source(bytes, sizes);
    // The hint is the file's size, which lone line ends make too small: a file of one LF has the
    // hint 1 and loads as 2 bytes. It may guide the buffer but must not limit the text.
    model.load(source, static_cast<std::int64_t>(bytes.size()));
    // The memo's own rule, on the same bytes.
    compareWithText(model, normaliseLineEnds(bytes));
    // Without a size hint the buffer grows as the text comes.
    TextModel grown;
    PieceSource again(bytes, sizes);
    grown.load(again);
    compareWithText(grown, normaliseLineEnds(bytes));
}

void TstTextModel::loadOfAFileAsTheMemoLoadsIt_data() {
    // These rows come with the pieceSize column, so the rows added below fill it too, though the
    // test fetches just the file.
    loadOfEveryShape_data();
    // Line ends on either side of the edge of the memo's reads.
    const auto edge = static_cast<int>(TextLoad::ReadSize);
    // With edge - 1 letters the CR is the last byte of the first read, and the LF, where there is
    // one, the first byte of the next. What the CR stands for depends on a byte not yet read.
    QTest::newRow("CR at the end of a read")
        << QByteArray(std::string(edge - 1, 'a').append("\r\nb").c_str(), edge + 2) << 0;
    QTest::newRow("lone CR at the end of a read")
        << QByteArray(std::string(edge - 1, 'a').append("\rb").c_str(), edge + 1) << 0;
}

void TstTextModel::loadOfAFileAsTheMemoLoadsIt() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("file.txt"));
    writeBytes(name, file.toStdString());
    // The file's bytes as the memo's own load reads them, under the line rules.
    TextLoad load(name.toStdString());
    TextModel model;
    model.load(load, load.fileSize());
    // bytesRead counts the file's bytes, not the text's: for a lone LF it is 1 while the model
    // holds 2.
    QCOMPARE(load.bytesRead(), qint64(file.size()));
    compareWithText(model, normaliseLineEnds(file.toStdString()));
}

void TstTextModel::loadOfAFileThatFails() {
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("missing.txt")).toStdString();
    QVERIFY_THROWS_EXCEPTION(PlatformError, TextLoad{missing});
    const QString name = dir.filePath(QStringLiteral("file.txt"));
    writeBytes(name, std::string(1 << 20, 'r'));
    TextModel model;
    model.load("before");
    TextLoad source(name.toStdString());
    // The fault plan belongs to no object, so it is cleared on both sides of the call: before, in
    // case an earlier test left early, and after, so that later file operations meet no fault.
    seam::reset();
    seam::failNth(sysfile::Operation::Read, 2, sysfile::Fault::DeviceError);
    QVERIFY_THROWS_EXCEPTION(IoError, model.load(source));
    seam::reset();
    QCOMPARE(model.text(), std::string("before"));
}

void TstTextModel::saveThroughTheSafeSave() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.txt"));
    writeBytes(name, "the old text, longer than the new");
    TextModel model;
    // The length 10 takes in the literal's closing NUL, so each unit begins and ends with one. The
    // 30,000 units make 300,000 bytes.
    model.load(repeated(std::string("\0\xa0 line\r\n", 10), 30000));
    model.insert(model.lineStart(1000), "edited");
    saveTextModel(model, name.toStdString());
    QVERIFY(readBytes(name) == model.text());
    // One entry, hidden files counted, means the save left no second file beside the one it wrote.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstTextModel::saveThatFailsKeepsTheFile() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.txt"));
    writeBytes(name, "the old text");
    TextModel model;
    // Three pieces, the second of which fails.
    model.load(std::string(3 << 20, 'n'));
    seam::reset();
    // The first piece is written before the fault comes, so a save that wrote straight over the
    // file would already have spoiled it.
    seam::failNth(sysfile::Operation::Write, 2, sysfile::Fault::NoSpace);
    QVERIFY_THROWS_EXCEPTION(IoError, saveTextModel(model, name.toStdString()));
    seam::reset();
    QCOMPARE(readBytes(name), std::string("the old text"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstTextModel::loadOfEqualBytesChangesNothing() {
    TextModel model;
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    QVERIFY(model.load("ab\r\ncd"));
    QCOMPARE(changes, 1);
    // The text is now "abx\r\ncd". The next load brings "abx\ncd", which the load rules turn into
    // the same bytes, so it has to count as no change.
    model.insert(2, "x", EditKind::Typing);
    QCOMPARE(changes, 2);
    // Equal after the load rules: the history and the text stay.
    QVERIFY(!model.load("abx\ncd"));
    QCOMPARE(changes, 2);
    QVERIFY(model.canUndo());
    // Different bytes replace the text and the history.
    QVERIFY(model.load("abx\ncde"));
    QCOMPARE(changes, 3);
    QVERIFY(!model.canUndo());
    QCOMPARE(model.text(), std::string("abx\r\ncde"));
    // Clearing is a replacement too, and only once.
    QVERIFY(model.load(""));
    QVERIFY(!model.load(""));
    QCOMPARE(changes, 4);
}

void TstTextModel::failedLoadKeepsTheText() {
    TextModel model;
    model.load("kept\r\ntext");
    // The removal leaves a step in the history, so canUndo can show below that the failed load
    // kept the history as well as the text.
    model.remove(0, 1);
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    FailingSource source;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, model.load(source));
    QCOMPARE(model.text(), std::string("ept\r\ntext"));
    QVERIFY(model.canUndo());
    QCOMPARE(changes, 0);
}

void TstTextModel::saveWritesPiecesInOrder() {
    TextModel model;
    // Lines of 6 bytes make 2,400,000 in all, and 1,200,000 is a multiple of 6, so the insert
    // lands at a line's start and splits no line end.
    const std::string text = repeated("line\r\n", 400000);
    model.load(text);
    // An edit in the middle leaves the gap there.
    model.insert(1200000, "x");
    StringSink sink;
    model.save(sink);
    QVERIFY(sink.text == model.text());
    // No piece may pass 1,048,576 bytes, and two of that size hold 2,097,152, fewer than the
    // 2,400,001 here, so there must be at least three.
    QVERIFY(sink.pieces >= 3);
    QVERIFY(sink.largest <= std::size_t{1} << 20);
}

void TstTextModel::editAtChunkEdges_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QByteArray>("inserted");
    // Three edges, five places around each and seven edits make 105 rows.
    for (const std::int64_t edge : {Chunk, 2 * Chunk, 4 * Chunk}) {
        for (const std::int64_t shift : {-2, -1, 0, 1, 2}) {
            const auto at = static_cast<qint64>(edge + shift);
            const QByteArray name =
                QByteArray::number(edge) + (shift < 0 ? "" : "+") + QByteArray::number(shift);
            QTest::newRow(name + " insert a byte") << at << qint64{0} << QByteArray("x");
            QTest::newRow(name + " insert a line end") << at << qint64{0} << QByteArray("\n");
            QTest::newRow(name + " insert lines") << at << qint64{0} << QByteArray("a\r\nb\r\nc");
            QTest::newRow(name + " remove a byte") << at << qint64{1} << QByteArray();
            QTest::newRow(name + " remove over the edge") << at << qint64{5} << QByteArray();
            QTest::newRow(name + " remove a chunk") << at << qint64{Chunk} << QByteArray();
            QTest::newRow(name + " insert a chunk")
                << at << qint64{0} << QByteArray(Chunk + 1, 'z');
        }
    }
}

void TstTextModel::editAtChunkEdges() {
    QFETCH(qint64, position);
    QFETCH(qint64, removed);
    QFETCH(QByteArray, inserted);
    // Lines of 7 bytes and their ends, so line ends fall on every side of an edge.
    const std::string start = repeated("abcdefg\r\n", 5 * Chunk / 9);
    for (const std::int64_t gapAt :
         {std::int64_t{0}, std::int64_t{position}, static_cast<std::int64_t>(start.size())}) {
        TextModel model;
        model.load(start);
        // The gap somewhere else first, so that the edit moves it across the edge.
        model.insert(gapAt - gapAt % 9, "");
        // gapAt - gapAt % 9 is the start of a line, 18 for 20, so the insert splits no line end.
        // Putting "Q" in and taking it out again leaves the text alone and moves the place of the
        // last edit.
        model.insert(gapAt - gapAt % 9, "Q");
        model.remove(gapAt - gapAt % 9, 1);
        std::string text = start;
        // Counted after the setup edits, so the undo loop at the end stops with the text as loaded
        // and leaves those edits in the history.
        const int steps = model.undoSteps();
        // Keep off the middle of a line end, as every edit must.
        std::int64_t at = position;
        // In a line of 9 bytes the CR is at 7 and the LF at 8. A position of 8 lies between them
        // and moves on to 9; the end of the removal below is moved in the same way.
        if (at > 0 && text[static_cast<std::size_t>(at - 1)] == '\r')
            ++at;
        // The removal is cut to what is left of the text. A count of 0 removes nothing and an
        // empty insert adds nothing, so one path serves the rows that insert and those that
        // remove.
        std::int64_t count =
            std::min<std::int64_t>(removed, static_cast<std::int64_t>(text.size()) - at);
        if (count > 0 && text[static_cast<std::size_t>(at + count - 1)] == '\r')
            ++count;
        model.remove(at, count);
        text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
        model.insert(at, inserted.toStdString());
        text.insert(static_cast<std::size_t>(at), normaliseLineEnds(inserted.toStdString()));
        compareWithText(model, text);
        while (model.undoSteps() > steps)
            model.undo();
        compareWithText(model, start);
    }
}

void TstTextModel::editThatSplitsALineEndIsRefused_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    // The text is "a\r\nbcd" with the CR at 1, the LF at 2 and a size of 6. Position 2 is between
    // the pair, both as a start and as an end (0 + 2), while 3 + 5 = 8 and 7 lie past the end. A
    // length of -1 stands for an insert.
    QTest::newRow("insert between CR and LF") << qint64{2} << qint64{-1};
    QTest::newRow("remove from between CR and LF") << qint64{2} << qint64{2};
    QTest::newRow("remove up to between CR and LF") << qint64{0} << qint64{2};
    QTest::newRow("remove past the end") << qint64{3} << qint64{5};
    QTest::newRow("insert past the end") << qint64{7} << qint64{-1};
    QTest::newRow("insert before the start") << qint64{-1} << qint64{-1};
}

void TstTextModel::editThatSplitsALineEndIsRefused() {
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    TextModel model;
    model.load("a\r\nbcd");
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    if (length < 0)
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.insert(position, "x"));
    else
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, model.remove(position, length));
    // A refusal has to come before anything is touched: text, history and listeners must show no
    // trace of it.
    QCOMPARE(model.text(), std::string("a\r\nbcd"));
    QVERIFY(!model.canUndo());
    QCOMPARE(changes, 0);
}

void TstTextModel::bufferGrowsAroundTheGap_data() {
    QTest::addColumn<bool>("atTheEnd");
    QTest::newRow("gap in the middle") << false;
    QTest::newRow("gap at the end") << true;
}

void TstTextModel::bufferGrowsAroundTheGap() {
    QFETCH(bool, atTheEnd);
    // Far more is inserted than any first gap holds, so the buffer grows several times.
    std::string text = repeated("line of text\r\n", 3000);
    TextModel model;
    model.load(text);
    // Each piece has 300 times 11 bytes, 3,300, and 120 of them add 396,000 to a text of 42,000.
    const std::string piece = repeated("new\r\nbytes ", 300);
    for (int i = 0; i < 120; ++i) {
        // Asked of the model anew each time, as each insert adds lines; the start of a line can't
        // lie inside a line end.
        const std::int64_t at = atTheEnd ? static_cast<std::int64_t>(text.size())
                                         : model.lineStart(model.lineCount() / 2);
        model.insert(at, piece, EditKind::Typing);
        text.insert(static_cast<std::size_t>(at), piece);
    }
    compareWithText(model, text);
    while (model.undo()) {
    }
    compareWithText(model, repeated("line of text\r\n", 3000));
}

void TstTextModel::lineIndexAfterRandomEdits_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("lineLength");
    for (unsigned seed = 1; seed <= 4; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("short lines, seed %1").arg(seed))) << seed << 3;
        QTest::newRow(qPrintable(QStringLiteral("long lines, seed %1").arg(seed))) << seed << 3000;
    }
}

void TstTextModel::lineIndexAfterRandomEdits() {
    QFETCH(unsigned, seed);
    QFETCH(int, lineLength);
    // The generator starts from the row's seed, so a row that fails makes the same edits when it
    // is run again.
    std::mt19937 random(seed);
    std::string text = repeated(std::string(static_cast<std::size_t>(lineLength), 'w') + "\r\n",
                                6 * Chunk / (lineLength + 2));
    TextModel model;
    model.load(text);
    // Gives 0 to bound - 1. A bound of 0 or 1 gives 0, because the distribution must not be asked
    // for a range that ends before it starts.
    const auto below = [&random](std::int64_t bound) {
        return std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(bound, 1) -
                                                                  1)(random);
    };
    // The string is captured by reference and so read as it is at each call. Each CR in it is
    // followed by its LF, so one step on from a CR is past the pair.
    const auto keepOffLineEnds = [&text](std::int64_t at) {
        return at > 0 && at < static_cast<std::int64_t>(text.size()) &&
                       text[static_cast<std::size_t>(at - 1)] == '\r'
                   ? at + 1
                   : at;
    };
    for (int edit = 0; edit < 300; ++edit) {
        const auto size = static_cast<std::int64_t>(text.size());
        const std::int64_t at = keepOffLineEnds(below(size + 1));
        if (below(2) == 0) {
            std::string piece;
            // About one insert in four may run to nearly two chunks, so that whole chunks come and
            // go; the others stay below 12 bytes before their line ends are normalised.
            const std::int64_t length = below(below(4) == 0 ? 2 * Chunk : 12);
            for (std::int64_t i = 0; i < length; ++i)
                piece.push_back("ab\r\n\0"[below(5)]);
            model.insert(at, piece);
            text.insert(static_cast<std::size_t>(at), normaliseLineEnds(piece));
        } else {
            // The end is first held to the text's size and then moved off a line end, so it is
            // never before the start, and an end equal to the start removes nothing.
            const std::int64_t end =
                keepOffLineEnds(std::min(size, at + below(below(4) == 0 ? 2 * Chunk : 12)));
            model.remove(at, end - at);
            text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
        }
        // The full comparison goes through all the lines, so it runs at every 25th edit and once
        // after the loop; the random look-ups below cover the edits in between.
        if (edit % 25 == 0)
            compareWithText(model, text);
        // A few look-ups after every edit.
        const std::vector<std::int64_t> starts = lineStarts(text);
        const std::int64_t line = below(static_cast<std::int64_t>(starts.size()));
        QCOMPARE(model.lineStart(line), starts[static_cast<std::size_t>(line)]);
        const std::int64_t offset = below(static_cast<std::int64_t>(text.size()) + 1);
        const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
        QCOMPARE(model.lineOf(offset), static_cast<std::int64_t>(after - starts.begin()) - 1);
        if (QTest::currentTestFailed())
            return;
    }
    compareWithText(model, text);
}

// Found by the fuzzer: the buffer of a small load spans 65 chunks, so the leaves of the
// longest-line tree lay at two depths, and removing the last line ends left the old
// longest line at its root.
void TstTextModel::longestLineWhenTheLastLineEndGoes() {
    TextModel model;
    // The literal is in two parts because "\x05a" would be read as one hex escape. Its lone LF
    // grows to two bytes, so 11 bytes are loaded.
    model.load(std::string_view("\x02\x03\x05"
                                "a:b\nc\r\n"));
    model.insert(3, std::string(2241, '\xff'));
    model.insert(1174, std::string(4482, '$'));
    // By now the text has 11 + 2241 + 4482 = 6734 bytes and a first line of 6729. Removing 2052
    // from 4682 on reaches exactly to the end and takes both line ends along, so one line of 4682
    // is left.
    model.remove(4682, 2052);
    QCOMPARE(model.lineCount(), 1);
    QCOMPARE(model.longestLine(), 4682);
}

void TstTextModel::editsThatJumpBetweenFarPlaces_data() {
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<bool>("widths");
    QTest::addColumn<int>("pieceLength");
    QTest::newRow("short lines, a key at a time") << 5 << false << 1;
    QTest::newRow("short lines, widths") << 5 << true << 1;
    // A line this long already fills the test's text, so the text is one line and its end, and its
    // width is summed over many chunks.
    QTest::newRow("one long line, widths") << 40 * int(Chunk) << true << 1;
    // Pieces longer than a block split it; removals of as much empty blocks.
    QTest::newRow("short lines, pieces of blocks") << 5 << false << 3 * int(Chunk) + 7;
    QTest::newRow("long lines, pieces of blocks, widths") << 3000 << true << 2 * int(Chunk) + 1;
}

// Edits at the start, the middle and the end in turn: the edit point jumps over the whole
// text each time, and every count stays right.
void TstTextModel::editsThatJumpBetweenFarPlaces() {
    QFETCH(int, lineLength);
    QFETCH(bool, widths);
    QFETCH(int, pieceLength);
    std::string text;
    while (text.size() < std::size_t(40 * Chunk))
        text += std::string(static_cast<std::size_t>(lineLength), 'w') + "\t\r\n";
    ByteAdvances advances;
    // Some advances are 0: "w" is 119 and 119 % 7 is 0, so a line of them has no width up to its
    // tab, which takes it to 512. An "a", with 97 % 7 = 6, adds 384.
    for (std::size_t byte = 0; byte < advances.advance.size(); ++byte)
        advances.advance[byte] = static_cast<std::int64_t>(byte % 7) * 64;
    advances.tabStop = 64 * 8;
    const auto width = [&advances](std::string_view line) {
        std::int64_t x = 0;
        // The cast matters where char is signed: a byte of 128 or more would otherwise become a
        // huge index.
        for (const char byte : line)
            x = byte == '\t' ? (x / advances.tabStop + 1) * advances.tabStop
                             : x + advances.advance[static_cast<unsigned char>(byte)];
        return x;
    };
    TextModel model;
    model.load(text);
    if (widths)
        model.setAdvances(advances);
    std::string piece;
    for (int i = 0; i < pieceLength; ++i)
        piece.push_back("ab\r\n\t"[i % 5]);
    for (int edit = 0; edit < 30 && !QTest::currentTestFailed(); ++edit) {
        const auto size = static_cast<std::int64_t>(text.size());
        std::int64_t at = std::array<std::int64_t, 3>{0, size / 2, size}[edit % 3];
        if (at > 0 && at < size && text[static_cast<std::size_t>(at - 1)] == '\r')
            ++at;
        // Every fourth edit, from edit 3 on, removes. Edits 11 and 23 fall at the end of the text,
        // where nothing is left to remove, and insert instead.
        if (edit % 4 == 3 && at < size) {
            std::int64_t length = std::min<std::int64_t>(pieceLength, size - at);
            if (at + length < size && text[static_cast<std::size_t>(at + length - 1)] == '\r')
                ++length;
            model.remove(at, length, EditKind::Deleting);
            text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
        } else {
            model.insert(at, piece, EditKind::Typing);
            text.insert(static_cast<std::size_t>(at), normaliseLineEnds(piece));
        }
        // Checked after each edit, since a count that goes wrong at one jump could be covered up
        // by the next.
        compareWithText(model, text);
        if (!widths)
            continue;
        compareLineWidths(model, text, width);
        if (QTest::currentTestFailed())
            return;
    }
}

void TstTextModel::textIsHeldBelowTheCapacity_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<qint64>("capacity");
    // The text after each edit is 10 bytes: refused under a capacity of 10, let in at 11.
    QTest::newRow("an insert") << QByteArray("abcd") << qint64{2} << qint64{0}
                               << QByteArray("123456") << qint64{10};
    // LF, CR LF and CR are three line ends of 6 bytes, so the 4 bytes given count as 6 and 4 + 6
    // makes 10. Judged by the bytes as given, the text would have 8 and be let in.
    QTest::newRow("line ends that double")
        << QByteArray("abcd") << qint64{4} << qint64{0} << QByteArray("\n\r\n\r") << qint64{10};
    // Two bytes go and eight come: 4 - 2 + 8 = 10, so the removal has its part in the sum.
    QTest::newRow("a replacement that grows")
        << QByteArray("abcd") << qint64{1} << qint64{2} << QByteArray("12345678") << qint64{10};
    // A position of -1 stands for a load. "1234" and three line ends, LF, LF and CR, make 4 + 6 =
    // 10.
    QTest::newRow("a load") << QByteArray("abcd") << qint64{-1} << qint64{0}
                            << QByteArray("1234\n\n\r") << qint64{10};
}

void TstTextModel::textIsHeldBelowTheCapacity() {
    QFETCH(QByteArray, start);
    QFETCH(qint64, position);
    QFETCH(qint64, removed);
    QFETCH(QByteArray, inserted);
    QFETCH(qint64, capacity);
    TextModel model;
    QCOMPARE(model.capacity(), TextModel::Capacity);
    model.load(start.toStdString());
    // A load starts with no history, so these two edits make some for the refused edit to keep.
    model.insert(0, "-");
    model.remove(0, 1);
    const int steps = model.undoSteps();
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    // The same edit is run twice, refused at first and let in once the capacity is one higher, so
    // nothing but the capacity can have caused the refusal.
    const auto edit = [&] {
        if (position < 0)
            model.load(inserted.toStdString());
        else
            model.replace(position, removed, inserted.toStdString());
    };
    model.setCapacity(capacity);
    try {
        edit();
        QFAIL("the edit passed the capacity");
    } catch (const Error& error) {
        QCOMPARE(std::string(error.what()), std::string("Text exceeds memo capacity"));
    }
    compareWithText(model, start.toStdString());
    QCOMPARE(changes, 0);
    QCOMPARE(model.undoSteps(), steps);
    QVERIFY(model.canUndo());
    model.setCapacity(capacity + 1);
    edit();
    QCOMPARE(model.size(), capacity);
    QCOMPARE(changes, 1);
}

void TstTextModel::widthsFollowEdits_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<qint64>("tabStop");
    QTest::addColumn<bool>("setBeforeTheLoad");
    for (unsigned seed = 1; seed <= 3; ++seed) {
        QTest::addRow("tabs, seed %u", seed) << seed << qint64{80} << false;
        // Counted in the load's own pass, over reads that cut lines and chunks anywhere.
        QTest::addRow("tabs, set before the load, seed %u", seed) << seed << qint64{80} << true;
        // With a tab stop of 0 there are no stops to go to, and the tab counts with its own
        // advance like another byte.
        QTest::addRow("tab as a byte, seed %u", seed) << seed << qint64{0} << false;
    }
}

void TstTextModel::widthsFollowEdits() {
    QFETCH(unsigned, seed);
    QFETCH(qint64, tabStop);
    QFETCH(bool, setBeforeTheLoad);
    std::mt19937 random(seed);
    const auto below = [&random](std::int64_t bound) {
        return std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(bound, 1) -
                                                                  1)(random);
    };
    ByteAdvances advances;
    for (auto& advance : advances.advance)
        advance = below(4) == 0 ? 0 : below(700);
    advances.tabStop = tabStop;
    // CR and LF add nothing here though the table gives them advances. The check of xOf may pick a
    // position between the two, where the part of the line it measures ends in CR.
    const auto width = [&](std::string_view line) {
        std::int64_t x = 0;
        for (const char byte : line) {
            if (byte == '\t' && tabStop > 0)
                x = (x / tabStop + 1) * tabStop;
            else if (byte != '\r' && byte != '\n')
                x += advances.advance[static_cast<unsigned char>(byte)];
        }
        return x;
    };
    // Lines of every length up to a few chunks, tabs among the bytes.
    std::string text;
    for (int line = 0; line < 60; ++line) {
        const std::int64_t length = below(4) == 0 ? below(3 * Chunk) : below(40);
        // None of the six bytes drawn is a CR or LF, so each line stays one line and the text is
        // the same after loading.
        for (std::int64_t i = 0; i < length; ++i)
            text.push_back("ab\t\xe8 \0"[below(6)]);
        text += "\r\n";
    }
    TextModel model;
    if (setBeforeTheLoad) {
        model.setAdvances(advances);
        // Reads of such uneven sizes end inside lines and chunks, so a width counted during the
        // load has to carry over from one read to the next.
        PieceSource source(text, {1, 7, std::size_t(Chunk) - 1, 3 * std::size_t(Chunk) + 5});
        model.load(source);
    } else {
        model.load(text);
        model.setAdvances(advances);
    }
    const auto check = [&] {
        compareLineWidths(model, text, width);
        if (QTest::currentTestFailed())
            return;
        const std::vector<std::int64_t> starts = lineStarts(text);
        const std::int64_t at = below(static_cast<std::int64_t>(text.size()) + 1);
        // Finds the line of the position from the plain list, so that the model's own lineOf has
        // no part in the expected value.
        const auto line = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
        QCOMPARE(model.xOf(at),
                 width(std::string_view(text).substr(
                     static_cast<std::size_t>(starts[static_cast<std::size_t>(line)]),
                     static_cast<std::size_t>(at - starts[static_cast<std::size_t>(line)]))));
    };
    check();
    for (int edit = 0; edit < 150 && !QTest::currentTestFailed(); ++edit) {
        std::int64_t at = below(static_cast<std::int64_t>(text.size()) + 1);
        if (at > 0 && text[static_cast<std::size_t>(at - 1)] == '\r')
            ++at;
        if (below(2) == 0) {
            std::string piece;
            // The length is drawn once, as the loop starts, and counted down; drawn in the
            // condition it would change with each pass.
            for (std::int64_t i = below(below(5) == 0 ? 2 * Chunk : 10); i > 0; --i)
                piece.push_back("x\t\n\xe8"[below(4)]);
            model.insert(at, piece);
            text.insert(static_cast<std::size_t>(at), normaliseLineEnds(piece));
        } else {
            std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(text.size()),
                                                      at + below(below(5) == 0 ? 2 * Chunk : 10));
            if (end > 0 && end < static_cast<std::int64_t>(text.size()) &&
                text[static_cast<std::size_t>(end - 1)] == '\r')
                ++end;
            model.remove(at, end - at);
            text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at));
        }
        if (edit % 10 == 0)
            check();
    }
    check();
    // Undone, the widths are those of the text loaded.
    while (model.undo()) {
    }
    // A model that never saw an edit gives the value to compare with: nothing left over from the
    // edits may still count as the widest line.
    TextModel fresh;
    fresh.load(model.text());
    fresh.setAdvances(advances);
    QCOMPARE(model.widestLine(), fresh.widestLine());
}

void TstTextModel::undoSteps_data() {
    // Each edit: "t AT BYTES" typed, "r AT COUNT BYTES" typed over a selection, "b AT" a
    // Backspace before AT, "d AT" a Delete at AT, "o AT BYTES" any other insert (Enter,
    // paste), "c" the step closed, "u" undo, "y" redo. The rows follow the memo's own
    // merging, as tst_memo_behaviour records it through real keys.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<int>("steps");
    QTest::newRow("typing in a row is one step") << QStringList{"t 0 a", "t 1 b", "t 2 c"} << 1;
    QTest::newRow("spaces and punctuation too") << QStringList{"t 0 a", "t 1  ", "t 2 ."} << 1;
    // The second letter ended at 2, so typing at 0 doesn't go on from it.
    QTest::newRow("typing elsewhere starts a step") << QStringList{"t 0 a", "t 1 b", "t 0 c"} << 2;
    QTest::newRow("a closed step is not added to") << QStringList{"t 0 a", "c", "t 1 b"} << 2;
    QTest::newRow("backspaces in a row are one step") << QStringList{"b 5", "b 4", "b 3"} << 1;
    QTest::newRow("deletes in a row are one step") << QStringList{"d 2", "d 2", "d 2"} << 1;
    // Backspace before 3 takes the byte at 2, Delete at 2 the one that moved there, and Backspace
    // before 2 the one at 1. The three removals touch and merge.
    QTest::newRow("backspace and delete that touch") << QStringList{"b 3", "d 2", "b 2"} << 1;
    // The bytes taken are at 5, 4 and then 2; going on in a row would have meant 3.
    QTest::newRow("a backspace elsewhere starts a step") << QStringList{"b 6", "b 5", "b 3"} << 2;
    QTest::newRow("backspace after typing is a new step")
        << QStringList{"t 0 a", "t 1 b", "b 2"} << 2;
    QTest::newRow("typing after backspace is a new step") << QStringList{"b 5", "t 4 x"} << 2;
    QTest::newRow("alternating") << QStringList{"b 3", "t 2 x", "b 3", "t 2 y"} << 4;
    QTest::newRow("other edits are steps of their own") << QStringList{"o 0 a", "o 1 b"} << 2;
    // The LF is stored as two bytes, so the place after it is 1 + 2 = 3.
    QTest::newRow("typing after Enter is a new step")
        << QStringList{"t 0 a", "o 1 \n", "t 3 b"} << 3;
    QTest::newRow("typing over a selection, then on") << QStringList{"r 0 10 x", "t 1 y"} << 1;
    // The undo takes back "ab" and leaves no step; the new typing makes the one that is counted.
    QTest::newRow("typing after an undo is a new step")
        << QStringList{"t 0 a", "t 1 b", "u", "t 0 c"} << 1;
    QTest::newRow("typing after a redo goes on")
        << QStringList{"t 0 a", "t 1 b", "u", "y", "t 2 c"} << 1;
}

void TstTextModel::undoSteps() {
    QFETCH(QStringList, edits);
    QFETCH(int, steps);
    TextModel model;
    const std::string start = "0123456789";
    model.load(start);
    for (const QString& edit : edits) {
        const QChar kind = edit[0];
        const QStringList parts = edit.mid(2).split(u' ');
        const qint64 at = parts.value(0).toLongLong();
        // Takes all from the given field to the end, spaces included, so the row that types a
        // space after "t 1 " gets its space back, which the split above would have turned into
        // empty parts.
        const auto rest = [&edit](int from) { return edit.section(u' ', from).toStdString(); };
        if (kind == u'c')
            model.closeUndoStep();
        else if (kind == u'u')
            model.undo();
        else if (kind == u'y')
            model.redo();
        else if (kind == u't')
            model.insert(at, rest(2), EditKind::Typing);
        else if (kind == u'r')
            model.replace(at, parts[1].toLongLong(), rest(3), EditKind::Typing);
        else if (kind == u'o')
            model.insert(at, rest(2));
        else
            model.remove(kind == u'b' ? at - 1 : at, 1, EditKind::Deleting);
    }
    QCOMPARE(model.undoSteps(), steps);
    const std::string after = model.text();
    // The steps undone are counted apart, so that undoSteps is held against what undo really does.
    int undone = 0;
    while (model.undo())
        ++undone;
    QCOMPARE(undone, steps);
    QCOMPARE(model.text(), start);
    while (model.redo()) {
    }
    QCOMPARE(model.text(), after);
}

void TstTextModel::undoAndRedoRestoreEveryState() {
    std::mt19937 random(7);
    TextModel model;
    model.load(repeated("abc\r\n", 3 * Chunk));
    // The loaded text comes first, so 60 edits make 61 states and state i is the text after i
    // edits.
    std::vector<std::string> states{model.text()};
    for (int edit = 0; edit < 60; ++edit) {
        const std::int64_t line =
            std::uniform_int_distribution<std::int64_t>(0, model.lineCount() - 1)(random);
        // Edits of the plain kind aren't merged, so states and steps can be walked side by side.
        // The insert brings a new line at odd edits and a whole chunk of bytes at even ones.
        if (edit % 3 == 0)
            model.remove(model.lineStart(line), model.lineLength(line));
        else
            model.insert(model.lineStart(line), edit % 2 ? "x\ny" : std::string(Chunk, 'k'));
        states.push_back(model.text());
    }
    // The last state is the current text, so the walk back starts one before it.
    for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
        QVERIFY(model.undo());
        QVERIFY(model.text() == *state);
    }
    QVERIFY(!model.undo());
    compareWithText(model, states.front());
    for (std::size_t i = 1; i < states.size(); ++i) {
        QVERIFY(model.redo());
        QVERIFY(model.text() == states[i]);
    }
    QVERIFY(!model.redo());
    compareWithText(model, states.back());
}

void TstTextModel::changeFiresOncePerEdit() {
    TextModel model;
    model.load("abc\r\ndef");
    std::vector<TextChange> changes;
    // The removed bytes, kept while they last.
    std::vector<std::string> removed;
    model.addChangeListener([&](const TextChange& change) {
        changes.push_back(change);
        removed.emplace_back(change.removedBytes);
    });
    const auto last = [&changes] { return changes.back(); };
    model.insert(1, "xy", EditKind::Typing);
    QCOMPARE(changes.size(), std::size_t{1});
    QCOMPARE(last().position, 1);
    QCOMPARE(last().inserted, 2);
    // This makes "axyzbc\r\ndef" and merges with the typing before it; the removal at 5 then takes
    // "c\r\n".
    model.insert(3, "z", EditKind::Typing);
    model.remove(5, 3);
    QCOMPARE(changes.size(), std::size_t{3});
    QCOMPARE(last().removed, 3);
    QCOMPARE(removed.back(), std::string("c\r\n"));
    // Undo of a merged step is one change over its whole span.
    model.undo();
    // The first undo put "c\r\n" back; this one takes out both typed pieces, so one change reports
    // 3 bytes removed at 1.
    model.undo();
    QCOMPARE(changes.size(), std::size_t{5});
    QCOMPARE(last().position, 1);
    QCOMPARE(last().removed, 3);
    QCOMPARE(last().inserted, 0);
    QCOMPARE(removed.back(), std::string("xyz"));
    model.redo();
    QCOMPARE(changes.size(), std::size_t{6});
    QCOMPARE(last().inserted, 3);
    QCOMPARE(removed.back(), std::string());
    // Nothing to do fires nothing.
    model.insert(0, "");
    model.remove(0, 0);
    // Empty edits don't clear what can be redone: this redo repeats the removal and is change 7,
    // and the next finds nothing left.
    model.redo();
    model.redo();
    QCOMPARE(changes.size(), std::size_t{7});
    QVERIFY(!last().wholeText);
    QCOMPARE(removed.back(), std::string("c\r\n"));
    model.load("other");
    QCOMPARE(changes.size(), std::size_t{8});
    QVERIFY(last().wholeText);
    QCOMPARE(removed.back(), std::string());
}

void TstTextModel::joinedEditsUndoAsOne() {
    TextModel model;
    model.load("one two three");
    model.insert(0, "x", EditKind::Typing);
    // "two" moved to the end: taken away, and put there in the same step.
    model.remove(5, 3);
    // Has to stand between the removal and the insert, as it holds for the next edit and not for
    // the typing further down.
    model.joinNextEdit();
    model.insert(11, "two");
    QCOMPARE(model.text(), std::string("xone  threetwo"));
    QCOMPARE(model.undoSteps(), 2);
    std::vector<std::string> removed;
    model.addChangeListener(
        [&removed](const TextChange& change) { removed.emplace_back(change.removedBytes); });
    // One change has to cover both places, so it runs from 5 to the end: it takes out " threetwo"
    // and puts back "two three", 9 bytes each.
    QVERIFY(model.undo());
    QCOMPARE(model.text(), std::string("xone two three"));
    QCOMPARE(removed.size(), std::size_t{1});
    QCOMPARE(removed.back(), std::string(" threetwo"));
    QVERIFY(model.redo());
    QCOMPARE(model.text(), std::string("xone  threetwo"));
    // The step is closed: typing after it starts one of its own.
    model.insert(14, "!", EditKind::Typing);
    // The "two" put in at 11 ends at 14, so this typing touches it and still isn't merged.
    QCOMPARE(model.undoSteps(), 3);
}

void TstTextModel::rewriteReplacesTheWholeText_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("pieceSize");
    const QByteArray lines = QByteArray(repeated("ab\tc\r\n", 3000).c_str());
    QTest::newRow("longer") << QByteArray("ab\r\ncd") << QByteArray("ab\r\nxyz\r\ncd")
                            << QByteArray("ab\r\nxyz\r\ncd") << 4;
    QTest::newRow("shorter") << QByteArray("one\r\ntwo\r\nthree") << QByteArray("o")
                             << QByteArray("o") << 1;
    QTest::newRow("equal in size")
        << QByteArray("abc\r\ndef") << QByteArray("abd\r\ndef") << QByteArray("abd\r\ndef") << 100;
    QTest::newRow("to nothing") << QByteArray("abc") << QByteArray() << QByteArray() << 1;
    QTest::newRow("from nothing") << QByteArray() << QByteArray("\0x\t", 3)
                                  << QByteArray("\0x\t", 3) << 1;
    // A lone CR at the end of one piece and a LF at the start of the next are one line end.
    QTest::newRow("line ends normalised across pieces")
        << QByteArray("a") << QByteArray("1\r\n2\r3\n4\r\r\n\n\r")
        << QByteArray("1\r\n2\r\n3\r\n4\r\n\r\n\r\n\r\n") << 2;
    // The 3,000 lines grow from 6 bytes to 7, 21,000 in all, and a piece of 4,194,304 takes them
    // in one write.
    QTest::newRow("many chunks, one piece") << lines << QByteArray(lines).replace("\t", "--")
                                            << QByteArray(lines).replace("\t", "--") << (1 << 22);
    // Without line ends 12,000 bytes are left in one line, written as 4097, 4097 and 3806.
    QTest::newRow("many chunks to one line, odd pieces")
        << lines << QByteArray(lines).replace("\r\n", "") << QByteArray(lines).replace("\r\n", "")
        << 4097;
}

void TstTextModel::rewriteReplacesTheWholeText() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    QFETCH(int, pieceSize);
    const std::string before = start.toStdString();
    const std::string after = expected.toStdString();
    TextModel model;
    model.setAdvances(threes());
    model.load(before);
    // Two ordinary steps come before, so the rewrite must show as step 3 and not clear the history
    // as a load does.
    model.insert(0, "-");
    model.remove(0, 1);
    std::vector<TextChange> changes;
    int beforeChanges = 0;
    model.addChangeListener([&](const TextChange& change) { changes.push_back(change); });
    // The text is still as it was when those who lent it out hear of the change.
    model.addBeforeChangeListener([&] {
        // The count of changes so far tells which text must still stand: 0 before the rewrite and
        // 2 before the redo mean the old one, 1 before the undo the new one.
        ++beforeChanges;
        QCOMPARE(model.text(), changes.size() % 2 == 0 ? before : after);
    });
    // Shared by rewrite, undo and redo, which must look alike to a listener: one change of the
    // whole text, announced once beforehand.
    const auto check = [&](const std::string& text, std::int64_t removed) {
        compareWithText(model, text);
        compareLineWidths(model, text, widthUnderThrees);
        QVERIFY(changes.back().wholeText);
        QCOMPARE(changes.back().position, 0);
        QCOMPARE(changes.back().removed, removed);
        QCOMPARE(changes.back().inserted, static_cast<std::int64_t>(text.size()));
        QCOMPARE(static_cast<int>(changes.size()), beforeChanges);
    };
    QVERIFY(model.rewrite(writeInPieces(written.toStdString(), static_cast<std::size_t>(pieceSize)),
                          static_cast<std::int64_t>(written.size())));
    QCOMPARE(changes.size(), std::size_t{1});
    check(after, static_cast<std::int64_t>(before.size()));
    QCOMPARE(model.undoSteps(), 3);
    QVERIFY(!model.canRedo());
    QVERIFY(model.undo());
    QCOMPARE(changes.size(), std::size_t{2});
    check(before, static_cast<std::int64_t>(after.size()));
    QVERIFY(model.canRedo());
    QVERIFY(model.redo());
    QCOMPARE(changes.size(), std::size_t{3});
    check(after, static_cast<std::int64_t>(before.size()));
}

void TstTextModel::rewriteToTheSameTextChangesNothing() {
    TextModel model;
    model.load("a\r\nb");
    // "c" and "d" are separate steps, and undoing "d" leaves "a\r\nbc" with one step to redo. That
    // step shows whether the rewrite touched the history.
    model.insert(4, "c");
    model.insert(5, "d");
    model.undo();
    const ModelState state = stateOf(model);
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    // Both listeners add to one count, so even an announcement with no change after it would show.
    model.addBeforeChangeListener([&changes] { ++changes; });
    // Equal once its line end is made whole.
    QVERIFY(!model.rewrite(writeInPieces("a\nbc", 1)));
    QCOMPARE(changes, 0);
    QVERIFY(stateOf(model) == state);
    QVERIFY(model.redo());
    QCOMPARE(model.text(), std::string("a\r\nbcd"));
}

void TstTextModel::rewriteThatFailsKeepsEverything_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("called off") << "called off";
    QTest::newRow("the writer throws") << "throws";
    QTest::newRow("memory runs out") << "bad_alloc";
    QTest::newRow("beyond the capacity") << "capacity";
}

void TstTextModel::rewriteThatFailsKeepsEverything() {
    QFETCH(QString, failure);
    TextModel model;
    model.setAdvances(threes());
    const std::string text = repeated("line\tof text\r\n", 1000) + "end";
    model.load(text);
    // After these three calls the model has the text with "x" in front, one step to undo and "y"
    // to redo, so a loss on either side shows.
    model.insert(0, "x");
    model.insert(1, "y");
    model.undo();
    // The text is 14,003 bytes, so the capacity is 14,103. The writer's first 8,000 bytes become
    // 10,000 and fit; the second lot would make 20,000 and does not.
    model.setCapacity(static_cast<std::int64_t>(text.size()) + 100);
    const ModelState state = stateOf(model);
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    model.addBeforeChangeListener([&changes] { ++changes; });
    const auto write = [&](ByteSink& sink) {
        // Half a text of new bytes first: only the new buffer holds them.
        sink.write(repeated("new\n", 2000));
        if (failure == u"called off")
            return false;
        if (failure == u"throws")
            throw std::runtime_error("the writer failed");
        if (failure == u"bad_alloc")
            throw std::bad_alloc();
        // Only the capacity row gets here; the other three have left by now.
        sink.write(repeated("new\n", 2000));
        return true;
    };
    try {
        QVERIFY(!model.rewrite(write));
        QCOMPARE(failure, QString("called off"));
    } catch (const std::runtime_error& error) {
        // The refusal for capacity is expected here along with the writer's own error, and the
        // message tells them apart.
        QCOMPARE(std::string(error.what()),
                 std::string(failure == u"capacity" ? "Text exceeds memo capacity"
                                                    : "the writer failed"));
    } catch (const std::bad_alloc&) {
        QCOMPARE(failure, QString("bad_alloc"));
    }
    QCOMPARE(changes, 0);
    QVERIFY(stateOf(model) == state);
    compareWithText(model, state.text);
    compareLineWidths(model, state.text, widthUnderThrees);
    QVERIFY(model.redo());
    QCOMPARE(model.bytes(0, 3), std::string("xyl"));
}

void TstTextModel::rewriteAmongOrdinarySteps() {
    TextModel model;
    model.load("one\r\ntwo");
    std::vector<std::string> states{model.text()};
    // Records the text after each edit, so states[i] is the text after i edits and states[0] the
    // loaded one.
    const auto edit = [&](const auto& change) {
        change();
        states.push_back(model.text());
    };
    edit([&] { model.insert(3, " 1", EditKind::Typing); });
    edit([&] { model.insert(5, "2", EditKind::Typing); });
    edit([&] { model.remove(0, 1); });
    // A join asked for before it does not join the step before.
    model.joinNextEdit();
    // Counts on its own as step 3, after the typing as 1 and the removal as 2.
    edit([&] { model.rewrite(writeInPieces("every\nline\rnew", 3)); });
    edit([&] { model.insert(0, "A", EditKind::Typing); });
    edit([&] { model.insert(1, "B", EditKind::Typing); });
    edit([&] { model.replace(0, 2, "\n"); });
    // The typing merged into two steps.
    QCOMPARE(model.undoSteps(), 5);
    // The font changes while the text before the rewrite is kept aside.
    model.setAdvances(threes());
    // The advances were set on the far side of the rewrite, so the texts that undo brings back
    // from before it must come with widths under the new table.
    const int steps = model.undoSteps();
    for (int back = steps; back > 0; --back) {
        QVERIFY(model.undo());
        QCOMPARE(model.undoSteps(), back - 1);
        compareLineWidths(model, model.text(), widthUnderThrees);
    }
    compareWithText(model, states.front());
    std::vector<std::string> redone{model.text()};
    while (model.redo()) {
        redone.push_back(model.text());
        compareLineWidths(model, model.text(), widthUnderThrees);
    }
    QCOMPARE(redone.size(), std::size_t{6});
    // Every state met again, a typing step as one.
    QCOMPARE(redone[1], states[2]);
    // states[1] and states[5] lie inside merged typing, so undo and redo pass over them; from
    // there on the two lists are out of step, and redone[4] is states[6].
    QCOMPARE(redone[2], states[3]);
    QCOMPARE(redone[3], states[4]);
    QCOMPARE(redone[4], states[6]);
    compareWithText(model, states.back());
    // Back to before the rewrite, and an edit there: the rewrite cannot be redone.
    while (model.undoSteps() > 2)
        model.undo();
    // The two steps left are the typing and the removal, so the text is the one the rewrite
    // replaced.
    compareWithText(model, states[3]);
    model.insert(0, "new");
    QVERIFY(!model.canRedo());
    QCOMPARE(model.undoSteps(), 3);
    model.undo();
    compareWithText(model, states[3]);
    // A rewrite again, and an ordinary edit after its undo goes on from the old text.
    QVERIFY(model.rewrite(writeInPieces("x", 1)));
    // The undo leaves the rewrite still to redo, and the insert after it must work on the text
    // brought back, not on the "x".
    QVERIFY(model.undo());
    model.insert(0, "y");
    compareWithText(model, "y" + states[3]);
}

QTEST_MAIN(TstTextModel)
#include "tst_text_model.moc"
