// Where the caret goes over the model alone, without a widget: characters across line
// ends, words of every kind of byte, the word of a double click, the line of a triple
// click, the column kept between lines; and how the selection follows a change.
#include "document/selection.h"
#include "document/text_model.h"
#include "ui/text_motion.h"

#include <QTest>

#include <cstdint>
#include <string>

using namespace velorn;

// Runs table-driven checks of caret motion and of a selection's arithmetic, with no state shared
// between rows. A slot whose name ends in _data fills a table of named rows; its partner runs once
// for each row, builds a new model or selection from it, calls the code under test and compares
// the results with the row's expected columns. Offsets count bytes from 0, and ranges leave out
// their end. Texts travel in the tables as std::string, which is why that type is declared as a
// metatype.
Q_DECLARE_METATYPE(std::string)

namespace {

// Stops at the first NUL, as building a std::string from a C string does, so a text that holds a
// NUL byte has to be built with its length instead, as in the last row of characters_data().
std::string bytes(const char* text) {
    return std::string(text);
}

void load(TextModel& model, const std::string& text) {
    model.load(text);
}

} // namespace

// Qt Test calls the private slots in the order of their declaration and finds a slot's table by
// the _data suffix, so the two names of a pair have to change together. selectionEnds() has no
// table and runs once.
class TstTextMotion : public QObject {
    Q_OBJECT

private slots:
    void characters_data();
    void characters();
    void words_data();
    void words();
    void wordAt_data();
    void wordAt();
    void clickedWord_data();
    void clickedWord();
    void lineWithEnd_data();
    void lineWithEnd();
    void positionInLine_data();
    void positionInLine();
    void lineMove_data();
    void lineMove();
    void selectionFollowsChange_data();
    void selectionFollowsChange();
    void selectionEnds();
};

// A line end is one character both ways, and no step stops inside it.
void TstTextMotion::characters_data() {
    // Column names are looked up at run time by QFETCH and QTEST, and a row's values must follow
    // the columns in order and exact type; hence the braced qint64 on each number.
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("next");
    QTest::addColumn<qint64>("previous");
    QTest::newRow("inside a line") << bytes("abc") << qint64{1} << qint64{2} << qint64{0};
    // The CR is at 2 and the LF at 3, so a step right from 2 lands on 4, not on 3.
    QTest::newRow("before a line end") << bytes("ab\r\ncd") << qint64{2} << qint64{4} << qint64{1};
    QTest::newRow("after a line end") << bytes("ab\r\ncd") << qint64{4} << qint64{5} << qint64{2};
    // The line ends start at 1 and 3 and b is at 5, so from 3 each direction passes one whole line
    // end.
    QTest::newRow("two line ends") << bytes("a\r\n\r\nb") << qint64{3} << qint64{5} << qint64{1};
    QTest::newRow("the start") << bytes("ab") << qint64{0} << qint64{1} << qint64{0};
    QTest::newRow("the end") << bytes("ab") << qint64{2} << qint64{2} << qint64{1};
    QTest::newRow("empty text") << bytes("") << qint64{0} << qint64{0} << qint64{0};
    QTest::newRow("a NUL byte") << std::string("a\0b", 3) << qint64{1} << qint64{2} << qint64{0};
}

void TstTextMotion::characters() {
    QFETCH(std::string, text);
    QFETCH(qint64, position);
    TextModel model;
    load(model, text);
    // QTEST reads the expected column as the type of its first argument, so the result has to
    // become the qint64 of the column; the braces refuse a conversion that could lose bits.
    QTEST(qint64{motion::nextChar(model, position)}, "next");
    QTEST(qint64{motion::previousChar(model, position)}, "previous");
}

// Ctrl+Right stops at the next word's start past the blanks, Ctrl+Left at this word's or
// the one before's; a line end is a stop of its own.
void TstTextMotion::words_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("next");
    QTest::addColumn<qint64>("previous");
    QTest::newRow("word start") << bytes("ab cd") << qint64{0} << qint64{3} << qint64{0};
    QTest::newRow("inside a word") << bytes("ab cd") << qint64{1} << qint64{3} << qint64{0};
    // The step left passes the blank and goes on to the start of the word before it, 0, rather
    // than stop at that word's end.
    QTest::newRow("on a blank") << bytes("ab cd") << qint64{2} << qint64{3} << qint64{0};
    QTest::newRow("second word") << bytes("ab cd") << qint64{4} << qint64{5} << qint64{3};
    QTest::newRow("the end") << bytes("ab cd") << qint64{5} << qint64{5} << qint64{3};
    // A change of kind ends a step even with no blank there: from 2 the marks end at 4, where "cd"
    // starts at once.
    QTest::newRow("marks are a run") << bytes("ab..cd") << qint64{2} << qint64{4} << qint64{0};
    QTest::newRow("word then marks") << bytes("ab..cd") << qint64{0} << qint64{2} << qint64{0};
    QTest::newRow("underscore and digits") << bytes("a_1 b") << qint64{0} << qint64{4} << qint64{0};
    QTest::newRow("Czech letters")
        << bytes("\xe8\xe1st \xfe") << qint64{1} << qint64{5} << qint64{0};
    // The literal is split because a hex escape takes in as many hex digits as follow it, and b is
    // one. The tab is at 1 and the no-break space at 2, so the next word starts at 3.
    QTest::newRow("a tab and a no-break space are blanks") << bytes("a\t\xa0"
                                                                    "b")
                                                           << qint64{0} << qint64{3} << qint64{0};
    QTest::newRow("blanks stop at the line end")
        << bytes("ab  \r\ncd") << qint64{0} << qint64{4} << qint64{0};
    QTest::newRow("line end to the next line")
        << bytes("ab\r\ncd") << qint64{2} << qint64{4} << qint64{0};
    // The step left stops at 2, before the line end; it takes another step, the one in the row
    // above, to reach "ab".
    QTest::newRow("next line's start to the line end")
        << bytes("ab\r\ncd") << qint64{4} << qint64{6} << qint64{2};
    QTest::newRow("trailing blanks back")
        << bytes("ab cd  ") << qint64{7} << qint64{7} << qint64{3};
}

void TstTextMotion::words() {
    QFETCH(std::string, text);
    QFETCH(qint64, position);
    TextModel model;
    load(model, text);
    QTEST(qint64{motion::nextWord(model, position)}, "next");
    QTEST(qint64{motion::previousWord(model, position)}, "previous");
}

// The run of one kind that holds an offset, as assistive technology reads a word.
void TstTextMotion::wordAt_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("a word") << bytes("ab cd") << qint64{1} << qint64{0} << qint64{2};
    // Offset 3 is the second of the two blanks, yet the range starts at 2: the run is followed
    // both ways from the offset.
    QTest::newRow("a blank") << bytes("ab  cd") << qint64{3} << qint64{2} << qint64{4};
    QTest::newRow("marks") << bytes("ab..cd") << qint64{3} << qint64{2} << qint64{4};
    QTest::newRow("the line end") << bytes("ab\r\ncd") << qint64{2} << qint64{2} << qint64{4};
    // No byte stands at the text's end, so the answer is an empty range at the offset itself.
    QTest::newRow("the text's end") << bytes("ab") << qint64{2} << qint64{2} << qint64{2};
    QTest::newRow("within its line") << bytes("ab\r\ncd") << qint64{4} << qint64{4} << qint64{6};
}

void TstTextMotion::wordAt() {
    QFETCH(std::string, text);
    QFETCH(qint64, position);
    TextModel model;
    load(model, text);
    const auto [from, to] = motion::wordAt(model, position);
    QTEST(qint64{from}, "from");
    QTEST(qint64{to}, "to");
}

// A double click selects the word under it; past a line's last word, from that word's
// start up to the click.
void TstTextMotion::clickedWord_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("inside a word") << bytes("ab cd") << qint64{4} << qint64{3} << qint64{5};
    QTest::newRow("at a word's start") << bytes("ab cd") << qint64{3} << qint64{3} << qint64{5};
    // Here the click takes the word before it, where wordAt() gives an empty range at the text's
    // end.
    QTest::newRow("at the line's end") << bytes("ab cd") << qint64{5} << qint64{3} << qint64{5};
    // The way back from 4 passes both blanks to the word at 0, and the range keeps them: 0 to 4,
    // not 0 to 2.
    QTest::newRow("past trailing blanks") << bytes("ab  ") << qint64{4} << qint64{0} << qint64{4};
    QTest::newRow("before a line end") << bytes("ab\r\ncd") << qint64{2} << qint64{0} << qint64{2};
    // The empty line starts and ends at 4. With no word on it the range stays empty, and the way
    // back does not cross the line end to "ab".
    QTest::newRow("an empty line") << bytes("ab\r\n\r\ncd") << qint64{4} << qint64{4} << qint64{4};
    QTest::newRow("empty text") << bytes("") << qint64{0} << qint64{0} << qint64{0};
}

void TstTextMotion::clickedWord() {
    QFETCH(std::string, text);
    QFETCH(qint64, position);
    TextModel model;
    load(model, text);
    const auto [from, to] = motion::clickedWord(model, position);
    QTEST(qint64{from}, "from");
    QTEST(qint64{to}, "to");
}

// A triple click takes the line and its line end; the last line has none.
void TstTextMotion::lineWithEnd_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("first line") << bytes("ab\r\ncd") << qint64{1} << qint64{0} << qint64{4};
    QTest::newRow("at its line end") << bytes("ab\r\ncd") << qint64{2} << qint64{0} << qint64{4};
    QTest::newRow("last line") << bytes("ab\r\ncd") << qint64{5} << qint64{4} << qint64{6};
    // The empty line at 3 gives just its own line end, 3 to 5, without the one before it.
    QTest::newRow("an empty line") << bytes("a\r\n\r\nb") << qint64{3} << qint64{3} << qint64{5};
}

void TstTextMotion::lineWithEnd() {
    QFETCH(std::string, text);
    QFETCH(qint64, position);
    TextModel model;
    load(model, text);
    const auto [from, to] = motion::lineWithEnd(model, position);
    QTEST(qint64{from}, "from");
    QTEST(qint64{to}, "to");
}

// The offset nearest to a pen's place: a place past the middle of a character goes after
// it, and a tab's stop counts as the model counts it.
void TstTextMotion::positionInLine_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("position");
    QTest::newRow("before the line") << bytes("abc") << qint64{0} << qint64{-50} << qint64{0};
    // At 10 units a character, b spans 10 to 20 with its middle at 15, so 14 gives 1 and 16 gives
    // 2.
    QTest::newRow("nearer the left") << bytes("abc") << qint64{0} << qint64{14} << qint64{1};
    QTest::newRow("nearer the right") << bytes("abc") << qint64{0} << qint64{16} << qint64{2};
    QTest::newRow("halfway stays left") << bytes("abc") << qint64{0} << qint64{15} << qint64{1};
    QTest::newRow("past the end") << bytes("abc\r\nd") << qint64{0} << qint64{500} << qint64{3};
    QTest::newRow("second line") << bytes("abc\r\nde") << qint64{1} << qint64{12} << qint64{6};
    // The tab runs from 10, where a ends, to the stop at 80, so its middle is 45. In the last row
    // b spans 80 to 90, and 86 is past its middle.
    QTest::newRow("before a tab's middle") << bytes("a\tb") << qint64{0} << qint64{40} << qint64{1};
    QTest::newRow("after a tab's middle") << bytes("a\tb") << qint64{0} << qint64{50} << qint64{2};
    QTest::newRow("after the tab") << bytes("a\tb") << qint64{0} << qint64{86} << qint64{3};
}

void TstTextMotion::positionInLine() {
    QFETCH(std::string, text);
    QFETCH(qint64, line);
    QFETCH(qint64, x);
    TextModel model;
    ByteAdvances advances;
    advances.advance.fill(10);
    // With no advance of its own the tab's end comes from tabStop alone; the expected offsets rest
    // on the 10 and the 80 set here.
    advances.advance['\t'] = 0;
    advances.tabStop = 80;
    model.setAdvances(advances);
    load(model, text);
    QTEST(qint64{motion::positionInLine(model, line, x)}, "position");
}

// Up, Down and the page keys keep the column, and stop at the first and the last line.
void TstTextMotion::lineMove_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<qint64>("x");
    QTest::addColumn<qint64>("target");
    // Lines "abcd" at 0, "x" at 6, "abcdef" at 9.
    QTest::newRow("down to a shorter line") << qint64{2} << qint64{1} << qint64{2} << qint64{7};
    // The lines are 4, 1 and 6 bytes long. The target is 9 + 2, since x is passed in and is not
    // cut to the short line between.
    QTest::newRow("down two keeps the column") << qint64{2} << qint64{2} << qint64{2} << qint64{11};
    QTest::newRow("up from the first line") << qint64{2} << qint64{-1} << qint64{2} << qint64{2};
    QTest::newRow("a page past the last line") << qint64{2} << qint64{5} << qint64{2} << qint64{11};
    QTest::newRow("a page before the first line")
        << qint64{12} << qint64{-9} << qint64{4} << qint64{4};
    // The caret at 7 is one byte into its line, but x is 5, so the target is 9 + 5.
    QTest::newRow("the kept column, not the caret's")
        << qint64{7} << qint64{1} << qint64{5} << qint64{14};
}

void TstTextMotion::lineMove() {
    QFETCH(qint64, position);
    QFETCH(qint64, lines);
    QFETCH(qint64, x);
    TextModel model;
    // No advances are set, and the expected offsets count one unit of x to a byte.
    load(model, "abcd\r\nx\r\nabcdef");
    QTEST(qint64{motion::lineMove(model, position, lines, x)}, "target");
}

// Both ends of the selection keep their places in the text through any change, the
// view's own edits included; a place inside what was removed goes to where that was.
void TstTextMotion::selectionFollowsChange_data() {
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<qint64>("inserted");
    QTest::addColumn<bool>("wholeText");
    QTest::addColumn<qint64>("newCaret");
    QTest::addColumn<qint64>("newAnchor");
    QTest::newRow("insert before both") << qint64{5} << qint64{2} << qint64{0} << qint64{0}
                                        << qint64{3} << false << qint64{8} << qint64{5};
    // An insertion exactly at an end does not push it: both ends stay at 2, with the three new
    // bytes after them.
    QTest::newRow("insert at the caret stays before it")
        << qint64{2} << qint64{2} << qint64{2} << qint64{0} << qint64{3} << false << qint64{2}
        << qint64{2};
    QTest::newRow("insert between the ends") << qint64{6} << qint64{2} << qint64{4} << qint64{0}
                                             << qint64{2} << false << qint64{8} << qint64{2};
    QTest::newRow("insert after both") << qint64{1} << qint64{2} << qint64{3} << qint64{0}
                                       << qint64{9} << false << qint64{1} << qint64{2};
    // Bytes 2 to 6 go and the caret at 4 was among them, so it falls to 2; the anchor at 1 lies
    // before the change.
    QTest::newRow("remove around the caret") << qint64{4} << qint64{1} << qint64{2} << qint64{5}
                                             << qint64{0} << false << qint64{2} << qint64{1};
    QTest::newRow("remove the whole selection") << qint64{2} << qint64{6} << qint64{2} << qint64{4}
                                                << qint64{0} << false << qint64{2} << qint64{2};
    // The caret stands at the end of what was removed and moves by the difference, 6 - 4 + 1 = 3;
    // the anchor stands at its start and stays.
    QTest::newRow("replace before the caret") << qint64{6} << qint64{2} << qint64{2} << qint64{4}
                                              << qint64{1} << false << qint64{3} << qint64{2};
    QTest::newRow("whole text") << qint64{6} << qint64{2} << qint64{0} << qint64{9} << qint64{3}
                                << true << qint64{0} << qint64{0};
}

void TstTextMotion::selectionFollowsChange() {
    QFETCH(qint64, caret);
    QFETCH(qint64, anchor);
    QFETCH(qint64, position);
    QFETCH(qint64, removed);
    QFETCH(qint64, inserted);
    QFETCH(bool, wholeText);
    Selection selection{caret, anchor, 70};
    TextChange change;
    change.position = position;
    change.removed = removed;
    change.inserted = inserted;
    change.wholeText = wholeText;
    selection.follow(change);
    QTEST(qint64{selection.caret}, "newCaret");
    QTEST(qint64{selection.anchor}, "newAnchor");
    // The column starts at 70 so that both outcomes show: a partial change leaves it, a whole text
    // sets it to 0.
    QCOMPARE(selection.column, wholeText ? 0 : 70);
}

// The caret is at 7 and the anchor at 3; from() and to() put them in order, so the length is 7 - 3
// = 4.
void TstTextMotion::selectionEnds() {
    const Selection backwards{7, 3, 0};
    QCOMPARE(backwards.from(), 3);
    QCOMPARE(backwards.to(), 7);
    QCOMPARE(backwards.length(), 4);
    QVERIFY(!backwards.empty());
    // Both ends count as contained, so 7 is in although the selected bytes are 3 to 6.
    QVERIFY(backwards.contains(3) && backwards.contains(7) && !backwards.contains(8));
    // Each end is cut to the limit by itself: 7 falls to 5 and 3 stays. The result is a new
    // selection.
    const Selection clamped = backwards.clampedTo(5);
    QCOMPARE(clamped.caret, 5);
    QCOMPARE(clamped.anchor, 3);
    const Selection caretOnly{4, 4, 0};
    QVERIFY(caretOnly.empty());
}

// Supplies main() with a QCoreApplication and no GUI. The .moc include is needed because a class
// with Q_OBJECT is defined in a .cpp file, and it has to come after that class.
QTEST_GUILESS_MAIN(TstTextMotion)
#include "tst_text_motion.moc"
