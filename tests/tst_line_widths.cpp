// The line widths on their own, over a line index: tab stops inside and across blocks,
// lines that span many blocks, edits, and two sets of advances over one text that each
// keep their own widths.
#include "tests/line_rooms.h"

#include <QTest>

#include <algorithm>

using namespace velorn;
using testing_support::LineRooms;
using testing_support::RoomEdit;

namespace {

// Checks incrementally kept line widths against a slow model that walks each line byte by byte. A
// fixture holds the text and its widths, a plain string receives the same edits, and compare()
// measures both after the load and after each edit. The data rows pair each set of advances with
// texts and edits whose sizes are given in Chunk, so that they reach across blocks. A fixture and
// its string must be edited alike before compare() runs.
constexpr std::int64_t Chunk = LineIndex::Chunk;

// Advances by kind: "unit" (all 1, no tab stops), "varied" (each byte its own advance,
// tabs at stops of 8 spaces) or "wide tabs" (stops further than a line's bytes).
ByteAdvances advancesFor(const QString& kind) {
    ByteAdvances advances;
    // For "varied", 'a' (97) gets 64 * (1 + 6) + 1 = 449. Neighbouring bytes differ, so a byte
    // counted as another one shows up in the sums.
    for (int byte = 0; byte < 256; ++byte)
        advances.advance[static_cast<std::size_t>(byte)] =
            kind == u"unit" ? 1 : 64 * (1 + byte % 7) + byte % 3;
    advances.tabStop = kind == u"unit" ? 0 : kind == u"varied" ? 8 * 64 * 4 : 64 * 5 * Chunk;
    return advances;
}

// The pen after `bytes` of one line, the plain way.
std::int64_t widthOf(std::string_view bytes, const ByteAdvances& advances) {
    std::int64_t x = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A tab moves to the next stop strictly beyond the pen: with stops of 2048, 449 goes to
        // 2048, and 2048 goes to 4096. With no stops a tab falls through to its plain advance,
        // which also keeps the division away from zero.
        if (byte == '\t' && advances.tabStop > 0)
            x = (x / advances.tabStop + 1) * advances.tabStop;
        else if (byte != '\r' && byte != '\n')
            x += advances.advance[byte];
    }
    return x;
}

void compare(const LineWidths& widths, const std::string& text) {
    const ByteAdvances& advances = widths.advances();
    // Stays -1 when the text has no ended line, as after everything is removed.
    std::int64_t widest = -1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        // Leaves out the CR as well as the LF, so the texts and edits must keep every LF behind a
        // CR.
        const std::size_t end = lf == std::string::npos ? text.size() : lf - 1;
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const auto from = static_cast<std::int64_t>(start);
        QCOMPARE(widths.widthBetween(from, from + static_cast<std::int64_t>(line.size())),
                 widthOf(line, advances));
        // At most five prefixes a line, starting with the empty one: 20 bytes are cut at 0, 5, 10
        // and 15.
        for (std::size_t cut = 0; cut < line.size(); cut += 1 + line.size() / 5)
            QCOMPARE(widths.widthBetween(from, from + static_cast<std::int64_t>(cut)),
                     widthOf(line.substr(0, cut), advances));
        // The last line has no LF; its width is checked above, but it must not count towards the
        // widest ended line.
        if (lf == std::string::npos)
            break;
        widest = std::max(widest, widthOf(line, advances));
        start = lf + 1;
    }
    QCOMPARE(widths.widestEndedLine(), widest);
}

std::string tabbed(int count, std::int64_t length) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line(static_cast<std::size_t>(length + i % 9), static_cast<char>('a' + i % 26));
        for (std::size_t at = static_cast<std::size_t>(i % 4); at < line.size(); at += 11)
            line[at] = '\t';
        text += line + "\r\n";
    }
    return text;
}

} // namespace

// Lets the edits travel as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<RoomEdit>)

class TstLineWidths : public QObject {
    Q_OBJECT

private slots:
    void widthsFollowEdits_data();
    void widthsFollowEdits();
    void twoSetsOfAdvancesKeepTheirOwnWidths();
};

void TstLineWidths::widthsFollowEdits_data() {
    QTest::addColumn<QString>("advances");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::vector<RoomEdit>>("edits");
    const std::string many = tabbed(1500, 20);
    const std::string longLine = "\t\tx\r\n" + tabbed(1, 6 * Chunk) + "end";
    const auto size = [](const std::string& text) {
        return static_cast<std::int64_t>(text.size());
    };
    const QStringList kinds{QStringLiteral("unit"), QStringLiteral("varied"),
                            QStringLiteral("wide tabs")};
    for (const QString& kind : kinds) {
        const QByteArray name = kind.toUtf8();
        QTest::addRow("%s: tabs in short lines", name.constData())
            << kind << many
            << std::vector<RoomEdit>{{3, 0, "\t"}, {size(many) / 2, 40, "\t\t\r\n\t"}};
        QTest::addRow("%s: a line over many blocks", name.constData())
            << kind << longLine
            << std::vector<RoomEdit>{{9, 0, "\tq"}, {3 * Chunk, 0, std::string(Chunk, '\t')}};
        QTest::addRow("%s: blocks split and merged", name.constData())
            << kind << many
            << std::vector<RoomEdit>{{100, 0, tabbed(400, 30)}, {50, 4 * Chunk, "\t"}};
        // The first edit takes out the long line with its CR LF, leaving "ab\r\n\tc", so the
        // maximum has to fall back to a shorter line. With unit advances it becomes 2, then 5
        // after the three tabs.
        QTest::addRow("%s: the widest line goes", name.constData())
            << kind << "ab\r\n" + std::string(Chunk, 'W') + "\r\n\tc"
            << std::vector<RoomEdit>{{4, Chunk + 2, ""}, {0, 0, "\t\t\t"}};
        QTest::addRow("%s: everything removed", name.constData())
            << kind << many << std::vector<RoomEdit>{{0, size(many), ""}, {0, 0, "\t\r\n"}};
    }
}

void TstLineWidths::widthsFollowEdits() {
    QFETCH(QString, advances);
    QFETCH(std::string, text);
    QFETCH(std::vector<RoomEdit>, edits);
    // Counted once after the load, and counted during one.
    LineRooms after;
    after.load(text, 1000);
    const LineWidths& counted = after.addWidths(advancesFor(advances));
    LineRooms during;
    const LineWidths& loaded = during.addWidths(advancesFor(advances));
    during.load(text, 1000);
    compare(counted, text);
    compare(loaded, text);
    // Edits apply in turn, so each offset refers to the text the edit before it left.
    for (const RoomEdit& edit : edits) {
        after.replace(edit.at, edit.removed, edit.inserted);
        during.replace(edit.at, edit.removed, edit.inserted);
        text.replace(static_cast<std::size_t>(edit.at), static_cast<std::size_t>(edit.removed),
                     edit.inserted);
        compare(counted, text);
        compare(loaded, text);
    }
}

void TstLineWidths::twoSetsOfAdvancesKeepTheirOwnWidths() {
    LineRooms rooms;
    std::string text = tabbed(50, 40);
    rooms.load(text, 512);
    ByteAdvances advances = advancesFor(QStringLiteral("varied"));
    const LineWidths& first = rooms.addWidths(advances);
    // The advances given are copied: changing them after changes nothing.
    advances.advance.fill(1000);
    const LineWidths& second = rooms.addWidths(advancesFor(QStringLiteral("unit")));
    rooms.replace(10, 0, "\t\t");
    text.insert(10, "\t\t");
    compare(first, text);
    compare(second, text);
    // Every varied advance is at least 64 and every unit one is 1, so equal maxima would mean the
    // two sets share widths.
    QVERIFY(first.widestEndedLine() != second.widestEndedLine());
    QCOMPARE(first.advances().advance, advancesFor(QStringLiteral("varied")).advance);
}

// The test class is declared in this source file, so the moc output must be included after it for
// the slots to be found and linked.
QTEST_MAIN(TstLineWidths)
#include "tst_line_widths.moc"
