// The search over the model's bytes: the folding tables of the 256 bytes, finds forward and
// back under each option (across the gap too), wrapping, the count in slices and after
// edits, and the text with every match replaced.
#include "document/text_model.h"
#include "document/text_search.h"
#include "ui/search_folding.h"
#include "ui/text_motion.h"
#include "ui/windows1250.h"

#include <QList>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

using namespace velorn;
using namespace std::string_literals;

// Checks the search from the bottom up: the folding tables shared through folding(), then
// TextSearch, which finds, counts and writes out a replaced text, then TextFinder, which is tied
// to one model and keeps its count through that model's changes. Expected results come from fixed
// rows, from plain walks with next() and previous(), or from a second finder that counts the
// edited text anew. A finder has no total until countSome() returns true, so countWhole() drives
// it there before totals are compared. Texts are mostly Windows-1250, one byte to a character, so
// offsets can be counted off the literals.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(velorn::SearchOptions)

namespace {

// Built at the first call and kept until the program ends, so the reference handed to each search
// and finder stays valid for as long as they live.
const SearchFolding& folding() {
    static const SearchFolding tables = windows1250SearchFolding();
    return tables;
}

// Encodes a literal so that each of its letters takes one byte; a plain narrow literal with Czech
// letters would hold more bytes and shift the offsets.
std::string cz(QStringView text) {
    return encodeWindows1250(text);
}

// Decodes a single byte, so a table's entry can be compared as a character. The byte goes through
// char, which may be signed, and the view has length 1, so a NUL is decoded like the others.
QChar shown(int byte) {
    const char ch = static_cast<char>(byte);
    return decodeWindows1250(std::string_view(&ch, 1)).at(0);
}

// Takes the first byte only, and at() throws for an empty string, so the argument has to be one
// character that the encoding has.
std::uint8_t byteOf(QStringView character) {
    return static_cast<std::uint8_t>(cz(character).at(0));
}

// The model holds `text` with its gap at `gapAt` (none when negative), so that a match
// over that place is read from both spans.
void load(TextModel& model, const std::string& text, qint64 gapAt = -1) {
    model.load(text);
    if (gapAt >= 0) {
        // The byte is put in and taken out again, which leaves the text alone and the gap at that
        // place. Both steps are edits, so a test that needs an empty undo history has to leave
        // gapAt out, as replaceAllStops() does.
        model.insert(gapAt, "#");
        model.remove(gapAt, 1);
    }
    // Makes sure that moving the gap did not change the text, before a test draws conclusions from
    // offsets in it.
    QCOMPARE(model.text(), text);
}

// The callers pass three bare bools, so a swapped pair would still compile: the order is case,
// marks, words.
SearchOptions options(bool matchCase, bool ignoreMarks, bool wholeWords) {
    SearchOptions chosen;
    chosen.matchCase = matchCase;
    chosen.ignoreMarks = ignoreMarks;
    chosen.wholeWords = wholeWords;
    return chosen;
}

// Every match's start, forward by next() from each start on.
QList<qint64> forwardStarts(const TextSearch& search, const TextModel& model) {
    QList<qint64> starts;
    // Going on one byte past each start, not past the match's end, lets overlapping matches in:
    // "aa" in "aaaa" gives 0, 1 and 2.
    for (auto match = search.next(model, 0); match; match = search.next(model, match->position + 1))
        starts.append(match->position);
    return starts;
}

// The same backward by previous(), each from just before the end of the one found.
QList<qint64> backwardStarts(const TextSearch& search, const TextModel& model) {
    QList<qint64> starts;
    // previous() gives the last match that ends at or before its bound. For "aa" in "aaaa" the
    // bounds are 4, 3, 2 and 1, and the starts 2, 1, 0 and none; prepending them gives the same
    // rising order as forwardStarts().
    for (auto match = search.previous(model, model.size()); match;
         match = search.previous(model, match->position + match->length - 1))
        starts.prepend(match->position);
    return starts;
}

// The plain count: matches one after another, each at or after the last one's end.
std::vector<TextMatch> countedMatches(const TextSearch& search, const TextModel& model) {
    std::vector<TextMatch> matches;
    // Overlaps are left out by going on from the match's end: "aa" in "aaaaa" gives 0 and 2, and
    // the last a is too short for a third.
    for (auto match = search.next(model, 0); match;
         match = search.next(model, match->position + match->length))
        matches.push_back(*match);
    return matches;
}

// Gathers what writeReplaced() hands out, piece after piece. Each piece is copied during the call,
// so its view need not stay valid afterwards.
class StringSink : public ByteSink {
public:
    void write(std::string_view piece) override { text.append(piece); }
    std::string text;
};

// countSome() returns true once the count is whole. The limit on rounds turns a count that makes
// no headway into a failure instead of a hang.
void countWhole(TextFinder& finder, std::int64_t slice) {
    for (int round = 0; !finder.countSome(slice); ++round)
        QVERIFY2(round < 100000, "the count never ends");
}

// A text of `lines` lines with the word "hledat" twice on each.
std::string manyLines(int lines) {
    // A line is 46 bytes of sentence, its number and a line end, with the word at 17 and 39. So
    // 100000 lines make 5288890 bytes and 200000 matches; the offsets in countAfterEdit_data() and
    // the caret in replaceAllInALongText() rest on these figures.
    std::string text;
    for (int line = 0; line < lines; ++line) {
        text += cz(u"Řádek, na kterém hledat slovo, a znovu hledat.");
        text += std::to_string(line);
        text += "\r\n";
    }
    return text;
}

// The running test's row of replacedText_data(): a replacement of all, and what comes of it.
auto fetchReplacement() {
    // QFETCH reads the row that is running, so it works from a helper too. The tuple's order must
    // match the names that replacedText() and replaceAll() bind to it: several members share a
    // type, and a swap would compile.
    QFETCH(std::string, text);
    QFETCH(std::string, needle);
    QFETCH(SearchOptions, chosen);
    QFETCH(std::string, replacement);
    QFETCH(qint64, caret);
    QFETCH(std::string, result);
    QFETCH(qint64, count);
    QFETCH(qint64, newCaret);
    return std::tuple{text, needle, chosen, replacement, caret, result, count, newCaret};
}

} // namespace

// Each test builds its own model, so the slots depend on no order; what they share is the folding
// tables, which are const. The data slots give their partners one run for each row.
class TstTextSearch : public QObject {
    Q_OBJECT

private slots:
    void czechFolding_data();
    void czechFolding();
    void foldingOfEveryByte();
    void find_data();
    void find();
    void findWithinBounds();
    void wrapping();
    void progressStops();
    void count_data();
    void count();
    void countInSlices();
    void countAfterEdit_data();
    void countAfterEdit();
    void countMeetsItselfBeyondAnEdit();
    void countStartsAgain();
    void finderGoneBeforeTheModel();
    void replacedText_data();
    void replacedText();
    void replacedTextStops();
    void replaceAll_data();
    void replaceAll();
    void replaceAllStops();
    void replaceAllInALongText();
};

// The Czech letters and their neighbours in the table, by name.
void TstTextSearch::czechFolding_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("small");
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("kind");
    // The kind is the expected word class: 0 for a blank, 1 for a word's character, 2 for a mark.
    // Letters make up the bulk of the table, so 1 is the default.
    const auto row = [](const char* name, const char16_t* letter, const char16_t* small,
                        const char16_t* base, int kind = 1) {
        QTest::newRow(name) << QString::fromUtf16(letter) << QString::fromUtf16(small)
                            << QString::fromUtf16(base) << kind;
    };
    row("A", u"A", u"a", u"A");
    // The two folds are independent: ignoring case takes Á to á, ignoring marks takes it to A, and
    // it needs both to reach a.
    row("Á", u"Á", u"á", u"A");
    row("á", u"á", u"á", u"a");
    row("Č", u"Č", u"č", u"C");
    row("č", u"č", u"č", u"c");
    row("Ď", u"Ď", u"ď", u"D");
    row("ď", u"ď", u"ď", u"d");
    row("É", u"É", u"é", u"E");
    row("Ě", u"Ě", u"ě", u"E");
    row("ě", u"ě", u"ě", u"e");
    row("Í", u"Í", u"í", u"I");
    row("Ň", u"Ň", u"ň", u"N");
    row("ň", u"ň", u"ň", u"n");
    row("Ó", u"Ó", u"ó", u"O");
    row("Ř", u"Ř", u"ř", u"R");
    row("ř", u"ř", u"ř", u"r");
    row("Š", u"Š", u"š", u"S");
    row("š", u"š", u"š", u"s");
    row("Ť", u"Ť", u"ť", u"T");
    row("ť", u"ť", u"ť", u"t");
    row("Ú", u"Ú", u"ú", u"U");
    row("Ů", u"Ů", u"ů", u"U");
    row("ů", u"ů", u"ů", u"u");
    row("Ý", u"Ý", u"ý", u"Y");
    row("Ž", u"Ž", u"ž", u"Z");
    row("ž", u"ž", u"ž", u"z");
    row("Ľ", u"Ľ", u"ľ", u"L");
    row("ľ", u"ľ", u"ľ", u"l");
    row("Ĺ", u"Ĺ", u"ĺ", u"L");
    row("Ŕ", u"Ŕ", u"ŕ", u"R");
    row("Ä", u"Ä", u"ä", u"A");
    row("Ô", u"Ô", u"ô", u"O");
    row("Ą", u"Ą", u"ą", u"A");
    row("Ę", u"Ę", u"ę", u"E");
    row("Ś", u"Ś", u"ś", u"S");
    row("Ź", u"Ź", u"ź", u"Z");
    row("Ż", u"Ż", u"ż", u"Z");
    row("Ő", u"Ő", u"ő", u"O");
    row("Ş", u"Ş", u"ş", u"S");
    // No letter without marks in the table's one byte: they stay themselves.
    row("Ł has no base", u"Ł", u"ł", u"Ł");
    row("ł has no base", u"ł", u"ł", u"ł");
    row("Đ has no base", u"Đ", u"đ", u"Đ");
    row("ß stays", u"ß", u"ß", u"ß");
    row("µ stays", u"µ", u"µ", u"µ");
    row("digit", u"7", u"7", u"7");
    row("underscore", u"_", u"_", u"_");
    row("space", u" ", u" ", u" ", 0);
    row("no-break space", u"\u00A0", u"\u00A0", u"\u00A0", 0);
    // A modifier letter to Unicode, so a word's character, as for the caret.
    row("caron alone", u"ˇ", u"ˇ", u"ˇ", 1);
    row("comma", u",", u",", u",", 2);
    row("euro", u"€", u"€", u"€", 2);
    row("section", u"§", u"§", u"§", 2);
}

void TstTextSearch::czechFolding() {
    QFETCH(QString, letter);
    QFETCH(QString, small);
    QFETCH(QString, base);
    QFETCH(int, kind);
    // The letter becomes a byte to index the tables, and the entries become characters again, so a
    // failure prints letters and not numbers.
    const std::uint8_t byte = byteOf(letter);
    QCOMPARE(shown(folding().caseFold[byte]), small.at(0));
    QCOMPARE(shown(folding().markFold[byte]), base.at(0));
    QCOMPARE(int{folding().wordClass[byte]}, kind);
}

// Every byte against rules that look from the other side: a case fold goes to the byte
// whose capital is this letter, a mark fold to the first character of the canonical
// decomposed form, the word class to the caret's motion; NUL and the undefined bytes fold
// to themselves.
void TstTextSearch::foldingOfEveryByte() {
    int pairs = 0;
    int bases = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const auto at = static_cast<std::size_t>(byte);
        const QChar character = shown(byte);
        const QByteArray name = QByteArray::number(byte, 16);
        // The small partner: the one byte whose character is lower case and whose capital
        // is this character.
        int partner = byte;
        // Only a capital may fold elsewhere. For A the inner loop finds a, the lower-case byte
        // whose capital is A; a capital with no such byte keeps itself as partner.
        if (character.isUpper()) {
            for (int other = 0; other < 256; ++other)
                if (shown(other).isLower() && shown(other).toUpper() == character)
                    partner = other;
        }
        QVERIFY2(folding().caseFold[at] == partner, name);
        pairs += partner != byte ? 1 : 0;
        // Folding twice must equal folding once, so a byte that is already folded can go through
        // the table again unharmed.
        QVERIFY2(folding().caseFold[folding().caseFold[at]] == folding().caseFold[at], name);

        int base = byte;
        // Decomposing puts the base letter first: Č becomes C and a caron, so C is expected. Ł has
        // no canonical decomposition and gives itself. Characters that are no letters skip this
        // and keep their byte.
        if (character.isLetter()) {
            const QString decomposed = QString(character).normalized(QString::NormalizationForm_D);
            if (auto plain = windows1250Byte(decomposed.at(0).unicode()))
                base = *plain;
        }
        QVERIFY2(folding().markFold[at] == base, name);
        bases += base != byte ? 1 : 0;
        // A fold that changes the byte has to land on a plain ASCII letter, not on another letter
        // with a mark.
        if (base != byte)
            QVERIFY2(shown(base).unicode() < 0x80 && shown(base).isLetter(), name);

        QVERIFY2(folding().wordClass[at] == motion::wordClass(static_cast<char>(byte)), name);
    }
    // Pins these bytes by number, without going through the decoder that the rules in the loop
    // rely on.
    for (const int kept : {0x00, 0x81, 0x83, 0x88, 0x90, 0x98}) {
        const auto at = static_cast<std::size_t>(kept);
        QCOMPARE(int{folding().caseFold[at]}, kept);
        QCOMPARE(int{folding().markFold[at]}, kept);
    }
    // ASCII's 26 and the table's own pairs; the letters with marks that have a base.
    QVERIFY2(pairs > 26 + 30, QByteArray::number(pairs));
    // A lower limit, like the one on pairs: if the rules in the loop recognised no letters, they
    // would expect tables that change nothing, and these counts would expose it.
    QVERIFY2(bases > 60, QByteArray::number(bases));
}

void TstTextSearch::find_data() {
    QTest::addColumn<std::string>("text");
    // The place where load() leaves the gap; -1 leaves the model as load() filled it.
    QTest::addColumn<qint64>("gapAt");
    QTest::addColumn<std::string>("needle");
    QTest::addColumn<SearchOptions>("chosen");
    QTest::addColumn<QList<qint64>>("starts");
    const SearchOptions exact = options(true, false, false);
    const SearchOptions anyCase = options(false, false, false);
    const SearchOptions noMarks = options(true, true, false);
    const SearchOptions loose = options(false, true, false);
    const SearchOptions words = options(true, false, true);
    const SearchOptions looseWords = options(false, true, true);
    using Starts = QList<qint64>;

    QTest::newRow("exact") << "abc xabc ab"s << qint64{-1} << "abc"s << exact << Starts{0, 5};
    QTest::newRow("exact, case differs")
        << "Abc abc"s << qint64{-1} << "abc"s << exact << Starts{4};
    // find() collects overlapping matches, so 1 is in the list; a count of the same text would
    // skip it.
    QTest::newRow("overlapping") << "aaaa"s << qint64{-1} << "aa"s << exact << Starts{0, 1, 2};
    QTest::newRow("longer than the text") << "abc"s << qint64{-1} << "abcd"s << exact << Starts{};
    QTest::newRow("empty text") << ""s << qint64{-1} << "a"s << anyCase << Starts{};
    QTest::newRow("ASCII case") << "Abc aBC abd"s << qint64{-1} << "ABC"s << anyCase
                                << Starts{0, 4};
    // Each word is seven bytes and a blank, so the starts are 0, 8 and 16. The needle mixes its
    // cases too, so it has to be folded like the text.
    QTest::newRow("Czech case") << cz(u"Šťastný ŠŤASTNÝ šťastný") << qint64{-1} << cz(u"šŤaStNý")
                                << anyCase << Starts{0, 8, 16};
    QTest::newRow("Czech case kept")
        << cz(u"Šťastný ŠŤASTNÝ šťastný") << qint64{-1} << cz(u"šťastný") << exact << Starts{16};
    QTest::newRow("Ř and ř") << cz(u"ŘEKA řeka Reka") << qint64{-1} << cz(u"řeka") << anyCase
                             << Starts{0, 5};
    QTest::newRow("Ů and ů") << cz(u"DŮM dům") << qint64{-1} << cz(u"dům") << anyCase
                             << Starts{0, 4};
    // "Příliš" and the blank take seven bytes, so the word starts at 7.
    QTest::newRow("zlutoucky") << cz(u"Příliš žluťoučký kůň") << qint64{-1} << "zlutoucky"s
                               << noMarks << Starts{7};
    QTest::newRow("zlutoucky, marks kept")
        << cz(u"Příliš žluťoučký kůň") << qint64{-1} << "zlutoucky"s << anyCase << Starts{};
    // The first word starts with Ž, which folds to Z and not to z while case counts, so only the
    // second word, at 10, matches.
    QTest::newRow("marks ignored, case kept")
        << cz(u"Žluťoučký žluťoučký") << qint64{-1} << "zlutoucky"s << noMarks << Starts{10};
    QTest::newRow("marks and case ignored")
        << cz(u"Žluťoučký žluťoučký") << qint64{-1} << "ZLUTOUCKY"s << loose << Starts{0, 10};
    // Marks are ignored on both sides: a needle with marks also finds "kun" at 0 and "kuň" at 8.
    QTest::newRow("needle with marks")
        << cz(u"kun kůň kuň") << qint64{-1} << cz(u"kůň") << noMarks << Starts{0, 4, 8};
    QTest::newRow("Ł has no base")
        << cz(u"Łódź Lodz") << qint64{-1} << "lodz"s << loose << Starts{5};
    // Ł keeps its stroke when marks are ignored but still has a small form, so the needle's ł
    // finds it once case is ignored too.
    QTest::newRow("Ł matches ł") << cz(u"Łódź Lodz") << qint64{-1} << cz(u"łodz") << loose
                                 << Starts{0};
    QTest::newRow("ß stays") << cz(u"Straße strasse") << qint64{-1} << "strasse"s << loose
                             << Starts{7};

    // A match counts when neither end lies inside a run of its kind: "concat" fails for the n
    // before the match, "catalog" for the a after it.
    QTest::newRow("word among words")
        << "cat concat cat catalog cat"s << qint64{-1} << "cat"s << words << Starts{0, 11, 23};
    QTest::newRow("word at line starts and ends")
        << "cat\r\ncat\r\nxcat\r\ncatx"s << qint64{-1} << "cat"s << words << Starts{0, 5};
    QTest::newRow("word by punctuation")
        << "(cat),cat;cat.x"s << qint64{-1} << "cat"s << words << Starts{1, 6, 10};
    QTest::newRow("underscore and digits join words")
        << "cat_ 1cat cat2 cat"s << qint64{-1} << "cat"s << words << Starts{15};
    QTest::newRow("Czech letters join words")
        << cz(u"čcat catž cat") << qint64{-1} << "cat"s << words << Starts{10};
    QTest::newRow("word, marks ignored")
        << cz(u"žluťoučký nežluťoučký žluťoučkýma žluťoučký.") << qint64{-1} << "zlutoucky"s
        << looseWords << Starts{0, 34};
    // The bound depends on the needle's own first byte. At 1 the mark follows x, another kind, so
    // it is a bound; at 8 it follows another mark and is inside a run.
    QTest::newRow("a needle that starts with a mark")
        << "x.cat y..cat"s << qint64{-1} << ".cat"s << words << Starts{1};
    // The marks at 5 to 7 touch each other and the one at 13 touches brackets, so just the lone
    // ones at 1 and 10 are left.
    QTest::newRow("a run of marks is one")
        << "a.b c...d . (.)"s << qint64{-1} << "."s << words << Starts{1, 10};
    // The blanks at 3 and 4 touch, yet both match: the rule against splitting a run does not hold
    // for blanks.
    QTest::newRow("blank ends are always bounds")
        << "a b  c"s << qint64{-1} << " "s << words << Starts{1, 3, 4};

    QTest::newRow("line break in the needle")
        << "ab\r\ncd\r\nab\r\nc"s << qint64{-1} << "b\r\nc"s << exact << Starts{1, 9};
    // The needle's LF would match the second half of the line end at 2. A match may not start
    // between CR and LF, nor end there, as the next two rows show.
    QTest::newRow("no half line end: LF")
        << "ab\r\ncd"s << qint64{-1} << "\ncd"s << exact << Starts{};
    QTest::newRow("no half line end: CR")
        << "ab\r\ncd"s << qint64{-1} << "ab\r"s << exact << Starts{};
    QTest::newRow("no half line end, folded")
        << "AB\r\ncd"s << qint64{-1} << "b\r"s << anyCase << Starts{};
    QTest::newRow("a line end alone")
        << "a\r\nb\r\n"s << qint64{-1} << "\r\n"s << anyCase << Starts{1, 4};

    // The s suffix builds the string with its full length, so the NUL bytes inside the literals
    // are kept.
    QTest::newRow("NUL") << "a\0b\0\0B"s << qint64{-1} << "\0b"s << exact << Starts{1};
    QTest::newRow("NUL folded") << "a\0b\0\0B"s << qint64{-1} << "\0b"s << anyCase << Starts{1, 4};
    QTest::newRow("undefined bytes")
        << "x\x81\x83\x88\x90\x98y\x81\x83"s << qint64{-1} << "\x81\x83"s << exact << Starts{1, 7};
    QTest::newRow("undefined bytes folded") << "x\x81\x83\x88\x90\x98y\x81\x83"s << qint64{-1}
                                            << "\x88\x90\x98Y"s << loose << Starts{3};

    // The word lies at 6 to 10 and the gap at 8, so two of its bytes come before the gap and three
    // after it.
    QTest::newRow("across the gap")
        << "hello world"s << qint64{8} << "world"s << exact << Starts{6};
    QTest::newRow("across the gap, folded")
        << cz(u"ahoj světe") << qint64{7} << "SVETE"s << loose << Starts{5};
    // The second match starts at 3 and the gap is at 4, so just its first byte lies before the
    // gap.
    QTest::newRow("across the gap at its first byte")
        << "abcabc"s << qint64{4} << "abc"s << anyCase << Starts{0, 3};
    // One byte follows the gap here, and in the next row one byte comes before it, so a scan gets
    // a span shorter than the needle.
    QTest::newRow("across the gap, text short after it")
        << "xxabc"s << qint64{4} << "abc"s << exact << Starts{2};
    QTest::newRow("across the gap, text short before it")
        << "abcxx"s << qint64{1} << "abc"s << anyCase << Starts{0};
    // The second "cat" ends exactly at the gap. The x that makes it no whole word is the first
    // byte beyond, so the check of the bound has to look across.
    QTest::newRow("word bound across the gap")
        << "cat catx"s << qint64{7} << "cat"s << words << Starts{0};
    QTest::newRow("line end across the gap")
        << "ab\r\ncd"s << qint64{4} << "b\r\nc"s << exact << Starts{1};
    // The LF at 3 and the gap at 4 split the needle, and the match still fails because a CR stands
    // before the LF.
    QTest::newRow("half line end across the gap")
        << "ab\r\ncd"s << qint64{4} << "\nc"s << anyCase << Starts{};

    // Long enough for the vector scan, with matches at each place of a block.
    std::string long1;
    // Filled beside the text: each start is the text's size just before a word is added. The runs
    // of y grow from 0 to 18 and start over, which moves the words through different alignments.
    Starts longStarts;
    for (int i = 0; i < 100; ++i) {
        long1 += std::string(static_cast<std::size_t>(i % 19), 'y');
        longStarts.append(static_cast<qint64>(long1.size()));
        long1 += cz(i % 2 == 0 ? u"Kůň" : u"KUN");
    }
    QTest::newRow("many, folded") << long1 << qint64{-1} << "kun"s << loose << longStarts;
    QTest::newRow("many, folded, across the gap")
        << long1 << qint64{701} << "kun"s << loose << longStarts;
    // The odd turns of the loop wrote "KUN", so with exact matching every second start is
    // expected, from index 1 on.
    QTest::newRow("many, exact") << long1 << qint64{333} << "KUN"s << exact << [&] {
        Starts odd;
        for (qsizetype i = 1; i < longStarts.size(); i += 2)
            odd.append(longStarts.at(i));
        return odd;
    }();
    // Ten bytes fold to "a" with case and marks: too many to look for with the first.
    std::string wide;
    // The filler here is the needle's own last letter, in runs of 0 to 22, so a scan that looks
    // for that letter meets many places that are no match. The words differ in case and marks but
    // are equal once both are folded.
    Starts wideStarts;
    for (int i = 0; i < 60; ++i) {
        wide += std::string(static_cast<std::size_t>(i % 23), 'a');
        wideStarts.append(static_cast<qint64>(wide.size()));
        wide += cz(i % 3 == 0 ? u"ZAHRÁDKA" : (i % 3 == 1 ? u"zahradką" : u"Zahradkä"));
    }
    QTest::newRow("many, folded, a wide class last")
        << wide << qint64{401} << cz(u"zahradka") << loose << wideStarts;
    // A needle of 40 bytes fits into 100 equal ones at 0 to 60, and these 61 matches overlap.
    std::string longNeedle(40, 'q');
    QTest::newRow("a long needle")
        << std::string(100, 'q') << qint64{50} << longNeedle << anyCase << [] {
               Starts all;
               for (qint64 i = 0; i <= 60; ++i)
                   all.append(i);
               return all;
           }();
}

void TstTextSearch::find() {
    QFETCH(std::string, text);
    QFETCH(qint64, gapAt);
    QFETCH(std::string, needle);
    QFETCH(SearchOptions, chosen);
    QFETCH(QList<qint64>, starts);
    TextModel model;
    load(model, text, gapAt);
    const TextSearch search(needle, chosen, folding());
    // Both directions must give the same list, so a match that only one of them sees fails the
    // row.
    QCOMPARE(forwardStarts(search, model), starts);
    QCOMPARE(backwardStarts(search, model), starts);
}

// The bounded forms stop where they are told to, the match's bounds read beyond them.
void TstTextSearch::findWithinBounds() {
    TextModel model;
    // The words start at 0, 4 and 8, and the gap at 6 cuts the middle one.
    load(model, "cat cat cat"s, 6);
    const TextSearch search("cat"s, options(true, false, true), folding());
    // The second bound of firstIn() limits where a match may start and is itself left out: 4 is
    // not below 4, but it is below 5, though the match then runs on to 7.
    QCOMPARE(search.firstIn(model, 1, 4), std::optional<TextMatch>());
    QCOMPARE(search.firstIn(model, 1, 5), std::optional<TextMatch>(TextMatch{4, 3}));
    // The second bound of lastIn() limits where a match may end: the word at 8 ends at 11, past
    // 10, so the one at 4 is given.
    QCOMPARE(search.lastIn(model, 0, 10), std::optional<TextMatch>(TextMatch{4, 3}));
    QCOMPARE(search.lastIn(model, 5, 11), std::optional<TextMatch>(TextMatch{8, 3}));
    // The word at 4 starts before 5 and the one at 8 ends after 10, so nothing lies wholly between
    // the bounds.
    QCOMPARE(search.lastIn(model, 5, 10), std::optional<TextMatch>());
    // "cat" at 4 within [4, 6) is no word: the byte after it is read, not taken as a bound.
    const TextSearch plain("ca"s, options(true, false, true), folding());
    // Each "ca" is followed by a t, so none of them is a whole word.
    QCOMPARE(plain.lastIn(model, 0, 11), std::optional<TextMatch>());
}

void TstTextSearch::wrapping() {
    TextModel model;
    // The needle is at 4 and 12 in a text of 15 bytes; the expected places below follow from that.
    load(model, "one two one two"s);
    TextFinder finder(model, folding());
    finder.setNeedle("two"s, options(false, false, false));
    QVERIFY(finder.hasNeedle());
    using Found = TextFinder::Found;
    // With no match expected it compares just the two flags, and otherwise the start, the length
    // of 3 and the flag. Both needles that are found have three bytes.
    const auto same = [](const Found& found, std::optional<std::int64_t> at, bool wrapped) {
        return found.match.has_value() == at.has_value() &&
               (!at || (found.match->position == *at && found.match->length == 3)) &&
               found.wrapped == wrapped;
    };
    QVERIFY(same(finder.findNext(0), 4, false));
    QVERIFY(same(finder.findNext(4), 4, false));
    QVERIFY(same(finder.findNext(5), 12, false));
    // No match starts at 13 or later, so the search goes on from the start of the text and says
    // so.
    QVERIFY(same(finder.findNext(13), 4, true));
    QVERIFY(same(finder.findPrevious(15), 12, false));
    // The match at 12 ends at 15, past 14, so the one at 4 is the last that ends in time.
    QVERIFY(same(finder.findPrevious(14), 4, false));
    // The match at 4 ends at 7, one past the bound, so nothing lies before it and the search comes
    // round to 12. With 7 as the bound, the next line, it is found directly.
    QVERIFY(same(finder.findPrevious(6), 12, true));
    QVERIFY(same(finder.findPrevious(7), 4, false));
    finder.setNeedle("three"s, options(false, false, false));
    // A search that finds nothing does not report a wrap, though it has looked through the whole
    // text.
    QVERIFY(same(finder.findNext(5), std::nullopt, false));
    QVERIFY(same(finder.findPrevious(5), std::nullopt, false));
    finder.setNeedle(""s, options(false, false, false));
    QVERIFY(!finder.hasNeedle());
    QVERIFY(same(finder.findNext(0), std::nullopt, false));
    // The only match is where the find starts: found, not wrapped.
    load(model, "abc"s);
    finder.setNeedle("ABC"s, options(false, false, false));
    QVERIFY(same(finder.findNext(0), 0, false));
    // The match starts just before the place the search begins, so the wrapped part has to read on
    // past that place to see it whole.
    QVERIFY(same(finder.findNext(1), 0, true));
    QVERIFY(same(finder.findPrevious(3), 0, false));
    QVERIFY(same(finder.findPrevious(2), 0, true));
}

// A long scan asks its progress as it goes, and a false stops it with nothing found.
void TstTextSearch::progressStops() {
    TextModel model;
    // Twenty MiB of one letter with the only match in the last six bytes, so a forward search has
    // to go through the whole text, over the gap at 5 MiB.
    std::string text(std::size_t{20} << 20, 'a');
    text += "needle";
    load(model, text, 5 << 20);
    // The same scan is tried with exact bytes and with case and marks both ignored.
    for (const SearchOptions chosen : {options(true, false, false), options(false, true, false)}) {
        const TextSearch search("NEEDLE"s, options(false, false, false), folding());
        const TextSearch searched("needle"s, chosen, folding());
        std::vector<std::int64_t> seen;
        const SearchProgress going = [&](std::int64_t done, std::int64_t total) {
            seen.push_back(done);
            // Goes on while something is left, so a report of the full length would stop the scan
            // and lose the match.
            return total > done;
        };
        QCOMPARE(
            searched.next(model, 0, going),
            std::optional<TextMatch>(TextMatch{static_cast<std::int64_t>(text.size()) - 6, 6}));
        // The search asked several times on the way, with places that do not go back and that stay
        // below the text's size.
        QVERIFY(seen.size() >= 4);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(seen.back() < static_cast<std::int64_t>(text.size()));
        int asked = 0;
        // Allows the first call and refuses the second. The count of 2 afterwards shows that the
        // search does not ask again once it has been refused.
        const SearchProgress stop = [&](std::int64_t, std::int64_t) { return ++asked < 2; };
        QCOMPARE(search.next(model, 0, stop), std::optional<TextMatch>());
        QCOMPARE(asked, 2);
        asked = 0;
        // A bound one byte short of the end shuts out the only match, so the scan back finds
        // nothing early and goes on until it is refused.
        QCOMPARE(searched.previous(model, model.size() - 1, stop), std::optional<TextMatch>());
        QCOMPARE(asked, 2);
        asked = 0;
        // A count that was stopped gives no partial number, and in the same way a stopped
        // writeReplaced() gives no result, whatever the sink already holds.
        QCOMPARE(search.count(model, 0, model.size(), stop), std::nullopt);
        StringSink sink;
        asked = 0;
        QCOMPARE(search.writeReplaced(model, "x", 0, sink, stop), std::nullopt);
    }
}

void TstTextSearch::count_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("needle");
    QTest::addColumn<SearchOptions>("chosen");
    QTest::addColumn<qint64>("total");
    QTest::newRow("none") << "abc"s
                          << "x"s << options(false, false, false) << qint64{0};
    // Matches are counted one after another: 0 and 2, while find_data() expects overlapping ones
    // too.
    QTest::newRow("one after another") << "aaaaa"s
                                       << "aa"s << options(true, false, false) << qint64{2};
    QTest::newRow("case") << cz(u"Řeka ŘEKA řeka") << cz(u"řeka") << options(false, false, false)
                          << qint64{3};
    // Case counts here, so "Reka" is left out and two remain.
    QTest::newRow("marks") << cz(u"řeka reka Reka") << "reka"s << options(true, true, false)
                           << qint64{2};
    QTest::newRow("words") << "cat cats cat"s
                           << "cat"s << options(true, false, true) << qint64{2};
    QTest::newRow("many lines") << manyLines(5000) << "HLEDAT"s << options(false, false, false)
                                << qint64{10000};
}

// The count, and the ordinal of each match from 1, as a plain walk counts them.
void TstTextSearch::count() {
    QFETCH(std::string, text);
    QFETCH(std::string, needle);
    QFETCH(SearchOptions, chosen);
    QFETCH(qint64, total);
    TextModel model;
    // The gap at a third of the text makes the count cross it; the slices of 1000 further down cut
    // the long row into many parts.
    load(model, text, static_cast<qint64>(text.size() / 3));
    TextFinder finder(model, folding());
    finder.setNeedle(needle, chosen);
    countWhole(finder, 1000);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(total));
    const std::vector<TextMatch> matches =
        countedMatches(TextSearch(needle, chosen, folding()), model);
    QCOMPARE(static_cast<qint64>(matches.size()), total);
    // Ordinals start at 1, so the match at index i has to be number i + 1.
    for (std::size_t i = 0; i < matches.size(); ++i)
        QCOMPARE(finder.ordinal(matches[i]), std::optional<std::int64_t>(i + 1));
}

// A text of several slices counted a little at a time: no total until the end.
void TstTextSearch::countInSlices() {
    TextModel model;
    const std::string text = manyLines(100000);
    load(model, text, static_cast<qint64>(text.size() / 2));
    TextFinder finder(model, folding());
    finder.setNeedle("hledat"s, options(false, false, true));
    QCOMPARE(finder.total(), std::nullopt);
    // A slice of 1 MiB cannot finish a text of over five million bytes, so the call returns false
    // and total() stays empty.
    QVERIFY(!finder.countSome(1 << 20));
    QCOMPARE(finder.total(), std::nullopt);
    QCOMPARE(finder.ordinal(TextMatch{0, 6}), std::nullopt);
    countWhole(finder, 300000);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(200000));
    const TextSearch search("hledat"s, options(false, false, true), folding());
    const auto last = search.previous(model, model.size());
    QVERIFY(last);
    QCOMPARE(finder.ordinal(*last), std::optional<std::int64_t>(200000));
    // Starts from the middle, where the gap is. The expected ordinal is one more than the matches
    // counted before this one.
    const auto middle = search.next(model, model.size() / 2);
    QVERIFY(middle);
    QCOMPARE(finder.ordinal(*middle),
             std::optional<std::int64_t>(1 + search.count(model, 0, middle->position)->matches));
}

void TstTextSearch::countAfterEdit_data() {
    QTest::addColumn<qint64>("near");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<std::string>("inserted");
    // The edit is at `offset` from the first match at or after `near` (the text's end when
    // `near` is less than 0); a cut of a million bytes or more ends at a match's start.
    QTest::newRow("a match typed near the start")
        << qint64{0} << qint64{-14} << qint64{0} << " hledat "s;
    QTest::newRow("a match removed in the middle")
        << qint64{2800000} << qint64{0} << qint64{6} << ""s;
    QTest::newRow("inside a match") << qint64{2800000} << qint64{2} << qint64{1} << "x"s;
    // Of "hledat" the first four bytes go and "hledat hled" comes in, so the "at" left behind
    // completes a second match that starts inside the new text and ends beyond it.
    QTest::newRow("a match made across the edit's end")
        << qint64{2800000} << qint64{0} << qint64{4} << "hledat hled"s;
    // The byte after the word becomes y. The match itself is not touched, but it is no whole word
    // any more, so the count has to look beyond the edited bytes.
    QTest::newRow("the word bound after a match")
        << qint64{2800000} << qint64{6} << qint64{1} << "y"s;
    QTest::newRow("the word bound before a match")
        << qint64{2800000} << qint64{-1} << qint64{1} << "y"s;
    // Leaves "hledat hledatat": the first is a whole word, the second is not.
    QTest::newRow("near the end") << qint64{5200000} << qint64{0} << qint64{4} << "hledat hledat"s;
    QTest::newRow("at the very start") << qint64{0} << qint64{-17} << qint64{0} << "hledat "s;
    QTest::newRow("at the very end") << qint64{-1} << qint64{0} << qint64{0} << " hledat"s;
    // Puts in 40000 lines, over two million bytes, so the new part alone is longer than a slice of
    // 1 MiB.
    QTest::newRow("a long paste") << qint64{1000000} << qint64{-1} << qint64{0} << manyLines(40000);
    QTest::newRow("a long cut") << qint64{560000} << qint64{0} << qint64{3000000} << ""s;
}

// After an edit the count goes on from before it and is the count of the new text.
void TstTextSearch::countAfterEdit() {
    // The count is whole before the edit, so what is tested is how the finder repairs it and not a
    // first count.
    QFETCH(qint64, near);
    QFETCH(qint64, offset);
    QFETCH(qint64, removed);
    QFETCH(std::string, inserted);
    TextModel model;
    load(model, manyLines(100000));
    const SearchOptions chosen = options(false, false, true);
    const TextSearch search("hledat"s, chosen, folding());
    TextFinder finder(model, folding());
    finder.setNeedle("hledat"s, chosen);
    countWhole(finder, 1 << 22);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(200000));
    // For a negative `near` the text's end is taken without a search, which would have no start to
    // go from.
    const std::int64_t at = near < 0 ? model.size() : search.next(model, near)->position + offset;
    // The cut is lengthened to the next match's start, so that what stands after it begins with a
    // whole word.
    if (removed >= 1000000)
        removed = search.next(model, at + removed)->position - at;
    model.replace(at, removed, inserted);
    countWhole(finder, 1 << 22);
    // A finder made after the edit counts the new text from nothing and serves as the measure for
    // the one that lived through it.
    TextFinder fresh(model, folding());
    fresh.setNeedle("hledat"s, chosen);
    countWhole(fresh, 1 << 22);
    QCOMPARE(finder.total(), fresh.total());
    // Ordinals are compared before, at and after the edit. The clamp keeps the start in the text
    // and at least 60 bytes from the end; a last line takes 53 bytes, so a match is still ahead.
    for (const std::int64_t from : {std::int64_t{0}, at - 100, at, at + 50, model.size() - 60}) {
        const auto match = search.next(model, std::clamp<std::int64_t>(from, 0, model.size() - 60));
        QVERIFY(match);
        QCOMPARE(finder.ordinal(*match), fresh.ordinal(*match));
    }
    // Back to the text counted first.
    QVERIFY(model.undo());
    // Undo reaches the finder as one more change, and its count has to be repaired the same way.
    countWhole(finder, 1 << 22);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(200000));
}

// An edit near the start of a long text, whose count was whole: the count of the rest is
// kept, so a few slices after the edit make it whole again.
void TstTextSearch::countMeetsItselfBeyondAnEdit() {
    TextModel model;
    load(model, manyLines(200000));
    TextFinder finder(model, folding());
    finder.setNeedle("hledat"s, options(false, true, false));
    countWhole(finder, 1 << 22);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(400000));
    // Three bytes into the line's first word, away from both matches of the line.
    const std::int64_t typedAt = model.lineStart(2) + 3;
    for (int key = 0; key < 20; ++key) {
        // The keys come one after another, h and x in turn, so no match arises and the total must
        // stay the same after each.
        model.insert(typedAt + key, key % 2 == 0 ? "h" : "x");
        // The text has over ten million bytes, so one call with 3 MiB can only finish if the count
        // of the part beyond the edit is used again.
        QVERIFY(finder.countSome(std::int64_t{3} << 20));
        QCOMPARE(finder.total(), std::optional<std::int64_t>(400000));
    }
    // The word goes in directly before the line's first letter. It counts because whole words are
    // not asked for here.
    model.insert(model.lineStart(20), "hledat");
    QVERIFY(finder.countSome(std::int64_t{3} << 20));
    QCOMPARE(finder.total(), std::optional<std::int64_t>(400001));
    // An edit near the end has little text after it, so here it is the count before the edit that
    // has to be kept.
    model.insert(model.lineStart(model.lineCount() - 2), "hledat");
    QVERIFY(finder.countSome(std::int64_t{3} << 20));
    QCOMPARE(finder.total(), std::optional<std::int64_t>(400002));
}

// A new needle, or a text replaced whole, count from the start.
void TstTextSearch::countStartsAgain() {
    TextModel model;
    load(model, "ab ab ab"s);
    TextFinder finder(model, folding());
    finder.setNeedle("ab"s, options(false, false, false));
    countWhole(finder, 100);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(3));
    // "b a" lies across the blanks, at 1 and 4, so the new total of 2 cannot be mistaken for the
    // old 3.
    finder.setNeedle("b a"s, options(false, false, false));
    QCOMPARE(finder.total(), std::nullopt);
    countWhole(finder, 100);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(2));
    model.load("b a"s);
    // The finder is not told of the load by the test; the old total has to vanish through the
    // model's own notice.
    QCOMPARE(finder.total(), std::nullopt);
    countWhole(finder, 100);
    QCOMPARE(finder.total(), std::optional<std::int64_t>(1));
    finder.setNeedle(""s, options(false, false, false));
    // With an empty needle there is nothing to count: even a slice of 0 completes it, and the
    // total is 0 rather than absent.
    QVERIFY(finder.countSome(0));
    QCOMPARE(finder.total(), std::optional<std::int64_t>(0));
}

// A finder that is gone hears no more changes: the model's edits after it touch nothing of
// it (the sanitizers' run sees a use after free otherwise).
void TstTextSearch::finderGoneBeforeTheModel() {
    TextModel model;
    load(model, "ab ab"s);
    int heard = 0;
    // Added after the load, so it hears just the three edits that follow: one while the finder
    // lives and two after.
    model.addChangeListener([&heard](const TextChange&) { ++heard; });
    {
        // The block ends the finder's life before the model's. The finder refers to the model, so
        // the model has to be the one that lasts longer.
        TextFinder finder(model, folding());
        finder.setNeedle("ab"s, options(false, false, false));
        countWhole(finder, 10);
        model.insert(0, "ab ");
        countWhole(finder, 10);
        QCOMPARE(finder.total(), std::optional<std::int64_t>(3));
    }
    model.insert(0, "ab ");
    model.remove(0, 6);
    QCOMPARE(heard, 3);
}

void TstTextSearch::replacedText_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("needle");
    QTest::addColumn<SearchOptions>("chosen");
    QTest::addColumn<std::string>("replacement");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<std::string>("result");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("newCaret");
    const SearchOptions anyCase = options(false, false, false);
    // The caret at 12 has two matches before it, each two bytes longer when replaced: 12 + 2 * 2 =
    // 16.
    QTest::newRow("longer") << "a cat, a cat"s
                            << "cat"s << anyCase << "tiger"s << qint64{12} << "a tiger, a tiger"s
                            << qint64{2} << qint64{16};
    // The caret at 6 has just the first match before it, so it moves back by one; the second match
    // does not count for it.
    QTest::newRow("shorter") << "a cat, a cat"s
                             << "CAT"s << anyCase << "ox"s << qint64{6} << "a ox, a ox"s
                             << qint64{2} << qint64{5};
    QTest::newRow("to nothing") << "xaxbx"s
                                << "x"s << anyCase << ""s << qint64{3} << "ab"s << qint64{3}
                                << qint64{1};
    // What was put in is not searched again: "catcat" holds the needle, but the count stays 2.
    QTest::newRow("holding the needle") << "cat cat"s
                                        << "cat"s << anyCase << "catcat"s << qint64{4}
                                        << "catcat catcat"s << qint64{2} << qint64{7};
    // Two matches take four of the five letters and the last one stays, so the result is "bba" and
    // the caret at the end goes from 5 to 3.
    QTest::newRow("one after another")
        << "aaaaa"s
        << "aa"s << anyCase << "b"s << qint64{5} << "bba"s << qint64{2} << qint64{3};
    // A match that starts at the caret is not before it: the caret stays in front of the second
    // replacement, at 5.
    QTest::newRow("caret before a match")
        << "cat cat"s
        << "cat"s << anyCase << "dog!"s << qint64{4} << "dog! dog!"s << qint64{2} << qint64{5};
    // A caret within a match has no place of its own in the new text and goes to the end of the
    // replacement, 5 + 4 = 9.
    QTest::newRow("caret inside a match")
        << "cat cat"s
        << "cat"s << anyCase << "dog!"s << qint64{5} << "dog! dog!"s << qint64{2} << qint64{9};
    QTest::newRow("caret at a match's end")
        << "cat cat"s
        << "cat"s << anyCase << "x"s << qint64{3} << "x x"s << qint64{2} << qint64{1};
    QTest::newRow("caret at the start")
        << "cat cat"s
        << "cat"s << anyCase << "x"s << qint64{0} << "x x"s << qint64{2} << qint64{0};
    QTest::newRow("Czech, marks ignored")
        << cz(u"Žluťoučký kůň, zlutoucky kun") << "KUN"s << options(false, true, false) << cz(u"oř")
        << qint64{28} << cz(u"Žluťoučký oř, zlutoucky oř") << qint64{2} << qint64{26};
    QTest::newRow("whole words") << "cat cats cat"s
                                 << "cat"s << options(true, false, true) << "dog"s << qint64{7}
                                 << "dog cats dog"s << qint64{2} << qint64{7};
    // The replacement's lone LF is written as a CR LF, so each piece takes four bytes again and
    // the caret stays at 9.
    QTest::newRow("line breaks in both") << "a\r\nb a\r\nb"s
                                         << "a\r\nb"s << anyCase << "x\ny"s << qint64{9}
                                         << "x\r\ny x\r\ny"s << qint64{2} << qint64{9};
    QTest::newRow("none") << "abc"s
                          << "x"s << anyCase << "y"s << qint64{1} << "abc"s << qint64{0}
                          << qint64{1};
}

// The text a replacement of all writes, read in one pass; the caret's new place.
void TstTextSearch::replacedText() {
    const auto [text, needle, chosen, replacement, caret, result, count, newCaret] =
        fetchReplacement();
    TextModel model;
    // The gap at the middle makes the writer read from both sides of it.
    load(model, text, static_cast<qint64>(text.size() / 2));
    const TextSearch search(needle, chosen, folding());
    StringSink sink;
    const auto replaced = search.writeReplaced(model, replacement, caret, sink);
    QVERIFY(replaced);
    QCOMPARE(sink.text, result);
    QCOMPARE(replaced->count, count);
    QCOMPARE(replaced->caret, newCaret);
    // Writing to the sink must leave the model alone; only the finder's replaceAll() changes it.
    QCOMPARE(model.text(), text);
}

void TstTextSearch::replacedTextStops() {
    TextModel model;
    load(model, manyLines(200000));
    const TextSearch search("hledat"s, options(false, false, false), folding());
    StringSink sink;
    const auto replaced =
        search.writeReplaced(model, "najít", 0, sink, [](std::int64_t done, std::int64_t) {
            return done < (std::int64_t{6} << 20);
        });
    QCOMPARE(replaced, std::nullopt);
    QVERIFY(static_cast<std::int64_t>(sink.text.size()) < model.size());
}

void TstTextSearch::replaceAll_data() {
    replacedText_data();
}

// Replace all through the finder: one step of undo and one change, undo and redo bring
// back every byte, the count afterwards is of the new text; nothing found changes nothing.
void TstTextSearch::replaceAll() {
    const auto [text, needle, chosen, replacement, caret, result, count, newCaret] =
        fetchReplacement();
    TextModel model;
    load(model, text, static_cast<qint64>(text.size() / 2));
    // Two more edits give the model a history, so the test can see that replaceAll() adds to it
    // rather than starts it afresh. The steps are counted afterwards, as the number to compare
    // with.
    model.insert(0, "x");
    model.remove(0, 1);
    const int steps = model.undoSteps();
    int changes = 0;
    // Added after the edits above, so it counts just what replaceAll() and the later undo and redo
    // report.
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    TextFinder finder(model, folding());
    finder.setNeedle(needle, chosen);
    const auto replaced = finder.replaceAll(replacement, caret);
    QVERIFY(replaced);
    QCOMPARE(replaced->count, count);
    QCOMPARE(replaced->caret, newCaret);
    QCOMPARE(model.text(), result);
    // With no match there must be neither a change nor an undo step, so the checks of undo further
    // on do not apply.
    if (count == 0) {
        QCOMPARE(changes, 0);
        QCOMPARE(model.undoSteps(), steps);
        return;
    }
    QCOMPARE(changes, 1);
    QCOMPARE(model.undoSteps(), steps + 1);
    // Slices of seven bytes cut these short texts at many places, matches included, and still have
    // to give the total of the finder that counts in larger ones.
    countWhole(finder, 7);
    TextFinder fresh(model, folding());
    fresh.setNeedle(needle, chosen);
    countWhole(fresh, 1000);
    QCOMPARE(finder.total(), fresh.total());
    QVERIFY(model.undo());
    QCOMPARE(model.text(), text);
    QVERIFY(model.redo());
    QCOMPARE(model.text(), result);
    QVERIFY(model.undo());
    QCOMPARE(model.text(), text);
    QCOMPARE(model.undoSteps(), steps);
}

// Stopped by its progress, replace all leaves the text, its history and the count as
// they were.
void TstTextSearch::replaceAllStops() {
    TextModel model;
    const std::string text = manyLines(200000);
    // Loaded without gapAt, so the history starts empty and canUndo() below can show that the
    // stopped replacement left no step.
    load(model, text);
    int changes = 0;
    model.addChangeListener([&changes](const TextChange&) { ++changes; });
    TextFinder finder(model, folding());
    finder.setNeedle("hledat"s, options(false, false, false));
    countWhole(finder, 1 << 22);
    int asked = 0;
    const auto replaced =
        finder.replaceAll("x", 5, [&asked](std::int64_t, std::int64_t) { return ++asked < 2; });
    QVERIFY(!replaced);
    QCOMPARE(asked, 2);
    QCOMPARE(changes, 0);
    QVERIFY(!model.canUndo());
    QVERIFY(model.text() == text);
    // The total is still there without another countSome(), so the stop did not throw the count
    // away.
    QCOMPARE(finder.total(), std::optional<std::int64_t>(400000));
    // Stopped while it looks for the first match, too.
    finder.setNeedle("nenalezeno"s, options(false, false, false));
    asked = 0;
    QVERIFY(
        !finder.replaceAll("x", 5, [&asked](std::int64_t, std::int64_t) { return ++asked < 2; }));
    QCOMPARE(changes, 0);
}

// Many matches over several slices and across the gap: every one replaced, every byte
// back at the undo.
void TstTextSearch::replaceAllInALongText() {
    TextModel model;
    const std::string text = manyLines(100000);
    load(model, text, static_cast<qint64>(text.size() / 2) + 1);
    TextFinder finder(model, folding());
    finder.setNeedle("HLEDAT"s, options(false, false, true));
    // Inside the first "hledat" of its line (at 17), after 100000 matches a byte shorter.
    const std::int64_t lineStart = model.lineStart(50000);
    // Three bytes into the word at 17 to 22, so the caret has to go to the end of its replacement.
    const std::int64_t caret = lineStart + 20;
    const auto replaced = finder.replaceAll(cz(u"najít"), caret);
    QVERIFY(replaced);
    QCOMPARE(replaced->count, 200000);
    // The line's start moves back by the 100000 matches before it, one byte each; then come the 17
    // bytes in front of the word and the five of the replacement.
    QCOMPARE(replaced->caret, lineStart - 100000 + 17 + 5);
    QCOMPARE(model.size(), static_cast<std::int64_t>(text.size()) - 200000);
    // Searched without whole words, which is wider than the replacement was, so a match left over
    // anywhere would show.
    QVERIFY(!TextSearch("hledat"s, options(false, false, false), folding()).next(model, 0));
    QVERIFY(model.undo());
    QVERIFY(model.text() == text);
}

// Needs a QCoreApplication but no GUI. The .moc include follows the class, whose Q_OBJECT stands
// in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(TstTextSearch)
#include "tst_text_search.moc"
