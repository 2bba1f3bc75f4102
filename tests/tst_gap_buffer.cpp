// The gap buffer on its own: edits that move the gap either way and make it grow, the
// spans it hands out around the gap, and the one walk over line ends.
#include "document/gap_buffer.h"

#include <QTest>

#include <string>
#include <vector>

using namespace velorn;

namespace {

// The pieces come in text order, so joining them gives the text without the gap.
std::string textOf(const GapBuffer& buffer) {
    std::string text;
    buffer.forEachPiece([&text](std::string_view piece) { text.append(piece); });
    return text;
}

// "AT REMOVED INSERTED-LENGTH" edits, the inserted bytes cycling through a pattern with
// line ends in it.
struct Edit {
    std::int64_t at;
    std::int64_t removed;
    std::int64_t inserted;
};

// The seed shifts the cycle: pattern(10, 1) is "bcdefg", a line feed where i + seed reaches 7,
// then "ijk".
std::string pattern(std::int64_t length, std::int64_t seed) {
    std::string bytes;
    for (std::int64_t i = 0; i < length; ++i)
        bytes += (i + seed) % 7 == 0 ? '\n' : static_cast<char>('a' + (i + seed) % 26);
    return bytes;
}

} // namespace

// Lets a vector of edits travel through QVariant, which addColumn() and QFETCH need.
Q_DECLARE_METATYPE(std::vector<Edit>)

class TstGapBuffer : public QObject {
    Q_OBJECT

private slots:
    void editsMatchAString_data();
    void editsMatchAString();
    void spansAroundTheGap_data();
    void spansAroundTheGap();
    void equalityLooksAtTheTextOnly();
};

void TstGapBuffer::editsMatchAString_data() {
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<std::vector<Edit>>("edits");
    // The rows are sized from the buffer's own constant, so they follow it when it changes.
    constexpr std::int64_t Gap = GapBuffer::MinimumGap;
    QTest::newRow("appends") << qint64{0} << std::vector<Edit>{{0, 0, 10}, {10, 0, 5}, {15, 0, 1}};
    QTest::newRow("the gap moves back and forth")
        << qint64{0}
        << std::vector<Edit>{{0, 0, 100}, {3, 0, 4}, {90, 2, 0}, {0, 5, 5}, {50, 0, 1}};
    QTest::newRow("an insert past the room grows it")
        << qint64{0} << std::vector<Edit>{{0, 0, 10}, {5, 0, Gap + 3}, {2, 0, 2 * Gap}};
    // Gap - 10 bytes, then 30 more at offset 10, make Gap + 20. Text stands behind the place of
    // the insert, so growing must carry both sides of the gap over.
    QTest::newRow("growth with text after the gap")
        << qint64{0} << std::vector<Edit>{{0, 0, Gap - 10}, {10, 0, 30}, {20, 5, Gap}};
    // Replacing 4 bytes by 8 takes the text from Gap - 4 to Gap bytes. The last edit then removes
    // the final byte.
    QTest::newRow("a replacement that fills the room exactly")
        << qint64{0} << std::vector<Edit>{{0, 0, Gap - 4}, {0, 4, 8}, {Gap - 1, 1, 0}};
    QTest::newRow("everything removed, then again")
        << qint64{3 * Gap} << std::vector<Edit>{{0, 0, 2 * Gap}, {0, 2 * Gap, 0}, {0, 0, 7}};
}

void TstGapBuffer::editsMatchAString() {
    QFETCH(qint64, capacity);
    QFETCH(std::vector<Edit>, edits);
    GapBuffer buffer(capacity);
    std::string text;
    std::int64_t seed = 0;
    for (const Edit& edit : edits) {
        // A new seed for each edit makes neighbouring inserts differ, so bytes that land in the
        // wrong place show up in the comparison.
        const std::string inserted = pattern(edit.inserted, ++seed);
        // An edit at the end that removes nothing goes through append(), the others through
        // replace(). The first edit of each row meets an empty text, so it is an append.
        if (edit.at == static_cast<std::int64_t>(text.size()) && edit.removed == 0)
            buffer.append(inserted);
        else
            buffer.replace(edit.at, edit.removed, inserted);
        text.replace(static_cast<std::size_t>(edit.at), static_cast<std::size_t>(edit.removed),
                     inserted);
        QCOMPARE(buffer.size(), static_cast<std::int64_t>(text.size()));
        QVERIFY(textOf(buffer) == text);
        for (std::int64_t at = 0; at < buffer.size(); at += 97)
            QCOMPARE(buffer.at(at), text[static_cast<std::size_t>(at)]);
        // Copies the last two thirds: of 10 bytes, the 7 from offset 3. For an emptied text both
        // numbers are 0 and nothing is copied.
        const std::int64_t from = buffer.size() / 3;
        std::string copied(static_cast<std::size_t>(buffer.size() - from), '\0');
        buffer.copy(from, buffer.size() - from, copied.data());
        QVERIFY(copied == text.substr(static_cast<std::size_t>(from)));
    }
}

void TstGapBuffer::spansAroundTheGap_data() {
    // The text "0\n23\n\n6789\n" with the gap moved to `gap` by an empty edit there.
    QTest::addColumn<qint64>("gap");
    // The digits stand at their own offsets, which puts the line feeds at 1, 4, 5 and 10 of 11
    // bytes. A stretch takes in `from` and leaves out `to`.
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QList<qint64>>("lineEnds");
    QTest::newRow("all, gap at the start")
        << qint64{0} << qint64{0} << qint64{11} << QList<qint64>{1, 4, 5, 10};
    QTest::newRow("all, gap at the end")
        << qint64{11} << qint64{0} << qint64{11} << QList<qint64>{1, 4, 5, 10};
    QTest::newRow("gap between two line ends")
        << qint64{5} << qint64{0} << qint64{11} << QList<qint64>{1, 4, 5, 10};
    QTest::newRow("gap inside the stretch")
        << qint64{3} << qint64{2} << qint64{6} << QList<qint64>{4, 5};
    QTest::newRow("stretch before the gap")
        << qint64{9} << qint64{1} << qint64{5} << QList<qint64>{1, 4};
    QTest::newRow("stretch after the gap")
        << qint64{2} << qint64{5} << qint64{11} << QList<qint64>{5, 10};
    // There is a line feed at 4, yet a stretch from 4 to 4 holds no byte and must find none.
    QTest::newRow("an empty stretch") << qint64{4} << qint64{4} << qint64{4} << QList<qint64>{};
    // The line feed at 10 equals `to`, so it lies outside the stretch.
    QTest::newRow("a line end just past it")
        << qint64{6} << qint64{6} << qint64{10} << QList<qint64>{};
}

void TstGapBuffer::spansAroundTheGap() {
    QFETCH(qint64, gap);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QList<qint64>, lineEnds);
    const std::string text = "0\n23\n\n6789\n";
    GapBuffer buffer(0);
    buffer.append(text);
    buffer.replace(gap, 0, {});

    std::string spans;
    // Each span must start where the one before it ended, counted in the text and not in the
    // storage. For the stretch 2 to 6 with the gap at 3, spans of 1 and 3 bytes start at 2 and 3.
    std::int64_t next = from;
    buffer.forEachSpan(from, to, [&](const char* begin, const char* end, std::int64_t start) {
        QCOMPARE(start, next);
        spans.append(begin, end);
        next += end - begin;
    });
    QCOMPARE(spans,
             text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));

    QList<qint64> found;
    // Returning true asks for the next line end.
    buffer.forEachLineEnd(from, to, [&found](std::int64_t at) {
        found.append(at);
        return true;
    });
    QCOMPARE(found, lineEnds);
    QCOMPARE(buffer.countLineEnds(from, to), static_cast<std::int64_t>(lineEnds.size()));
    // The walk stops where the visitor says, on either side of the gap.
    for (qsizetype stopAt = 0; stopAt < lineEnds.size(); ++stopAt) {
        QList<qint64> upTo;
        // With stopAt 1 the first call returns true (1 <= 1) and the second false (2 <= 1), so two
        // line ends are expected, the one it stopped at included.
        buffer.forEachLineEnd(from, to, [&](std::int64_t at) {
            upTo.append(at);
            return upTo.size() <= stopAt;
        });
        QCOMPARE(upTo, lineEnds.mid(0, stopAt + 1));
    }
}

// The two buffers differ in capacity and in the place of their gaps. They must be unequal while
// one byte differs, equal once it is mended, and unequal again when one is longer. The "g" goes in
// by replace() at the very end, a case editsMatchAString() hands to append().
void TstGapBuffer::equalityLooksAtTheTextOnly() {
    GapBuffer one(0);
    one.append("abcdef");
    one.replace(2, 0, {});
    GapBuffer other(4 * GapBuffer::MinimumGap);
    other.append("abXdef");
    QVERIFY(!(one == other));
    other.replace(2, 1, "c");
    QVERIFY(one == other);
    other.replace(6, 0, "g");
    QVERIFY(!(one == other));
}

QTEST_MAIN(TstGapBuffer)
#include "tst_gap_buffer.moc"
