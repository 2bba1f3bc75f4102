// The line index on its own, over a gap buffer: loads in pieces of every size and edits
// that grow, split, merge and empty blocks, each checked against the line ends found the
// plain way.
#include "tests/line_rooms.h"

#include <QTest>

#include <algorithm>

using namespace velorn;
using testing_support::lineFeeds;
using testing_support::LineRooms;
using testing_support::RoomEdit;

namespace {

constexpr std::int64_t Chunk = LineIndex::Chunk;

// The lengths cycle from `length` to `length` + 4: lines(10, 3) has lines of 3 to 7 bytes twice
// over, 70 bytes with their ends. The text ends in a line end, so its last line is empty.
std::string lines(int count, std::int64_t length) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(static_cast<std::size_t>(length + i % 5), 'a') + "\r\n";
    return text;
}

// Works out each answer from the plain string and asks the index for the same, then checks how the
// blocks are laid out.
void compare(const LineRooms& rooms, const std::string& text) {
    const LineIndex& index = rooms.lines;
    const std::vector<std::int64_t> feeds = lineFeeds(text);
    QCOMPARE(index.lineEnds(), static_cast<std::int64_t>(feeds.size()));
    // Stays -1 when no line is ended, which is what the index must then answer.
    std::int64_t longest = -1;
    std::int64_t start = 0;
    for (std::size_t n = 0; n < feeds.size(); ++n) {
        QCOMPARE(index.nthLineEnd(static_cast<std::int64_t>(n) + 1), feeds[n]);
        // The byte before the line feed is taken off as the carriage return. In "a\r\nbb\r\n" the
        // feeds at 2 and 6 give lengths 1 and 2. Text after the last line end is not counted.
        longest = std::max(longest, feeds[n] - 1 - start);
        start = feeds[n] + 1;
    }
    QCOMPARE(index.longestEndedLine(), longest);
    const auto size = static_cast<std::int64_t>(text.size());
    // Texts shorter than 400 bytes are tried at each offset, the end included; longer ones at
    // about 200 places. The lower bound of 1 keeps the step from being 0.
    for (std::int64_t at = 0; at <= size; at += std::max<std::int64_t>(1, size / 200)) {
        const auto before =
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        QCOMPARE(index.lineEndsBefore(at), static_cast<std::int64_t>(before));
        // The search starts one byte back, so a line feed at `at` itself does not count: in
        // "a\r\nb" offset 2 belongs to the line at 0, offset 3 starts its own. At 0 the
        // subtraction would wrap round and search the whole text.
        const std::size_t lf = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        QCOMPARE(index.startOfLine(at),
                 lf == std::string::npos ? std::int64_t{0} : static_cast<std::int64_t>(lf) + 1);
    }
    // The blocks cover the text in order, none past two chunks, none empty but a lone one.
    std::int64_t covered = 0;
    for (std::int64_t block = 0; block < index.blocks(); ++block) {
        QCOMPARE(index.blockStart(block), covered);
        QVERIFY(index.blockLength(block) <= 2 * Chunk);
        QVERIFY(index.blockLength(block) > 0 || index.blocks() == 1);
        // The lone block of an empty text holds no offset to ask for, so it is skipped.
        if (covered < size)
            QCOMPARE(index.blockAt(covered), std::make_pair(block, covered));
        covered += index.blockLength(block);
    }
    // Shows that the blocks reach the end of the text and not past it.
    QCOMPARE(covered, size);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<RoomEdit>)

class TstLineIndex : public QObject {
    Q_OBJECT

private slots:
    void loadInPieces_data();
    void loadInPieces();
    void editsKeepTheIndex_data();
    void editsKeepTheIndex();
};

void TstLineIndex::loadInPieces_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("piece");
    QTest::newRow("empty") << std::string() << qint64{1};
    QTest::newRow("no line end") << std::string(3 * Chunk + 5, 'x') << qint64{1000};
    // The line feed is the last byte of the first chunk, and the next piece starts with "y".
    QTest::newRow("a line end on a chunk's edge")
        << std::string(Chunk - 2, 'x') + "\r\n" + std::string(10, 'y') << qint64{Chunk};
    // The carriage return ends the first piece and its line feed opens the second, so the pair
    // must be recognised across two calls.
    QTest::newRow("a line end split between pieces") << std::string(Chunk - 1, 'x') + "\r\nyz\r\n"
                                                     << qint64{Chunk};
    QTest::newRow("many short lines, byte by byte") << lines(300, 3) << qint64{1};
    QTest::newRow("a line longer than a chunk") << "ab\r\n" + std::string(3 * Chunk, 'z') + "\r\n"
                                                << qint64{777};
    QTest::newRow("empty lines only") << lines(2000, 0) << qint64{4096};
}

void TstLineIndex::loadInPieces() {
    QFETCH(std::string, text);
    QFETCH(qint64, piece);
    LineRooms rooms;
    rooms.load(text, static_cast<std::size_t>(piece));
    compare(rooms, text);
}

void TstLineIndex::editsKeepTheIndex_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::vector<RoomEdit>>("edits");
    const std::string many = lines(3000, 6);
    QTest::newRow("typing into an empty text")
        << std::string() << std::vector<RoomEdit>{{0, 0, "a"}, {1, 0, "\r\n"}, {3, 0, "b"}};
    // The text is 70 bytes; the insert takes it past the two chunks that compare() allows a block.
    QTest::newRow("a block grows past two chunks and is cut")
        << lines(10, 3) << std::vector<RoomEdit>{{5, 0, std::string(3 * Chunk, 'k')}};
    QTest::newRow("an edit over many blocks")
        << many << std::vector<RoomEdit>{{100, 5 * Chunk, "x\r\ny"}};
    QTest::newRow("the whole text removed, then typed again")
        << many
        << std::vector<RoomEdit>{{0, static_cast<std::int64_t>(many.size()), ""}, {0, 0, "q\r\n"}};
    // The first line is 2 * Chunk long and the second one byte longer. Removing the end between
    // them makes a line of 4 * Chunk + 1, the new longest.
    QTest::newRow("a line end removed joins two lines")
        << lines(4, 2 * Chunk) << std::vector<RoomEdit>{{2 * Chunk, 2, ""}};
    // The longest line drops from Chunk + 9 to 9, so the old maximum must not linger. The line end
    // then put at 3 adds an empty line before it and leaves 9 the longest.
    QTest::newRow("the longest line shrinks")
        << "a\r\n" + std::string(Chunk + 9, 'w') + "\r\nb"
        << std::vector<RoomEdit>{{3, Chunk, ""}, {3, 0, "\r\n"}};
    // Offset 7 in the last edit is just past "start\r\n", so the tabs lengthen the line that was
    // first before.
    QTest::newRow("edits that jump from end to start")
        << many
        << std::vector<RoomEdit>{{static_cast<std::int64_t>(many.size()), 0, "end\r\n"},
                                 {0, 0, "start\r\n"},
                                 {static_cast<std::int64_t>(many.size() / 2), 3, ""},
                                 {7, 0, std::string(Chunk, '\t')}};
    QTest::newRow("a block emptied among others")
        << many << std::vector<RoomEdit>{{Chunk, Chunk, ""}, {Chunk, Chunk, ""}};
}

// The index is loaded once and then carried from edit to edit, never rebuilt by the test.
// Comparing after each edit shows the first one that breaks it.
void TstLineIndex::editsKeepTheIndex() {
    QFETCH(std::string, text);
    QFETCH(std::vector<RoomEdit>, edits);
    LineRooms rooms;
    rooms.load(text, 4096);
    for (const RoomEdit& edit : edits) {
        rooms.replace(edit.at, edit.removed, edit.inserted);
        text.replace(static_cast<std::size_t>(edit.at), static_cast<std::size_t>(edit.removed),
                     edit.inserted);
        compare(rooms, text);
    }
}

QTEST_MAIN(TstLineIndex)
#include "tst_line_index.moc"
