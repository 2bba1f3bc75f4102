// The memo's own view, driven through real key, mouse, wheel, input-method and drop
// events over a text model it does not own.
#include "document/text_model.h"
#include "tests/allocation_limit.h"
#include "tests/desktop_support.h"
#include "ui/selection_mime_data.h"
#include "ui/text_view.h"
#include "ui/windows1250.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <memory>

using velorn::TextModel;
using velorn::TextView;

namespace {

// A line's height as a text document lays out a line of the font: ascent and descent
// together, rounded up.
int lineHeightOf(const QFont& font) {
    // QFontMetricsF keeps the fraction of the height, so the one rounding happens here: 17.25
    // gives 18. The tests work out with this value how many lines fit a viewport, so it has to
    // agree with the step from one drawn line to the next.
    return qCeil(QFontMetricsF(font).height());
}

// The clipboard format in which a selection travels as its exact bytes beside the plain text. The
// plain text turns a NUL into a symbol and CR LF into LF, so the bytes could not be had back from
// it.
const QString BytesFormat = QStringLiteral("application/x-velorn-windows-1250");

// The length is passed along, so a NUL inside the bytes does not end the string: three bytes "a",
// NUL, "b" stay three.
std::string bytesOf(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Keys as words parted by spaces: "\"text" types the text (any character, as a key of its
// own), "Redo" is the platform's key for it, anything else is a key sequence such as
// "Ctrl+Left" or "Shift+End".
void press(QWidget* widget, const QString& keys) {
    // The words are split at spaces before anything else, so a quoted word cannot hold a space
    // itself. The script "Shift+Right \"ab" is one key click followed by two typed characters.
    for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
        // The typed characters go out with Key_unknown, so no key code can match a shortcut or an
        // editing key and the widget sees them by their text alone. The text is taken one UTF-16
        // unit at a time, which fits the characters used here.
        if (token.startsWith(u'"')) {
            for (const QChar ch : token.mid(1))
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), {});
            continue;
        }
        // Only the first combination of a sequence is sent. The platform's redo key is asked for
        // here, since it differs between platforms and cannot be spelled out in a test row.
        const QKeyCombination combination = token == u"Redo" ? QKeySequence(QKeySequence::Redo)[0]
                                                             : QKeySequence::fromString(token)[0];
        // keyClick derives a text from the key as well, so a bare word "x" without the quote types
        // the letter too; some rows below rely on that.
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

// Whether any pixel of the image within `area` has the colour.
bool holdsColour(const QImage& image, const QRect& area, const QColor& colour) {
    // The area is clipped to the image on all four sides, so it may reach outside, and one that
    // lies wholly outside gives false. The match is exact: a pixel that antialiasing has blended
    // with the background does not count.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The events that assistive technology would be sent, kept as the kind, the offset and
// the text.
struct Reported {
    // Decides how the other two fields are to be read, as the recorder below fills them
    // differently for each kind.
    QAccessible::Event type;
    // The offset of the change, the caret's place, or the start of the selection. It counts
    // characters as assistive technology sees them, with a line end as one.
    int position;
    // The text inserted or removed. An update holds both as "removed|inserted", a selection change
    // holds its end as a number, and a caret move leaves it empty.
    QString text;
};
// Where the recorder puts events; null means that nothing is recorded. It points to a vector local
// to a test, so the test sets it back to null before that vector goes, while the view may still
// send events.
std::vector<Reported>* reported = nullptr;

// Given to a view as its sink for accessible events. It flattens each kind of interest into a
// Reported, so that a test can compare a whole sequence by kind, offset and text.
void recordAccessibleEvent(QAccessibleEvent* event) {
    if (!reported)
        return;
    // The kind tells which event class the object is, so each cast below is made only under its
    // own kind.
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        reported->push_back({event->type(), inserted->changePosition(), inserted->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        reported->push_back({event->type(), removed->changePosition(), removed->textRemoved()});
        break;
    }
    case QAccessible::TextUpdated: {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        // Both halves are kept in one string: "c" replaced by "y" is stored as "c|y", and an
        // update that carries neither text as "|".
        reported->push_back({event->type(), updated->changePosition(),
                             updated->textRemoved() + u'|' + updated->textInserted()});
        break;
    }
    case QAccessible::TextCaretMoved:
        reported->push_back(
            {event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
        break;
    case QAccessible::TextSelectionChanged: {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        // The selection's end has no field of its own and goes into the text: a selection from 3
        // to 4 becomes position 3 and text "4".
        reported->push_back({event->type(), selection->selectionStart(),
                             QString::number(selection->selectionEnd())});
        break;
    }
    default:
        break;
    }
}

// Whether the image within `area` is all of one colour.
bool blank(const QImage& image, const QRect& area) {
    // The first pixel sets the colour that the rest must have, whichever colour it is. The top
    // left corner has to lie within the image, as only the right and bottom edges are clipped.
    const QColor first = image.pixelColor(area.topLeft());
    for (int y = area.top(); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = area.left(); x <= std::min(image.width() - 1, area.right()); ++x)
            if (image.pixelColor(x, y) != first)
                return false;
    return true;
}

// The rectangles painted on the viewport.
class PaintRecorder : public QObject {
public:
    // In the order the paint events arrived, in the viewport's own coordinates.
    QList<QRect> rects;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // The event is only looked at. Returning false passes it on, so the viewport still paints
        // itself while it is being recorded.
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

// A left-button mouse event at the place of byte `at`, inside its character cell.
void sendMouse(TextView& view, QEvent::Type type, std::int64_t at, Qt::MouseButtons buttons) {
    // One pixel to the right of the byte's left edge is within the nearer half of its character,
    // so the position found there is `at` and not the one after it. Three pixels down is inside
    // the line.
    QWidget* viewport = view.viewport();
    const QPointF point = view.pointOf(at) + QPoint(1, 3);
    // `buttons` are the buttons still held after the event: the left one for a press or a drag,
    // none for a release. Sending the events directly lets a test hold the button across moves and
    // key presses.
    QMouseEvent event(type, point, viewport->mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

// Qt Test calls init() before and cleanup() after every test and every data row, so each row
// starts with a model and a view of its own. A slot whose name ends in _data fills the table that
// the slot of the same name reads with QFETCH.
class TstTextView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void everyEditFiresTheChangeOnce_data();
    void everyEditFiresTheChangeOnce();
    void undoAndRedoPlaceTheCaret();
    void tabMovesTheFocus();
    void editingKeysBeforeTheWindowsShortcuts_data();
    void editingKeysBeforeTheWindowsShortcuts();
    void readOnlyEditsNothing();
    void equalLoadKeepsEverything();
    void changedLoadStartsAfresh();
    void rewriteShowsTheNewTextAndItsUndoTheOld();
    void undoOfARewriteKeepsTheReadersPlace();
    void undoOfARewriteKeepsTheCaretOutOfALineEnd();

    void anEditOffScreenLeavesThePicture();
    void anEditFromElsewhereKeepsTheCaretInPlace();
    void everyCharacterWhereTheSumsPutIt_data();
    void everyCharacterWhereTheSumsPutIt();
    void endOfALineBeyondFixedPoint_data();
    void endOfALineBeyondFixedPoint();
    void horizontalRangeIsTheWidestLine_data();
    void horizontalRangeIsTheWidestLine();
    void shiftWheelScrollsSideways();
    void caretOntoAShortLineShowsItsStart_data();
    void caretOntoAShortLineShowsItsStart();
    void blinkRepaintsOnlyTheCaret();
    void caretBesideTheLetter_data();
    void caretBesideTheLetter();
    void aPartOfTheViewportPaintsAsTheWhole();
    void underlineStrikeOutAndColour();
    void fontChangeKeepsTheText();
    void fallbackFontsFitTheLine();
    void chosenColourSurvivesAThemeChange();

    void clipboardKeys_data();
    void clipboardKeys();
    void copyCarriesTextAndBytes();
    void pasteFromElsewhereKeepsToTheTable();
    void pasteBeyondMemoryLeavesTheText();
    void editBeyondCapacityLeavesTheText_data();
    void editBeyondCapacityLeavesTheText();
    void selectionTextIsMadeOnceWhenAsked_data();
    void selectionTextIsMadeOnceWhenAsked();
    void primarySelectionIsMadeOnlyWhenAsked();
    void primarySelection();
    void deadKeysCompose();

    void mouseClickAndDrag();
    void shiftClickExtends();
    void doubleAndTripleClick();
    void doubleClickDragSelectsWords();
    void dragBeyondTheEdgeScrolls();
    void dropInsertsAndMoves();
    void dragMovesTheSelection();

    void contextMenu();
    void contextMenuInCzech();
    void inputMethod();
    void preeditGoesWhenTheCaretMoves_data();
    void preeditGoesWhenTheCaretMoves();
    void inputMethodQueries();
    void positionsFollowEveryChange_data();
    void positionsFollowEveryChange();

    void accessibleText_data();
    void accessibleText();
    void accessibleEventsOfEdits();
    void accessibleEditsKeepToTheTable();
    void accessibleLargeText();

private:
    // Declared before the view, which holds a bare pointer to it: members go in reverse order, so
    // the view is destroyed while its model still exists.
    std::unique_ptr<TextModel> model_;
    std::unique_ptr<TextView> view_;
    void show(const std::string& bytes);
};

// The view is made over an empty model and not shown yet, so a test can set a font or a size
// before it calls show(). The small size makes a few hundred short lines or one long line enough
// to need scroll bars.
void TstTextView::init() {
    model_ = std::make_unique<TextModel>();
    view_ = std::make_unique<TextView>(model_.get());
    view_->resize(300, 200);
}

void TstTextView::cleanup() {
    // The view goes first, as it points to the model without owning it. Where a test has already
    // reset the view, this does nothing.
    view_.reset();
    model_.reset();
}

// Loads the bytes and brings the view to the state that key tests need: on screen, in the active
// window and with the focus. The window system answers in its own time, so both waits run the
// event loop until it has.
void TstTextView::show(const std::string& bytes) {
    model_->load(bytes);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    // The caret blinks in the active window only.
    view_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    // Comes after the activation, since a widget has the keyboard focus only in the active window.
    // Tests that compare pictures clear it again, so that no caret is in them.
    view_->setFocus();
}

// Each row gives the text and the caret to start from, the keys, and then the text, the caret and
// the anchor expected. Offsets count bytes, so a line end, CR LF, takes two.
void TstTextView::keys_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("caretAfter");
    QTest::addColumn<qint64>("anchorAfter");
    // The keys are UTF-16 literals, so letters outside ASCII reach the script whatever the
    // encoding of narrow literals. An anchor equal to the caret means that nothing is selected.
    const auto row = [](const char* name, QByteArray start, qint64 caret, const char16_t* keys,
                        QByteArray bytes, qint64 caretAfter, qint64 anchorAfter) {
        QTest::newRow(name) << start << caret << QString::fromUtf16(keys) << bytes << caretAfter
                            << anchorAfter;
    };
    // The three lines start at 0, 8 and 12 and end at 6, 10 and 18. The middle one is shorter than
    // its neighbours, which is what the rows about keeping the column need.
    const QByteArray lines("abcdef\r\nab\r\nabcdef");
    row("typing", "", 0, u"\"ab", "ab", 2, 2);
    // Nine letters give nine bytes, as each letter of the table is a single byte; the caret
    // therefore ends at 9.
    row("Czech letters", "", 0, u"\"žluťoučký", "\x9elu\x9dou\xe8k\xfd", 9, 9);
    // The first two characters are not in Windows-1250 and become question marks. The euro sign
    // is, at 0x80, so the text grows by three bytes in all.
    row("outside the table", "", 0, u"\"中ж€", "??\x80", 3, 3);
    // The symbol U+2400 is how the view shows a NUL, but typing it does not make one: it is a
    // character outside the table like any other and becomes a question mark.
    row("a typed NUL symbol", "", 0, u"\"␀", "?", 1, 1);
    row("a control character types nothing", "ab", 1, u"\"\x01 \"\x1b", "ab", 1, 1);
    row("Tab types nothing", "ab", 1, u"Tab Shift+Tab", "ab", 1, 1);
    row("Enter", "ab", 1, u"Return", "a\r\nb", 3, 3);
    row("Shift+Enter", "ab", 1, u"Shift+Return", "a\r\nb", 3, 3);
    row("keypad Enter", "ab", 1, u"Enter", "a\r\nb", 3, 3);
    row("Backspace", "abc", 2, u"Backspace", "ac", 1, 1);
    row("Backspace joins lines", "a\r\nb", 3, u"Backspace", "ab", 1, 1);
    row("Delete", "abc", 1, u"Del", "ac", 1, 1);
    row("Delete joins lines", "a\r\nb", 1, u"Del", "ab", 1, 1);
    row("Backspace at the start", "ab", 0, u"Backspace", "ab", 0, 0);
    row("Ctrl+Backspace", "abc def", 7, u"Ctrl+Backspace", "abc ", 4, 4);
    row("Ctrl+Delete", "abc def", 0, u"Ctrl+Del", "def", 0, 0);
    // At a line's start the word delete takes the line end and nothing before it: the two bytes at
    // 2 and 3 go, and "ab" stays whole.
    row("Ctrl+Backspace at a line's start", "ab\r\ncd", 4, u"Ctrl+Backspace", "abcd", 2, 2);
    // CR and LF are one step for the caret: from 1, before the CR, to 3, after the LF, and never
    // to 2 between them.
    row("Right over a line end", "a\r\nb", 1, u"Right", "a\r\nb", 3, 3);
    row("Left over a line end", "a\r\nb", 3, u"Left", "a\r\nb", 1, 1);
    // The first step goes over the word and its space, from 0 to 4. The second stops at 7, as the
    // comma begins a run of its own.
    row("Ctrl+Right", "abc def,gh", 0, u"Ctrl+Right Ctrl+Right", "abc def,gh", 7, 7);
    row("Ctrl+Left", "abc def", 7, u"Ctrl+Left", "abc def", 4, 4);
    row("Home and End", lines, 9, u"Home", lines, 8, 8);
    row("End", lines, 8, u"End", lines, 10, 10);
    row("Ctrl+Home", lines, 15, u"Ctrl+Home", lines, 0, 0);
    row("Ctrl+End", lines, 3, u"Ctrl+End", lines, 18, 18);
    // Column 5 does not exist on the middle line, so the caret passes through its end at 10. The
    // wanted column is remembered all the same, and the next step lands on column 5 of the last
    // line, 12 + 5 = 17.
    row("Down keeps the column", lines, 5, u"Down Down", lines, 17, 17);
    row("Up keeps the column", lines, 17, u"Up Up", lines, 5, 5);
    row("Down at the last line", lines, 14, u"Down", lines, 14, 14);
    // With three lines on screen a page moves two: from column 1 of the first line to column 1 of
    // the third, 12 + 1 = 13.
    row("Page Down", lines, 1, u"PgDown", lines, 13, 13);
    row("Page Up", lines, 13, u"PgUp", lines, 1, 1);
    row("Shift+Right selects", "abc", 0, u"Shift+Right Shift+Right", "abc", 2, 0);
    row("Shift+End selects", lines, 1, u"Shift+End", lines, 6, 1);
    row("Shift+Down selects", lines, 1, u"Shift+Down", lines, 9, 1);
    // The caret goes back to the word's start and the anchor stays at 7, so the selection runs
    // backwards.
    row("Ctrl+Shift+Left selects a word", "abc def", 7, u"Ctrl+Shift+Left", "abc def", 4, 7);
    // Without Shift an arrow key only drops the selection and puts the caret at the edge on its
    // own side. The selection is 1 to 3, so Left gives 1 and not 2.
    row("Left ends a selection at its start", "abcd", 1, u"Shift+Right Shift+Right Left", "abcd", 1,
        1);
    row("Right ends a selection at its end", "abcd", 1, u"Shift+Right Shift+Right Right", "abcd", 3,
        3);
    row("typing over a selection", "abcd", 1, u"Shift+Right Shift+Right \"x", "axd", 2, 2);
    row("Backspace over a selection", "abcd", 1, u"Shift+Right Shift+Right Backspace", "ad", 1, 1);
    row("Select all", "ab\r\ncd", 2, u"Ctrl+A", "ab\r\ncd", 6, 0);
    row("Select all, Delete", "ab\r\ncd", 2, u"Ctrl+A Del", "", 0, 0);
    // Both letters go in one undo: characters typed one after another form a single step.
    row("undo and redo", "ab", 2, u"\"cd Ctrl+Z", "ab", 2, 2);
    row("redo", "ab", 2, u"\"cd Ctrl+Z Redo", "abcd", 4, 4);
    // Both redo keys, whatever the platform's own is.
    row("redo by Ctrl+Y", "ab", 2, u"\"cd Ctrl+Z Ctrl+Y", "abcd", 4, 4);
    row("redo by Ctrl+Shift+Z", "ab", 2, u"\"cd Ctrl+Z Ctrl+Shift+Z", "abcd", 4, 4);
}

void TstTextView::keys() {
    QFETCH(QByteArray, start);
    QFETCH(qint64, caret);
    QFETCH(QString, keys);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, caretAfter);
    QFETCH(qint64, anchorAfter);
    show(bytesOf(start));
    // Three lines on screen, so that a page is two.
    view_->resize(300, view_->height() - view_->viewport()->height() + TextView::Margin +
                           3 * lineHeightOf(view_->font()) + 2);
    // Set after the resize. Without the second argument the anchor moves along, so the keys start
    // with nothing selected.
    view_->setCaret(caret);
    press(view_.get(), keys);
    // The comparison is made on byte arrays, which carry their length and show the differing bytes
    // when a row fails.
    QCOMPARE(QByteArray::fromStdString(model_->text()), bytes);
    QCOMPARE(view_->caret(), caretAfter);
    QCOMPARE(view_->anchor(), anchorAfter);
}

void TstTextView::everyEditFiresTheChangeOnce_data() {
    QTest::addColumn<QString>("keys");
    QTest::newRow("typing") << QStringLiteral("\"x");
    QTest::newRow("Enter") << QStringLiteral("Return");
    QTest::newRow("Backspace") << QStringLiteral("Backspace");
    QTest::newRow("Delete") << QStringLiteral("Del");
    QTest::newRow("a word deleted") << QStringLiteral("Ctrl+Backspace");
    QTest::newRow("cut") << QStringLiteral("Shift+Left Ctrl+X");
    // The "c" before the caret is copied, Right drops the selection at 3 and the paste goes in
    // there. Copying must not count as a change, or the total would not be one.
    QTest::newRow("paste") << QStringLiteral("Shift+Left Ctrl+C Right Ctrl+V");
    QTest::newRow("typing over a selection") << QStringLiteral("Shift+Left \"x");
}

void TstTextView::everyEditFiresTheChangeOnce() {
    QFETCH(QString, keys);
    show("abc def");
    view_->setCaret(3);
    // The spy is made after the load and the first caret placement, so it counts only what the
    // keys do.
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    press(view_.get(), keys);
    QCOMPARE(changes.count(), 1);
    // One Ctrl+Z has to bring back the first text in every row, so each row's edit, a replaced
    // selection included, must be a single undo step.
    press(view_.get(), QStringLiteral("Ctrl+Z"));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(model_->text(), std::string("abc def"));
    press(view_.get(), QStringLiteral("Redo"));
    QCOMPARE(changes.count(), 3);
    // Moving the caret or selecting changes nothing.
    press(view_.get(), QStringLiteral("Left Shift+Home Ctrl+End"));
    QCOMPARE(changes.count(), 3);
}

void TstTextView::undoAndRedoPlaceTheCaret() {
    // The length is given because the literal holds a NUL, at which a plain string would end.
    show(std::string("a\0b", 3));
    view_->setCaret(1);
    press(view_.get(), QStringLiteral("Del"));
    QCOMPARE(model_->text(), std::string("ab"));
    press(view_.get(), QStringLiteral("Ctrl+End Ctrl+Z"));
    // A loaded NUL comes back.
    QCOMPARE(model_->text(), std::string("a\0b", 3));
    // After the undo the caret stands behind the byte brought back, at 1 + 1 = 2; after the redo
    // it stands where the byte was taken out, at 1.
    QCOMPARE(view_->caret(), 2);
    press(view_.get(), QStringLiteral("Redo"));
    QCOMPARE(model_->text(), std::string("ab"));
    QCOMPARE(view_->caret(), 1);
}

void TstTextView::tabMovesTheFocus() {
    // The models are declared before the window, which owns the views. Locals go in reverse order,
    // so the views are gone before the models they point to.
    TextModel first;
    TextModel other;
    QWidget window;
    auto* view = new TextView(&first, &window);
    auto* next = new TextView(&other, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    // Tab and Backtab have to reach the focus handling of the window. The models are compared at
    // the end to show that neither key left a tab character behind.
    QTest::keyClick(view, Qt::Key_Tab);
    QVERIFY(next->hasFocus());
    QTest::keyClick(next, Qt::Key_Backtab);
    QVERIFY(view->hasFocus());
    QCOMPARE(first.text(), std::string());
    QCOMPARE(other.text(), std::string());
}

// The expected bytes tell that the view handled the key: with the caret at 1 in "abc", Del leaves
// "ac" and X gives "axbc". For Ctrl+A and Home the text stays, so there only the count of
// triggered actions speaks.
void TstTextView::editingKeysBeforeTheWindowsShortcuts_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Delete") << QStringLiteral("Del") << QByteArray("ac");
    QTest::newRow("Backspace") << QStringLiteral("Backspace") << QByteArray("bc");
    QTest::newRow("a letter") << QStringLiteral("X") << QByteArray("axbc");
    QTest::newRow("Ctrl+A") << QStringLiteral("Ctrl+A") << QByteArray("abc");
    QTest::newRow("Home") << QStringLiteral("Home") << QByteArray("abc");
}

// A window's action with the same key as an editing key does not take it from the view.
void TstTextView::editingKeysBeforeTheWindowsShortcuts() {
    QFETCH(QString, key);
    QFETCH(QByteArray, bytes);
    // Outlives the window and the view in it, as it is declared first.
    TextModel model;
    model.load("abc");
    QWidget window;
    auto* view = new TextView(&model, &window);
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(key));
    window.addAction(action);
    QSignalSpy triggered(action, &QAction::triggered);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    view->setCaret(1);
    // Through the window, where shortcuts are looked for first.
    const QKeyCombination combination = QKeySequence(key)[0];
    QTest::keyClick(window.windowHandle(), combination.key(), combination.keyboardModifiers());
    // The action has the very same key, so a count of zero means that the view claimed it before
    // the window's shortcut could fire.
    QCOMPARE(triggered.count(), 0);
    QCOMPARE(QByteArray::fromStdString(model.text()), bytes);
    // Read-only, the keys that edit go to the window.
    if (key == u"Del" || key == u"Backspace" || key == u"X") {
        // Ctrl+A and Home are left out of this part: they edit nothing.
        view->setReadOnly(true);
        QTest::keyClick(window.windowHandle(), combination.key(), combination.keyboardModifiers());
        QCOMPARE(triggered.count(), 1);
    }
}

void TstTextView::readOnlyEditsNothing() {
    show("abc");
    view_->setReadOnly(true);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    // The script has every way in from the keyboard: a typed character, Enter, both deleting keys,
    // paste and undo. Text committed by an input method comes by another path, so it follows as an
    // event of its own.
    press(view_.get(), QStringLiteral("\"x Return Backspace Del Ctrl+V Ctrl+Z"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("y"));
    QApplication::sendEvent(view_.get(), &commit);
    QCOMPARE(model_->text(), std::string("abc"));
    QCOMPARE(changes.count(), 0);
    // The caret still moves, selects and copies.
    press(view_.get(), QStringLiteral("Shift+End Ctrl+C Ctrl+X"));
    // Ctrl+X still leaves the selection and the text alone, and the clipboard holds what Ctrl+C
    // put there.
    QCOMPARE(view_->selectedBytes(), std::string("abc"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
    QCOMPARE(model_->text(), std::string("abc"));
    view_->setReadOnly(false);
    // The whole text is still selected, so the first key after the view becomes editable again
    // replaces "abc" with "x".
    press(view_.get(), QStringLiteral("\"x"));
    QCOMPARE(model_->text(), std::string("x"));
}

void TstTextView::equalLoadKeepsEverything() {
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += std::string(200, 'a') + "\r\n";
    show(text);
    // A caret in the middle of a long line in the middle of a long text forces both bars away from
    // zero. A view that wrongly started afresh would therefore show it in either of them.
    view_->setCaret(model_->lineStart(150) + 120);
    // The typed character and its removal leave the text equal to what was loaded but fill the
    // undo history. Shift+Left then leaves the anchor one byte after the caret.
    press(view_.get(), QStringLiteral("\"x Backspace Shift+Left"));
    const std::int64_t caret = view_->caret();
    const int top = view_->verticalScrollBar()->value();
    const int left = view_->horizontalScrollBar()->value();
    QVERIFY(top > 0 && left > 0);
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    // load() compares the text with what it already holds and returns false when nothing changes.
    // The selection, both scroll positions and the history then have to survive.
    QVERIFY(!model_->load(text));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(view_->caret(), caret);
    QCOMPARE(view_->anchor(), caret + 1);
    QCOMPARE(view_->verticalScrollBar()->value(), top);
    QCOMPARE(view_->horizontalScrollBar()->value(), left);
    QVERIFY(model_->canUndo());
}

void TstTextView::changedLoadStartsAfresh() {
    // The first line is wider than the viewport, so the horizontal bar has a range that the load
    // has to take back to zero.
    show(std::string(500, 'a') + "\r\nb");
    press(view_.get(), QStringLiteral("Ctrl+End \"x"));
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    // A load with other bytes returns true, tells of one change and drops the history, so the
    // typed "x" cannot be undone into the new text.
    QVERIFY(model_->load("other"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(view_->caret(), 0);
    QCOMPARE(view_->anchor(), 0);
    QCOMPARE(view_->horizontalScrollBar()->value(), 0);
    QVERIFY(!model_->canUndo());
}

void TstTextView::everyCharacterWhereTheSumsPutIt_data() {
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("scrolled");
    QTest::newRow("at the start") << 1 << 0;
    // Far into a long line, where only its part on screen is drawn.
    QTest::newRow("scrolled sideways") << 5000 << 123457;
}

// Drawn in runs, each character lands where the sum of the advances before it puts it:
// the same picture as each character drawn on its own at that place.
void TstTextView::everyCharacterWhereTheSumsPutIt() {
    QFETCH(int, repeat);
    QFETCH(int, scrolled);
    const QString line =
        QStringLiteral("Příliš žluťoučký kůň\túpěl ďábelské ódy WiWiWi.,;|").repeated(repeat);
    // One byte stands for one character in this encoding, so index i means the same character in
    // `line` and in `bytes`. The loop below relies on it.
    const std::string bytes = velorn::encodeWindows1250(line);
    show(bytes);
    // A caret would be in the view's picture and not in the one drawn here.
    view_->clearFocus();
    view_->horizontalScrollBar()->setValue(scrolled);
    // Makes sure that the bar took the value and did not clip it to its range, as the sums below
    // are made with `scrolled`.
    QCOMPARE(view_->horizontalScrollBar()->value(), scrolled);
    const QImage drawn = view_->viewport()->grab().toImage();
    // The second picture takes the size, the format and the pixel ratio of the first, as images
    // compare equal only if these agree too.
    QImage alone(drawn.size(), drawn.format());
    alone.setDevicePixelRatio(drawn.devicePixelRatio());
    alone.fill(view_->palette().color(QPalette::Base));
    QPainter painter(&alone);
    QFont font = view_->font();
    // Each character is drawn alone here, so nothing can be shaped or kerned with a neighbour. The
    // font has to be asked for in the same way as the view draws with it, or glyphs could differ.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setKerning(false);
    painter.setFont(font);
    painter.setPen(view_->palette().color(QPalette::Text));
    const int ascent = QFontMetrics(font).ascent();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // xOf() counts in 64ths of a pixel from the line's start. The scroll is taken off in the
        // same units before the division, so the fraction of a pixel survives: 650 units,
        // unscrolled, are 10.15625 pixels after the margin.
        const double x =
            TextView::Margin +
            static_cast<double>(model_->xOf(static_cast<std::int64_t>(i)) - scrolled * 64) / 64;
        // Tabs and spaces leave no ink. Characters more than 100 pixels outside the picture are
        // passed over, while those nearer are drawn, as part of a glyph could still reach into it.
        if (bytes[i] == '\t' || bytes[i] == ' ' || x < -100 || x > alone.width() + 100)
            continue;
        painter.drawText(QPointF(x, TextView::Margin + ascent),
                         line.mid(static_cast<qsizetype>(i), 1));
    }
    painter.end();
    QCOMPARE(drawn, alone);
}

void TstTextView::anEditFromElsewhereKeepsTheCaretInPlace() {
    show("one\r\ntwo\r\nthree");
    view_->setCaret(5);
    // The second argument keeps the anchor where it was, so the selection runs from 5, the start
    // of "two", to 12, inside "three".
    view_->setCaret(12, true);
    // Two bytes go in before both ends, so both move by two: 5 to 7 and 12 to 14.
    model_->insert(1, "xx");
    QCOMPARE(view_->anchor(), 7);
    QCOMPARE(view_->caret(), 14);
    // The bytes 10 to 15 go, and the caret at 14 is among them, so it falls back to the start of
    // the gap, 10. The anchor at 7 lies before the gap and stays, which leaves just "two"
    // selected.
    model_->remove(10, 6);
    QCOMPARE(view_->anchor(), 7);
    QCOMPARE(view_->caret(), 10);
    QCOMPARE(view_->selectedBytes(), std::string("two"));
}

// An edit far below the viewport leaves the picture alone, and scrolling there shows it.
void TstTextView::rewriteShowsTheNewTextAndItsUndoTheOld() {
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    show(text);
    // Puts the caret and the scroll far beyond anything the short text has, so both must be
    // brought into range by the change.
    view_->setCaret(model_->lineStart(1500) + 4);
    QVERIFY(view_->verticalScrollBar()->value() > 1400);
    view_->clearFocus();
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    const std::string shorter = "short\r\ntext";
    // The callback writes the whole new text into the sink and returns true to have it taken. The
    // model swaps the text in one undo step, which the undo below reverses.
    QVERIFY(model_->rewrite([&](velorn::ByteSink& sink) {
        sink.write(shorter);
        return true;
    }));
    QCOMPARE(changes.count(), 1);
    QVERIFY(view_->caret() <= model_->size());
    // Two lines fit the viewport, so nothing is left to scroll.
    QCOMPARE(view_->verticalScrollBar()->maximum(), 0);
    // Drawn as a view that was given the new text from the start draws it.
    TextModel fresh;
    fresh.load(shorter);
    TextView freshView(&fresh);
    freshView.resize(view_->size());
    freshView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&freshView));
    // Neither view may show a caret, as the two carets stand at different places in their text.
    freshView.clearFocus();
    QCOMPARE(view_->viewport()->grab().toImage(), freshView.viewport()->grab().toImage());
    // The undo brings back every line, within the scroll range.
    view_->undo();
    QCOMPARE(changes.count(), 2);
    QVERIFY(model_->text() == text);
    // The bar counts lines. The text has 2001 of them, the last one empty, and the lines that fit
    // in full need no scrolling: with room for ten the largest value would be 1991.
    QCOMPARE(view_->verticalScrollBar()->maximum(),
             2001 - (view_->viewport()->height() - TextView::Margin) / lineHeightOf(view_->font()));
    QVERIFY(view_->caret() <= model_->size());
    // Painting right after the undo takes the view through its new state, where a scroll or caret
    // kept from the short text could be out of range.
    static_cast<void>(view_->viewport()->grab());
    view_->redo();
    QCOMPARE(model_->text(), shorter);
    QVERIFY(view_->caret() <= model_->size());
}

// Undo and redo of a step that swapped the whole text (every match replaced) leave the
// caret at its offset and the scroll where it was, not at the text's end or its top.
void TstTextView::undoOfARewriteKeepsTheReadersPlace() {
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    show(text);
    QVERIFY(model_->rewrite([&](velorn::ByteSink& sink) {
        std::string renamed = text;
        // Changing letters one for one keeps the length, so every offset means the same place in
        // both texts and the caret can be expected at the very same number.
        std::replace(renamed.begin(), renamed.end(), 'l', 'L');
        sink.write(renamed);
        return true;
    }));
    const std::int64_t caret = model_->lineStart(1000) + 2;
    // Set after the rewrite, so the undo has to keep the reader's present place and not one
    // remembered from before the step.
    view_->setCaret(caret);
    const int scroll = view_->verticalScrollBar()->value();
    QVERIFY(scroll > 900);
    view_->undo();
    QVERIFY(model_->text() == text);
    QCOMPARE(view_->caret(), caret);
    QVERIFY(!view_->hasSelection());
    QCOMPARE(view_->verticalScrollBar()->value(), scroll);
    view_->redo();
    QCOMPARE(model_->byteAt(0), 'L');
    QCOMPARE(view_->caret(), caret);
    QCOMPARE(view_->verticalScrollBar()->value(), scroll);
}

// The caret's offset in the text replaced may lie between a CR and its LF in the text
// brought back: it goes before the line end.
void TstTextView::undoOfARewriteKeepsTheCaretOutOfALineEnd() {
    show("ab\r\ncd");
    QVERIFY(model_->rewrite([](velorn::ByteSink& sink) {
        sink.write("abc\r\nd");
        return true;
    }));
    // In "abc\r\nd" offset 3 is a proper place, before the CR. In "ab\r\ncd" the CR is at 2 and
    // the LF at 3, so the same offset falls between them and has to become 2.
    view_->setCaret(3);
    view_->undo();
    QCOMPARE(model_->text(), std::string("ab\r\ncd"));
    QCOMPARE(view_->caret(), 2);
    QCOMPARE(view_->anchor(), 2);
}

void TstTextView::anEditOffScreenLeavesThePicture() {
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += "line " + std::to_string(line) + "\r\n";
    show(text);
    view_->clearFocus();
    const QImage top = view_->viewport()->grab().toImage();
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    // The line is far below the viewport: the change is told of, but no pixel on screen may
    // differ.
    model_->insert(model_->lineStart(1500), "WWWWWWWW");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(view_->viewport()->grab().toImage(), top);
    QCOMPARE(view_->verticalScrollBar()->maximum(),
             2001 - (view_->viewport()->height() - TextView::Margin) / lineHeightOf(view_->font()));
    // Placing the caret scrolls to it, which shows that the view did take the edit in and draws
    // other lines now.
    view_->setCaret(model_->lineStart(1500));
    QVERIFY(view_->verticalScrollBar()->value() > 1400);
    QVERIFY(view_->viewport()->grab().toImage() != top);
}

void TstTextView::endOfALineBeyondFixedPoint_data() {
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("wide");
    QTest::newRow("scroll bar in pixels") << 40 << false;
    // Wider than the scroll bar's int can count in pixels.
    QTest::newRow("scroll bar in units of pixels") << 400 << true;
}

// A line wider than Qt's 26.6 fixed point can place (2^31 / 64 pixels): its end is drawn
// where the caret is, within the viewport, and the scroll bar reaches it.
void TstTextView::endOfALineBeyondFixedPoint() {
    QFETCH(int, pixels);
    QFETCH(bool, wide);
    QFont font = view_->font();
    font.setPixelSize(pixels);
    view_->setFont(font);
    const std::int64_t length = 4'000'000;
    show(std::string(static_cast<std::size_t>(length), 'W') + "|");
    // Widths are in 64ths of a pixel, and 2^31 of them are 33,554,432 pixels. The 64-bit type
    // keeps the shift from overflowing an int.
    QVERIFY(model_->widestLine() / 64 > (std::int64_t{1} << 31) / 64);
    QCOMPARE(view_->horizontalUnit() > 1, wide);
    // The text's width is rounded up to whole pixels, so 129 units give (129 + 63) / 64 = 3. The
    // margin is added on both sides, and one pixel more.
    const std::int64_t width = (model_->widestLine() + 63) / 64 + 2 * TextView::Margin + 1;
    const std::int64_t unit = view_->horizontalUnit();
    // horizontalUnit() is the number of pixels in one step of the bar. The division rounds up, so
    // the last step still reaches the line's end: 1001 pixels at 10 a step take 101 steps. With a
    // unit of 1 this is the plain difference.
    QCOMPARE(std::int64_t{view_->horizontalScrollBar()->maximum()},
             (width - view_->viewport()->width() + unit - 1) / unit);
    press(view_.get(), QStringLiteral("End"));
    // The text is the 4,000,000 letters and the bar after them, so the end of the line is one past
    // `length`.
    QCOMPARE(view_->caret(), length + 1);
    const QRect caret = view_->caretRect();
    QVERIFY(caret.left() > 20 && caret.right() < view_->viewport()->width());
    view_->clearFocus();
    const QImage image = view_->viewport()->grab().toImage();
    // The bar before the caret, and W's to its left.
    const QColor text = view_->palette().color(QPalette::Text);
    QVERIFY(holdsColour(image, QRect(caret.x() - pixels / 2, caret.y(), pixels / 2, caret.height()),
                        text));
    QVERIFY(holdsColour(image, QRect(0, caret.y(), caret.x() - 20, caret.height()), text));
}

// A font that lacks the Czech letters has them drawn by another font: the line is as high
// as that font needs, so no háček reaches into the line above.
void TstTextView::fallbackFontsFitTheLine() {
    const QFont font(QStringLiteral("Tomson Talks"), 20);
    // Without this font the system would give another that may well have the Czech letters, and
    // the rest would prove nothing.
    QVERIFY2(QFontInfo(font).family() == font.family(), "needs fonts-tomsontalks (scripts/deps)");
    QVERIFY(!QRawFont::fromFont(font).supportsCharacter(QChar(u'Č')));
    view_->setFont(font);
    view_->resize(400, 200);
    show(velorn::encodeWindows1250(QStringLiteral("\r\nČŘŠŽĚčřšžě")));
    view_->setCaret(0);
    view_->clearFocus(); // no caret drawn
    // The first line is empty, so the caret's rectangle at offset 0 gives that line's place and
    // height, and any ink within it must have come from the line below.
    const QRect firstLine = view_->caretRect();
    const int secondLine = firstLine.y() + firstLine.height();
    const QImage image = view_->viewport()->grab().toImage();
    // The rows counted below are widget pixels, which are image pixels only at a ratio of one.
    QCOMPARE(image.devicePixelRatio(), 1.0);
    const QColor base = view_->palette().color(QPalette::Base);
    // True if any row from `top` up to but not including `bottom` has a pixel that differs from
    // the background. The range is clipped to the image.
    const auto inked = [&](int top, int bottom) {
        for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != base)
                    return true;
        return false;
    };
    // The second line must have ink, or the blank first line would say nothing about letters that
    // reach upwards.
    QVERIFY(inked(secondLine, secondLine + firstLine.height()));
    QVERIFY(!inked(firstLine.y(), secondLine));
}

void TstTextView::caretOntoAShortLineShowsItsStart_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<bool>("fromTheStart");
    // A line of 60 000 characters, then "konec"; the caret at the end of the long line.
    const qint64 end = 60'000 + 2 + 5;
    QTest::newRow("Ctrl+End") << "Ctrl+End" << end << true;
    QTest::newRow("Down") << "Down" << end << true;
    QTest::newRow("Ctrl+End, Left") << "Ctrl+End Left" << end - 1 << true;
    // Within the long line the view moves only as far as the caret needs.
    QTest::newRow("Left on the long line") << "Left" << qint64{59'999} << false;
    QTest::newRow("Ctrl+Left on the long line") << "Ctrl+Left" << qint64{0} << true;
}

// Onto a line that fits the viewport, from far along a long one, the view shows the line
// from its start, not only the caret's end of it.
void TstTextView::caretOntoAShortLineShowsItsStart() {
    QFETCH(QString, keys);
    QFETCH(qint64, caret);
    QFETCH(bool, fromTheStart);
    show(std::string(60'000, 'x') + "\r\nkonec");
    press(view_.get(), QStringLiteral("End"));
    QVERIFY(view_->horizontalScrollBar()->value() > 0);
    press(view_.get(), keys);
    QCOMPARE(view_->caret(), caret);
    // The two sides are compared as booleans, so the row that stays on the long line demands a bar
    // away from zero just as the others demand zero.
    QCOMPARE(view_->horizontalScrollBar()->value() == 0, fromTheStart);
    const QRect shown = view_->caretRect();
    // Wherever the view has scrolled, the caret's whole rectangle has to be within the viewport.
    QVERIFY(shown.left() >= 0 && shown.right() < view_->viewport()->width());
}

void TstTextView::horizontalRangeIsTheWidestLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("short") << QByteArray("ab\r\nc");
    // The rows put the widest line first, last, and after a hundred short ones, and make one wide
    // by tabs alone, so the width cannot come from the first line or from a count of characters.
    QTest::newRow("second line widest") << QByteArray("ab\r\n") + QByteArray(300, 'x');
    QTest::newRow("tabs") << QByteArray("\t\t\t\t\t\t\tx\r\nab");
    QTest::newRow("many lines") << QByteArray("abc\r\n").repeated(100) + QByteArray(200, 'm');
}

void TstTextView::horizontalRangeIsTheWidestLine() {
    QFETCH(QByteArray, text);
    show(bytesOf(text));
    const std::int64_t widest = (model_->widestLine() + 63) / 64;
    QScrollBar* bar = view_->horizontalScrollBar();
    QCOMPARE(view_->horizontalUnit(), std::int64_t{1});
    // The range is the text with a margin on both sides and one pixel more, less what the viewport
    // shows. A text that fits gives a negative number, which becomes zero.
    QCOMPARE(
        std::int64_t{bar->maximum()},
        std::max<std::int64_t>(0, widest + 2 * TextView::Margin + 1 - view_->viewport()->width()));
    // Typing a wider line widens it at once, and undo narrows it again.
    const int before = bar->maximum();
    // The letters go onto the last line, and 60 of them make it wider than the widest line in each
    // of the rows. They are one undo step, so a single Ctrl+Z has to give the old range back.
    press(view_.get(), QStringLiteral("Ctrl+End"));
    press(view_.get(), QLatin1Char('"') + QString(60, u'W'));
    QVERIFY(bar->maximum() > before);
    press(view_.get(), QStringLiteral("Ctrl+Z"));
    QCOMPARE(bar->maximum(), before);
}

void TstTextView::shiftWheelScrollsSideways() {
    // Text wide and tall enough that both bars can move, so the bar that stays still does so by
    // choice and not for want of a range.
    show(std::string(2000, 'x') + "\r\n" + std::string(2000, 'x') + std::string(200, '\n'));
    QScrollBar* horizontal = view_->horizontalScrollBar();
    QScrollBar* vertical = view_->verticalScrollBar();
    const QPoint at = view_->viewport()->rect().center();
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // An angle of -120 is one notch towards the user. The wheel itself turns vertically in
        // both cases, and only the modifier differs.
        QWheelEvent event(at, view_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view_->viewport(), &event);
    };
    wheel(Qt::ShiftModifier);
    QVERIFY(horizontal->value() > 0);
    QCOMPARE(vertical->value(), 0);
    const int sideways = horizontal->value();
    // The plain notch has to move the vertical bar and leave the sideways position that the first
    // one reached.
    wheel(Qt::NoModifier);
    QVERIFY(vertical->value() > 0);
    QCOMPARE(horizontal->value(), sideways);
}

void TstTextView::blinkRepaintsOnlyTheCaret() {
    if (QGuiApplication::styleHints()->cursorFlashTime() <= 0)
        QSKIP("The platform asks for a caret that does not blink.");
    show("some text\r\nmore");
    view_->setCaret(3);
    // Paints still due from showing the window and placing the caret go by before the recorder
    // listens, as they would cover more than the caret.
    QTest::qWait(50);
    PaintRecorder recorder;
    view_->viewport()->installEventFilter(&recorder);
    // Two blinks: off and on again.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.rects.size() >= 2,
                             QGuiApplication::styleHints()->cursorFlashTime() * 3);
    // Each recorded rectangle must be the caret's own. The caret has not moved since, so
    // caretRect() still gives the place that was repainted.
    for (const QRect& rect : recorder.rects)
        QCOMPARE(rect, view_->caretRect());
}

void TstTextView::caretBesideTheLetter_data() {
    QTest::addColumn<QString>("scale");
    // The empty scale stands for the scale the tests already run at, and its row is named "1".
    for (const char* scale : {"", "1.25", "1.5", "1.75"})
        QTest::newRow(*scale ? scale : "1") << QString::fromLatin1(scale);
}

// The caret is drawn beside the letter before it, on pixels the letters leave blank, at
// fractional scales too, where a letter's end falls inside a pixel.
void TstTextView::caretBesideTheLetter() {
    QFETCH(QString, scale);
    // The row with no scale goes straight on to the checks below. The others ask atScale() first
    // and go no further here when it gives false.
    if (!scale.isEmpty() && !testing_support::atScale(scale))
        return;
    QFont font = view_->font();
    font.setPixelSize(15);
    view_->setFont(font);
    // Each caret is put after a letter that a blank follows, which reaches back into no
    // pixel of it.
    const std::string text = "W m H E ab x WW mm HH EE MM NN";
    show(text);
    const QColor base = view_->palette().color(QPalette::Base);
    for (std::int64_t at = 1; at <= static_cast<std::int64_t>(text.size()); ++at) {
        // Only places with a blank or the text's end to the right are tried. In "ab x" that is
        // after the "b" and after the "x", but not between "a" and "b".
        if (at < static_cast<std::int64_t>(text.size()) &&
            text[static_cast<std::size_t>(at)] != ' ')
            continue;
        view_->setFocus();
        view_->setCaret(at);
        // The two pictures differ in the caret alone: with the focus it is drawn, without it it is
        // not. Setting the caret just before makes it show at once.
        const QImage with = view_->viewport()->grab().toImage();
        view_->clearFocus();
        const QImage without = view_->viewport()->grab().toImage();
        int changed = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y))
                    continue;
                ++changed;
                // Every pixel that the caret changed must have been plain background without it,
                // so the caret covers no part of a letter, not even an antialiased edge.
                QVERIFY2(without.pixelColor(x, y) == base,
                         qPrintable(QStringLiteral("at %1, pixel %2,%3").arg(at).arg(x).arg(y)));
            }
        }
        // At least one pixel has to change, or a caret that is not drawn at all would pass.
        QVERIFY(changed > 0);
    }
}

// A repaint of a narrow part (the caret's blink) draws there what a repaint of the whole
// draws: glyphs that reach into it from either side included.
void TstTextView::aPartOfTheViewportPaintsAsTheWhole() {
    QFont font = view_->font();
    // Large slanted letters lean out of their cells on both sides, which gives a narrow column
    // parts of its neighbours' glyphs to draw.
    font.setPixelSize(30);
    font.setItalic(true);
    view_->setFont(font);
    show("WWWW fff\r\nWWWW");
    view_->clearFocus();
    const QImage whole = view_->viewport()->grab().toImage();
    // Columns at and just after places between glyphs, where the glyph before reaches.
    for (const std::int64_t at : {1, 2, 3, 6, 7, 8}) {
        for (int dx = 0; dx < 4; ++dx) {
            // One pixel wide and as high as a line. The four steps of `dx` cover the columns where
            // the glyph before leans over the boundary.
            const QRect column(view_->pointOf(at) + QPoint(dx, 0),
                               QSize(1, view_->caretRect().height()));
            QImage part = whole.copy();
            // The column alone is painted onto a copy of the whole picture, at its own place. If
            // the narrow paint draws anything else there, or leaves a glyph out, the copy no
            // longer equals the original.
            view_->viewport()->render(&part, column.topLeft(), QRegion(column));
            QCOMPARE(part, whole);
        }
    }
}

void TstTextView::underlineStrikeOutAndColour() {
    show("Underlined text");
    view_->clearFocus();
    const QImage plain = view_->viewport()->grab().toImage();
    QFont font = view_->font();
    font.setUnderline(true);
    view_->setFont(font);
    const QImage underlined = view_->viewport()->grab().toImage();
    QVERIFY(underlined != plain);
    // The underline goes before the strike-out comes, so each picture shows one of them only and
    // the two can be told apart.
    font.setUnderline(false);
    font.setStrikeOut(true);
    view_->setFont(font);
    const QImage struck = view_->viewport()->grab().toImage();
    QVERIFY(struck != plain);
    QVERIFY(struck != underlined);
    font.setStrikeOut(false);
    view_->setFont(font);
    // With both lines off again the picture must be the first one to the pixel, so nothing of them
    // is kept between font changes.
    QCOMPARE(view_->viewport()->grab().toImage(), plain);

    QPalette palette = view_->palette();
    palette.setColor(QPalette::Text, QColor(200, 0, 0));
    view_->setPalette(palette);
    const QImage red = view_->viewport()->grab().toImage();
    QVERIFY(holdsColour(red, red.rect(), QColor(200, 0, 0)));
    // The plain picture is searched for the same colour, which shows that the red came from the
    // palette and was not there before.
    QVERIFY(!holdsColour(plain, plain.rect(), QColor(200, 0, 0)));
}

void TstTextView::chosenColourSurvivesAThemeChange() {
    show("Text");
    view_->clearFocus();
    QPalette chosen = view_->palette();
    // Setting the role on the view's own palette marks it as chosen, so a later change of the
    // application's palette must leave it alone.
    chosen.setColor(QPalette::Text, QColor(0, 0, 200));
    view_->setPalette(chosen);
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // The picture is taken under the dark palette, and the old one is put back before the checks:
    // a check that fails leaves the function, and the tests after it would run with dark colours.
    const QImage image = view_->viewport()->grab().toImage();
    QApplication::setPalette(before);
    QVERIFY(holdsColour(image, image.rect(), QColor(0, 0, 200)));
    QVERIFY(!holdsColour(image, image.rect(), QColor(230, 230, 230)));
}

void TstTextView::fontChangeKeepsTheText() {
    show("a\tb");
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    const std::int64_t before = model_->xOf(3);
    QFont font = view_->font();
    // pixelSize() is -1 for a font whose size was given in points, and a fixed size is used then.
    // Either way the letters grow.
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() * 3 : 40);
    view_->setFont(font);
    QCOMPARE(changes.count(), 0);
    // Offset 3 is the line's end. The "b" starts at the tab stop and is wider now, so the end
    // moves right although the stop does not.
    QVERIFY(model_->xOf(3) > before);
    // The tab stop stays at 80 pixels.
    QCOMPARE(model_->xOf(2), 80 * 64);
}

void TstTextView::clipboardKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Ctrl+C, Ctrl+V") << QStringLiteral("Ctrl+C End Ctrl+V") << QByteArray("abcab");
    // Both pairs of keys must give what Ctrl with a letter gives. After a copy "ab" is added to
    // "abc"; after a cut it is added to the "c" that is left.
    QTest::newRow("Ctrl+Insert, Shift+Insert")
        << QStringLiteral("Ctrl+Ins End Shift+Ins") << QByteArray("abcab");
    QTest::newRow("Ctrl+X, Ctrl+V") << QStringLiteral("Ctrl+X End Ctrl+V") << QByteArray("cab");
    QTest::newRow("Shift+Delete, Shift+Insert")
        << QStringLiteral("Shift+Del End Shift+Ins") << QByteArray("cab");
}

void TstTextView::clipboardKeys() {
    QFETCH(QString, keys);
    QFETCH(QByteArray, bytes);
    show("abc");
    // Whatever an earlier test copied goes first, so a copy that does nothing cannot paste old
    // text.
    QApplication::clipboard()->clear();
    press(view_.get(), QStringLiteral("Shift+Right Shift+Right"));
    press(view_.get(), keys);
    QCOMPARE(QByteArray::fromStdString(model_->text()), bytes);
}

void TstTextView::copyCarriesTextAndBytes() {
    // All byte values but CR and LF, which come only as a pair at the end, 254 + 4 bytes in all.
    // The last byte is a no-break space, which must not turn into a plain one.
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\r' && byte != '\n')
            every += static_cast<char>(byte);
    every += "\r\nx\xA0";
    show(every);
    press(view_.get(), QStringLiteral("Ctrl+A Ctrl+C"));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied);
    // Nothing is made of the text until someone asks for it.
    const auto* offered = qobject_cast<const velorn::SelectionMimeData*>(copied);
    QVERIFY(offered);
    // Asked before anything below reads the text, as the first call of text() raises the count.
    QCOMPARE(offered->textsMade(), 0);
    QString expected = velorn::decodeWindows1250(every);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(copied->text(), expected);
    // The NUL appears as its symbol in the plain text, which a paste from the text alone would
    // turn into a question mark. The byte format is what keeps it.
    QVERIFY(copied->text().contains(QChar(0x2400)));
    QVERIFY(copied->text().contains(QChar(0xA0)));
    QCOMPARE(bytesOf(copied->data(BytesFormat)), every);
    // Pasted back, every byte is itself again, the NUL too.
    TextModel other;
    other.load("<>");
    TextView to(&other);
    to.setCaret(1);
    QTest::keyClick(&to, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(other.text(), "<" + every + ">");
}

void TstTextView::pasteFromElsewhereKeepsToTheTable() {
    show("");
    // The clipboard takes ownership of the object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("ž中\nx␀\r\ny"));
    QApplication::clipboard()->setMimeData(data);
    press(view_.get(), QStringLiteral("Ctrl+V"));
    // The lone LF becomes a CR LF and the CR LF stays a single line end, while the two characters
    // outside the table become question marks. All of it is one undo step.
    QCOMPARE(model_->text(), std::string("\x9e?\r\nx?\r\ny"));
    QCOMPARE(model_->undoSteps(), 1);
}

// Out of memory made real: the paste fails, the text stays, and the view says why; no
// exception leaves the key's handling.
void TstTextView::pasteBeyondMemoryLeavesTheText() {
    show("ab");
    view_->setCaret(1);
    // The clipboard's text, four megabytes of UTF-16, is made before the limit is set, so only the
    // view's own work runs against it.
    QApplication::clipboard()->setText(QString(2'000'000, u'x'));
    QSignalSpy failed(view_.get(), &TextView::editFailed);
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    {
        // The limit holds for this block alone. The checks after it, and the second paste, have
        // the memory they need.
        const testing_support::AllocationLimit limit(1'000'000);
        press(view_.get(), QStringLiteral("Ctrl+V"));
    }
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.front().front().toString(), QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(changes.count(), 0);
    // Text, caret and history are all as before, so an edit that fails halfway must not have
    // touched any of them.
    QCOMPARE(model_->text(), std::string("ab"));
    QCOMPARE(view_->caret(), 1);
    QVERIFY(!model_->canUndo());
    // With the memory there, the same paste goes in.
    press(view_.get(), QStringLiteral("Ctrl+V"));
    QCOMPARE(model_->size(), 2'000'002);
}

void TstTextView::editBeyondCapacityLeavesTheText_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<qint64>("capacity");
    // "ab" with the caret between: 8 bytes pass a capacity of 8.
    QTest::newRow("a paste that reaches it") << "Ctrl+V"
                                             << "123456" << qint64{8};
    QTest::newRow("line ends that double reach it") << "Ctrl+V"
                                                    << "\n\n\n"
                                                    << qint64{8};
    // A word without the quote is a key click that carries its letter, so this row goes through
    // the typing path and not through the clipboard.
    QTest::newRow("a typed key that reaches it") << "x"
                                                 << "" << qint64{3};
    // The selected "b" goes and seven characters come: 2 - 1 + 7 = 8. What counts is the size
    // after the whole replacement.
    QTest::newRow("over a selection, longer") << "Shift+Right Ctrl+V"
                                              << "1234567" << qint64{8};
}

// The memo's capacity holds for edits as for loads: the edit is refused with the memo's
// message, and the text stays.
void TstTextView::editBeyondCapacityLeavesTheText() {
    QFETCH(QString, keys);
    QFETCH(QString, clipboard);
    QFETCH(qint64, capacity);
    show("ab");
    // Set after the load, so the two bytes already there are not what is refused. A text whose
    // size equals the capacity no longer fits: it has to be smaller.
    model_->setCapacity(capacity);
    view_->setCaret(1);
    QApplication::clipboard()->setText(clipboard);
    QSignalSpy failed(view_.get(), &TextView::editFailed);
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    press(view_.get(), keys);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.front().front().toString(), QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(model_->text(), std::string("ab"));
    QVERIFY(!model_->canUndo());
    // One byte less goes in.
    model_->setCapacity(capacity + 1);
    // The refused edit may have left a selection, as in the last row. It is dropped here, and the
    // same keys build it anew.
    view_->setCaret(1);
    press(view_.get(), keys);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(model_->size(), capacity);
}

void TstTextView::selectionTextIsMadeOnceWhenAsked_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // A byte to which the encoding gives no character turns into the control code of the same
    // number, 0x81 into U+0081, so nothing is lost or replaced.
    QTest::newRow("line ends become LF")
        << QByteArray("a\r\nb\r\n\r\nc") << QStringLiteral("a\nb\n\nc");
    QTest::newRow("NUL shows as its symbol") << QByteArray("a\0b", 3) << QStringLiteral("a\u2400b");
    QTest::newRow("undefined bytes")
        << QByteArray("\x81\x83\x88\x90\x98") << QStringLiteral("\u0081\u0083\u0088\u0090\u0098");
    QTest::newRow("Czech") << QByteArray("\x9e\xe8\r\n\xf9") << QStringLiteral("žč\nů");
    // The first CR has another CR behind it and stays, the second one and its LF become one LF,
    // and the last has nothing behind it. The "\r\n" in the result is therefore a kept CR before a
    // new line end.
    QTest::newRow("a CR before no LF stays")
        << QByteArray("a\r\r\nb\r") << QStringLiteral("a\r\nb\r");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TstTextView::selectionTextIsMadeOnceWhenAsked() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    int reads = 0;
    // The data object is given a function and not the bytes. `reads` counts how often it is
    // called, and textsMade() how often the text was built.
    velorn::SelectionMimeData data([&] {
        ++reads;
        return bytes.toStdString();
    });
    QVERIFY(data.hasText());
    QVERIFY(data.hasFormat(BytesFormat));
    QCOMPARE(data.formats(), QStringList({QStringLiteral("text/plain"), BytesFormat}));
    // Asking which formats there are, as a clipboard does on its own, must not call for the bytes.
    QCOMPARE(reads, 0);
    QCOMPARE(data.textsMade(), 0);
    QCOMPARE(data.text(), text);
    QCOMPARE(data.text(), text);
    QCOMPARE(data.data(QStringLiteral("text/plain")), text.toUtf8());
    // Three requests for the text, two of them through text() and one through the MIME type, build
    // it once.
    QCOMPARE(data.textsMade(), 1);
    QCOMPARE(data.data(BytesFormat), bytes);
    QCOMPARE(reads, 1);
    // Kept, it reads no more.
    data.keep();
    QCOMPARE(data.data(BytesFormat), bytes);
    QCOMPARE(reads, 1);
}

// Selecting offers the primary selection without making its text, however large; it is
// made when asked for, from the text as it was selected, even once the text has changed.
void TstTextView::primarySelectionIsMadeOnlyWhenAsked() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("This platform has no primary selection (run under Xvfb to test it).");
    show("one two\r\nthree");
    // Looked up on each call, because every new selection may put another object on the clipboard
    // and an old pointer would no longer be good.
    const auto offered = [clipboard] {
        return qobject_cast<const velorn::SelectionMimeData*>(
            clipboard->mimeData(QClipboard::Selection));
    };
    press(view_.get(), QStringLiteral("Ctrl+A"));
    QTRY_VERIFY(offered());
    QCOMPARE(offered()->textsMade(), 0);
    // The text has 14 bytes, so three steps back leave the selection at 0 to 11: "one two", the
    // line end and "th".
    press(view_.get(), QStringLiteral("Shift+Left Shift+Left Shift+Left"));
    QVERIFY(offered());
    QCOMPARE(offered()->textsMade(), 0);
    // Typing over the selection changes the text; what was selected is still offered.
    press(view_.get(), QStringLiteral("x"));
    QCOMPARE(model_->text(), std::string("xree"));
    // The model has "xree" by now, but the offer was made over the old text. The reader gets the
    // eleven bytes as they were, with the line end as one LF.
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("one two\nth"));
    QCOMPARE(offered()->textsMade(), 1);
    // A view that goes keeps what it offered.
    press(view_.get(), QStringLiteral("Shift+Home"));
    // The view that made the offer is destroyed while the clipboard still holds it, so the text
    // must not depend on the view any longer.
    view_.reset();
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("x"));
}

void TstTextView::primarySelection() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("This platform has no primary selection (run under Xvfb to test it).");
    show("one two");
    // The double click selects the word under it, which sets the primary selection as selecting by
    // keys does.
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, view_->pointOf(1) + QPoint(0, 5));
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("one"));
    // The middle button pastes the primary selection at the place of the click, not at the caret:
    // offset 7 is the end of the text.
    QTest::mouseClick(view_->viewport(), Qt::MiddleButton, {}, view_->pointOf(7) + QPoint(1, 5));
    QCOMPARE(model_->text(), std::string("one twoone"));
}

// Czech typed with dead keys on a real X server, through the compose input method: the
// keys go to the X server, which hands them to the focused view.
void TstTextView::deadKeysCompose() {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        qgetenv("QT_IM_MODULE") != "compose")
        QSKIP("Run under Xvfb with QT_IM_MODULE=compose to type through the compose method.");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString setxkbmap = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
    if (xdotool.isEmpty() || setxkbmap.isEmpty())
        QSKIP("xdotool and setxkbmap are not installed.");
    // A Czech keyboard, whose dead keys have key codes of their own: a key that the map
    // lacks, xdotool maps only while it sends it, and the view may read it too late.
    QCOMPARE(QProcess::execute(setxkbmap, {QStringLiteral("cz")}), 0);
    // The layout belongs to the whole X server, so it is put back however the test ends, by a
    // failed check too.
    const auto restore =
        qScopeGuard([&setxkbmap] { QProcess::execute(setxkbmap, {QStringLiteral("us")}); });
    show("");
    view_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    view_->setFocus();
    // The dead keys take effect on the letter after them, so seven keys make four letters. The
    // last one follows no dead key and must come out plain.
    for (const char* key : {"dead_acute", "e", "dead_caron", "c", "dead_abovering", "u", "z"}) {
        QProcess xdotoolKey;
        xdotoolKey.start(xdotool, {QStringLiteral("key"), QString::fromLatin1(key)});
        // The wait runs the event loop while the tool works, so the view takes in each key as it
        // comes, in order and under the map it was sent with.
        QTRY_COMPARE(xdotoolKey.state(), QProcess::NotRunning);
        QCOMPARE(xdotoolKey.exitCode(), 0);
    }
    // The keys pass through the X server and the input method, so the text may arrive after the
    // tool has ended.
    QTRY_COMPARE(model_->size(), 4);
    QCOMPARE(velorn::decodeWindows1250(model_->text()), QStringLiteral("éčůz"));
}

void TstTextView::mouseClickAndDrag() {
    show("abcdef\r\nghijkl");
    QWidget* viewport = view_->viewport();
    const QPoint c = view_->pointOf(2) + QPoint(1, 3);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, c);
    QCOMPARE(view_->caret(), 2);
    QCOMPARE(view_->anchor(), 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, view_->pointOf(1) + QPoint(1, 3));
    // Offset 10 is on the second line, two letters in: the first line takes 0 to 5, its line end 6
    // and 7, and "g" is at 8. The drag therefore selects across the line end.
    QTest::mouseMove(viewport, view_->pointOf(10) + QPoint(1, 3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, view_->pointOf(10) + QPoint(1, 3));
    QCOMPARE(view_->anchor(), 1);
    QCOMPARE(view_->caret(), 10);
    QCOMPARE(view_->selectedBytes(), std::string("bcdef\r\ngh"));
    // A click past a line's end puts the caret at the end.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 5, 3));
    QCOMPARE(view_->caret(), 6);
}

void TstTextView::shiftClickExtends() {
    show("abcdef\r\nghijkl");
    view_->setCaret(2);
    // The caret goes to the click and the anchor stays at 2, where a plain click would move both.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view_->pointOf(10) + QPoint(1, 3));
    QCOMPARE(view_->anchor(), 2);
    QCOMPARE(view_->caret(), 10);
}

void TstTextView::doubleAndTripleClick() {
    show("one two, three\r\nnext");
    QWidget* viewport = view_->viewport();
    const QPoint inTwo = view_->pointOf(5) + QPoint(1, 3);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, inTwo);
    QCOMPARE(view_->selectedBytes(), std::string("two"));
    // A click at the same place right after a double click counts as the third one. It selects the
    // whole line with its line end.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, inTwo);
    QCOMPARE(view_->selectedBytes(), std::string("one two, three\r\n"));
}

void TstTextView::doubleClickDragSelectsWords() {
    show("one two three four");
    const auto send = [&](QEvent::Type type, std::int64_t at, Qt::MouseButtons buttons) {
        sendMouse(*view_, type, at, buttons);
    };
    // Press, release, and the second press that is the double click, in "two".
    send(QEvent::MouseButtonPress, 5, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 5, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, 5, Qt::LeftButton);
    QCOMPARE(view_->selectedBytes(), std::string("two"));
    // The words start at 0, 4, 8 and 14. Dragging to 10 takes in all of "three", though the
    // pointer is only inside it.
    send(QEvent::MouseMove, 10, Qt::LeftButton);
    QCOMPARE(view_->selectedBytes(), std::string("two three"));
    // Going back past the start turns the selection round. The word first clicked stays in it as a
    // whole, so it now runs from 0 to 7.
    send(QEvent::MouseMove, 1, Qt::LeftButton);
    QCOMPARE(view_->selectedBytes(), std::string("one two"));
    send(QEvent::MouseButtonRelease, 1, Qt::NoButton);
    // A plain drag afterwards goes by characters again.
    send(QEvent::MouseButtonPress, 15, Qt::LeftButton);
    send(QEvent::MouseMove, 17, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 17, Qt::NoButton);
    QCOMPARE(view_->selectedBytes(), std::string("ou"));
}

void TstTextView::dragBeyondTheEdgeScrolls() {
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "line\r\n";
    show(text);
    QWidget* viewport = view_->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, view_->pointOf(0) + QPoint(0, 5));
    // The pointer is left at rest below the viewport, with no more move events, so the scrolling
    // has to go on by itself while the button is down.
    QTest::mouseMove(viewport, QPoint(10, viewport->height() + 20));
    QTRY_VERIFY(view_->verticalScrollBar()->value() > 3);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() + 20));
    const int scrolled = view_->verticalScrollBar()->value();
    // The bar's value is the number of the top line, so the caret lies below the start of the
    // first line on screen: it has followed the scrolling, while the anchor is still at 0.
    QVERIFY(view_->caret() > model_->lineStart(scrolled));
    QCOMPARE(view_->anchor(), 0);
    // After the release the scrolling must stop, which takes a little time to tell.
    QTest::qWait(200);
    QCOMPARE(view_->verticalScrollBar()->value(), scrolled);
}

void TstTextView::dropInsertsAndMoves() {
    show("abc def");
    QWidget* viewport = view_->viewport();
    // Sends what a drag from elsewhere sends, first the entry and then the drop. Both have to be
    // accepted, or a real drag would not get as far as dropping.
    const auto drop = [&](QMimeData* data, std::int64_t at, Qt::DropAction action) {
        const QPointF point = view_->pointOf(at) + QPoint(0, 3);
        QDragEnterEvent enter(point.toPoint(), action, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(point, action, data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropped);
        QVERIFY(dropped.isAccepted());
    };
    QMimeData outside;
    outside.setText(QStringLiteral("X中"));
    drop(&outside, 3, Qt::CopyAction);
    // The two characters go in at 3, the one outside the table as a question mark. They are
    // selected afterwards, and the drop is a single undo step.
    QCOMPARE(model_->text(), std::string("abcX? def"));
    QCOMPARE(view_->selectedBytes(), std::string("X?"));
    QCOMPARE(model_->undoSteps(), 1);
}

// A selection dragged elsewhere in the view moves there, in a drag of the platform's own
// driven by the mouse of the window system.
void TstTextView::dragMovesTheSelection() {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("The offscreen platform has no drag and drop (run under Xvfb to test it).");
    show("one two three");
    view_->setCaret(4);
    // The selection is "two". The press comes at 5, inside it, so it takes hold of the selection
    // and does not place the caret.
    view_->setCaret(7, true);
    QWindow* window = view_->windowHandle();
    // The mouse events go to the window, while pointOf() counts from the viewport, so the
    // viewport's place within the view is added.
    const QPoint offset = view_->viewport()->mapTo(view_.get(), QPoint());
    const QPoint from = view_->pointOf(5) + offset + QPoint(0, 5);
    const QPoint to = view_->pointOf(13) + offset + QPoint(1, 5);
    // The drag runs a loop of its own: the rest of the gesture comes from inside it.
    QTimer::singleShot(100, this, [&] {
        QTest::mouseMove(window, to - QPoint(10, 0));
        QTest::mouseMove(window, to);
        QTimer::singleShot(100, this, [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, to); });
    });
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // The pointer must go farther than the platform's drag distance before a drag begins.
    QTest::mouseMove(window, from + QPoint(QApplication::startDragDistance() + 5, 0));
    // Both spaces around "two" stay behind, hence the two in a row. Taking the word out and
    // putting it in is one step, which the Ctrl+Z below shows.
    QTRY_COMPARE(model_->text(), std::string("one  threetwo"));
    QCOMPARE(view_->selectedBytes(), std::string("two"));
    QCOMPARE(model_->undoSteps(), 1);
    press(view_.get(), QStringLiteral("Ctrl+Z"));
    QCOMPARE(model_->text(), std::string("one two three"));
}

void TstTextView::contextMenu() {
    show("abc");
    press(view_.get(), QStringLiteral("Shift+Right"));
    // The caller owns the menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(view_->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0);
    // The labels are looked up in Qt's own translation context, so the comparison holds in
    // whatever language Qt runs.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    QCOMPARE(texts, QStringList({tr("&Undo"), tr("&Redo"), tr("Cu&t"), tr("&Copy"), tr("&Paste"),
                                 tr("Delete"), tr("Select All")}));
    const QList<QAction*> actions = menu->actions();
    // Nothing to undo yet; a selection to cut, copy and delete.
    QVERIFY(!actions[0]->isEnabled());
    QVERIFY(actions[3]->isEnabled());
    // The list counts the separators as well: Delete is at 6 and Select All at 8 of nine entries.
    // An entry added or moved shifts these numbers.
    actions[6]->trigger();
    QCOMPARE(model_->text(), std::string("bc"));
    // A new menu is made because the enabled states are those of the moment it was built; after
    // the deletion there is something to undo.
    std::unique_ptr<QMenu> after(view_->createStandardContextMenu());
    QVERIFY(after->actions()[0]->isEnabled());
    after->actions()[8]->trigger();
    QCOMPARE(view_->selectedBytes(), std::string("bc"));
    // A right click shows it.
    const QPoint at = view_->pointOf(1) + QPoint(0, 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &event);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QCOMPARE(shown->actions().size(), 9);
    // An open popup would take the mouse and the keys of whatever comes next.
    shown->close();
}

void TstTextView::contextMenuInCzech() {
    QTranslator czech;
    if (!czech.load(QStringLiteral("qtbase_cs"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QSKIP("Qt's Czech translation is not installed.");
    // Has to be in place before the menu is made, which is when the labels are translated.
    QCoreApplication::installTranslator(&czech);
    show("abc");
    std::unique_ptr<QMenu> menu(view_->createStandardContextMenu());
    // The labels already hold their Czech text, so the translator can go before they are read and
    // the tests after this one run in the usual language.
    QCoreApplication::removeTranslator(&czech);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0).remove(u'&');
    QCOMPARE(texts, QStringList({QStringLiteral("Zpět"), QStringLiteral("Znovu"),
                                 QStringLiteral("Vyjmout"), QStringLiteral("Kopírovat"),
                                 QStringLiteral("Vložit"), QStringLiteral("Smazat"),
                                 QStringLiteral("Vybrat vše")}));
}

void TstTextView::inputMethod() {
    show("aWWWW");
    view_->setCaret(1);
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    // The pictures are compared for ink, and a caret would count as ink.
    view_->clearFocus();
    const QImage before = view_->viewport()->grab().toImage();
    QInputMethodEvent preedit(QStringLiteral("ˇz"), {});
    QApplication::sendEvent(view_.get(), &preedit);
    // Shown at the caret, and out of the model, its history and its change event.
    QCOMPARE(view_->preedit(), QStringLiteral("ˇz"));
    // The rest of the line moves aside for it: the line ends further right by the
    // pre-edit's width.
    const QImage during = view_->viewport()->grab().toImage();
    const int end = view_->pointOf(5).x();
    const int width =
        static_cast<int>(QFontMetricsF(view_->font()).horizontalAdvance(QStringLiteral("ˇz")));
    // The stretch just right of the line's usual end, as wide as the pre-edit, with a pixel or so
    // left out on each side for rounding. It is blank before, has the pushed letters while the
    // pre-edit shows, and beyond it the line has ended.
    const QRect pushed(end + 1, 0, width - 2, view_->caretRect().height());
    QVERIFY(blank(before, pushed));
    QVERIFY(!blank(during, pushed));
    QVERIFY(blank(during, pushed.translated(width + 2, 0)));
    QCOMPARE(model_->text(), std::string("aWWWW"));
    QVERIFY(!model_->canUndo());
    QCOMPARE(changes.count(), 0);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ž"));
    QApplication::sendEvent(view_.get(), &commit);
    QCOMPARE(view_->preedit(), QString());
    // The committed letter replaces the pre-edit at the caret: one byte goes in at 1, the caret
    // moves to 2, and only now does a change signal come.
    QCOMPARE(model_->text(), std::string("a\x9eWWWW"));
    QCOMPARE(view_->caret(), 2);
    QCOMPARE(changes.count(), 1);

    QInputMethodEvent outside;
    outside.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(view_.get(), &outside);
    // Committed text goes through the same table as typed text, so a character outside it becomes
    // a question mark.
    QCOMPARE(model_->text(), std::string("a\x9e?WWWW"));
    QCOMPARE(changes.count(), 2);
    QCOMPARE(view_->viewport()->grab().toImage() == before, false);
}

void TstTextView::preeditGoesWhenTheCaretMoves_data() {
    QTest::addColumn<qint64>("target");
    QTest::addColumn<bool>("byKey"); // Ctrl+End, else a click
    // "abc def\r\nghi", the pre-edit at 3.
    QTest::newRow("a click on another line") << qint64{11} << false;
    QTest::newRow("a click further on") << qint64{6} << false;
    QTest::newRow("a click before it") << qint64{1} << false;
    QTest::newRow("Ctrl+End") << qint64{12} << true;
}

// A pending pre-edit (a dead key) is not left drawn where the caret was: when the caret
// moves, the input method is asked to commit it and what stays pending goes.
void TstTextView::preeditGoesWhenTheCaretMoves() {
    QFETCH(qint64, target);
    QFETCH(bool, byKey);
    show("abc def\r\nghi");
    // The picture to compare with is taken with the caret already at the target, so that any
    // scrolling it causes is in it.
    view_->setCaret(target);
    const QImage unedited = [&] {
        view_->clearFocus();
        const QImage image = view_->viewport()->grab().toImage();
        view_->setFocus();
        return image;
    }();
    view_->setCaret(3);
    QInputMethodEvent preedit(QStringLiteral("´"), {});
    QApplication::sendEvent(view_.get(), &preedit);
    QCOMPARE(view_->preedit(), QStringLiteral("´"));

    if (byKey)
        press(view_.get(), QStringLiteral("Ctrl+End"));
    else
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, {},
                          view_->pointOf(target) + QPoint(0, view_->caretRect().height() / 2));
    QCOMPARE(view_->caret(), target);
    // Nothing of the pending text is left in the view, and the text itself has not changed, so it
    // went without being typed.
    QCOMPARE(view_->preedit(), QString());
    QCOMPARE(model_->text(), std::string("abc def\r\nghi"));
    view_->clearFocus();
    QCOMPARE(view_->viewport()->grab().toImage(), unedited);

    // The next dead key starts afresh at the new place.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QApplication::sendEvent(view_.get(), &commit);
    std::string text = "abc def\r\nghi";
    // The letter must go in at the target and not at 3, where the pre-edit began.
    text.insert(static_cast<std::size_t>(target), "\xe9");
    QCOMPARE(model_->text(), text);
}

void TstTextView::inputMethodQueries() {
    const std::string line(100'000, 'x');
    show("first\r\n" + line);
    // The second line starts at 7, after "first" and its line end, so the caret is in the middle
    // of a very long line.
    view_->setCaret(7 + 50'000);
    const QString surrounding = view_->inputMethodQuery(Qt::ImSurroundingText).toString();
    // Only a stretch around the caret is handed over, not the 100,000 characters of the line. The
    // position below counts from the start of that stretch, which is 1000 characters before the
    // caret.
    QVERIFY(surrounding.size() <= 2000);
    QVERIFY(surrounding.size() >= 1000);
    const int at = view_->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QCOMPARE(at, 1000);
    // caretRect() counts from the viewport, while the input method wants the view's own
    // coordinates, so the viewport's place is added.
    QCOMPARE(view_->inputMethodQuery(Qt::ImCursorRectangle).toRectF(),
             QRectF(view_->caretRect().translated(view_->viewport()->pos())));
    view_->setCaret(3);
    // A short line comes whole and without its line end, and the position is then the column.
    QCOMPARE(view_->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("first"));
    QCOMPARE(view_->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
}

// The places that the view keeps (the word of a double click, the place of a drop, the
// selection that an input method types over) follow every change, and an event after the
// change neither fails an edit nor throws, from a handler or from a paint. The script is
// words parted by spaces: "double@N" presses, releases and double-clicks at the offset N
// with the button kept down, "drag@N" moves there with it down, "release@N" lets it go,
// "enter@N" drags text over the view to there, "paint" repaints, "im" is an input-method
// event with neither a pre-edit nor a commit, "preedit:T" a pre-edit of T; anything else
// is a key as press() takes it. After each word the caret and the anchor are in the text
// and every input-method query answers.
void TstTextView::positionsFollowEveryChange_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("preedit");

    // The word "cd" goes while the button is still down: the drag onto "ab" selects
    // from where the word was, and the x types over it.
    QTest::newRow("word of a double click, then BackSpace and a drag")
        << QByteArray("ab cd") << QStringLiteral("double@4 Backspace drag@0 release@0 \"x")
        << QByteArray("x") << qint64(1) << qint64(1) << QString();
    QTest::newRow("place of a drop, then the whole text deleted")
        << QByteArray("abcdef") << QStringLiteral("enter@6 Ctrl+A Delete paint") << QByteArray()
        << qint64(0) << qint64(0) << QString();
    QTest::newRow("input method event with neither pre-edit nor commit")
        << QByteArray("abc") << QStringLiteral("Ctrl+A im") << QByteArray("abc") << qint64(0)
        << qint64(3) << QString();
    // Input arrives: the pre-edit takes the selection's place, as in Qt's own line edit.
    QTest::newRow("pre-edit that begins over a selection")
        << QByteArray("abc") << QStringLiteral("Shift+Left preedit:x") << QByteArray("ab")
        << qint64(2) << qint64(2) << QStringLiteral("x");
    // So is one that goes: the pending "x" left by an event without it, over Ctrl+A.
    QTest::newRow("pre-edit that goes over a selection")
        << QByteArray("abc") << QStringLiteral("preedit:x Ctrl+A im") << QByteArray() << qint64(0)
        << qint64(0) << QString();
}

void TstTextView::positionsFollowEveryChange() {
    QFETCH(QByteArray, start);
    QFETCH(QString, script);
    QFETCH(QByteArray, text);
    QFETCH(qint64, anchor);
    QFETCH(qint64, caret);
    QFETCH(QString, preedit);
    show(bytesOf(start));
    // The scripts start at the end of the text, so Shift+Left in them selects the last letter.
    view_->setCaret(model_->size());
    QSignalSpy failures(view_.get(), &TextView::editFailed);
    QWidget* viewport = view_->viewport();
    const auto mouse = [&](QEvent::Type type, std::int64_t at, Qt::MouseButtons buttons) {
        sendMouse(*view_, type, at, buttons);
    };
    // Declared outside the loop, since the view may remember the drag from one word of the script
    // to the next.
    QMimeData dragged;
    dragged.setText(QStringLiteral("dragged"));
    for (const QString& word : script.split(u' ', Qt::SkipEmptyParts)) {
        const QString verb = word.section(u'@', 0, 0);
        // A word without an offset gives 0 here, which its branch does not use.
        const std::int64_t at = word.section(u'@', 1).toLongLong();
        if (verb == u"double") {
            mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
            mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        } else if (verb == u"drag") {
            mouse(QEvent::MouseMove, at, Qt::LeftButton);
        } else if (verb == u"release") {
            mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        } else if (verb == u"enter") {
            const QPoint point = view_->pointOf(at) + QPoint(1, 3);
            QDragEnterEvent enter(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &enter);
            // The entry alone does not show where the text would go; the move event does, and its
            // acceptance means that the view would take the drop there.
            QDragMoveEvent move(point, Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
            QVERIFY(move.isAccepted());
        } else if (word == u"paint") {
            // Paints at once and not at some later turn of the event loop, so trouble in it shows
            // at this word of the script.
            viewport->repaint();
        } else if (word == u"im") {
            QInputMethodEvent nothing;
            QApplication::sendEvent(view_.get(), &nothing);
        } else if (word.startsWith(u"preedit:")) {
            // The prefix "preedit:" has eight characters, and the rest of the word is the pre-edit
            // text.
            QInputMethodEvent event(word.mid(8), {});
            QApplication::sendEvent(view_.get(), &event);
        } else {
            press(view_.get(), word);
        }
        const std::int64_t size = model_->size();
        // Checked after every word and not only at the end, with the word as the message, so a
        // failure names the step that broke it.
        QVERIFY2(view_->caret() >= 0 && view_->caret() <= size, qPrintable(word));
        QVERIFY2(view_->anchor() >= 0 && view_->anchor() <= size, qPrintable(word));
        for (const Qt::InputMethodQuery query :
             {Qt::ImCursorRectangle, Qt::ImAnchorRectangle, Qt::ImSurroundingText,
              Qt::ImCurrentSelection, Qt::ImAnchorPosition})
            QVERIFY2(view_->inputMethodQuery(query).isValid(), qPrintable(word));
    }
    QCOMPARE(model_->text(), bytesOf(text));
    QCOMPARE(view_->anchor(), anchor);
    QCOMPARE(view_->caret(), caret);
    QCOMPARE(view_->preedit(), preedit);
    // None of the scripts may end in an edit that the view had to report as failed.
    QCOMPARE(failures.count(), 0);
}

void TstTextView::accessibleText_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // "ab cd\nžx\n\t."
    const int Char = QAccessible::CharBoundary;
    const int Word = QAccessible::WordBoundary;
    const int Line = QAccessible::LineBoundary;
    QTest::newRow("a character") << 1 << Char << QStringLiteral("b") << 1 << 2;
    QTest::newRow("a line break") << 5 << Char << QStringLiteral("\n") << 5 << 6;
    QTest::newRow("a Czech letter") << 6 << Char << QStringLiteral("ž") << 6 << 7;
    QTest::newRow("a word") << 4 << Word << QStringLiteral("cd") << 3 << 5;
    QTest::newRow("a word of two lines") << 7 << Word << QStringLiteral("žx") << 6 << 8;
    // A line comes with its line break, which is why it ends at 6 and the next one starts there;
    // the last line has none.
    QTest::newRow("a line") << 2 << Line << QStringLiteral("ab cd\n") << 0 << 6;
    QTest::newRow("the middle line") << 8 << Line << QStringLiteral("žx\n") << 6 << 9;
    QTest::newRow("the last line") << 10 << Line << QStringLiteral("\t.") << 9 << 11;
    const int None = QAccessible::NoBoundary;
    QTest::newRow("the whole text") << 4 << None << QStringLiteral("ab cd\nžx\n\t.") << 0 << 11;
}

void TstTextView::accessibleText() {
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    show("ab cd\r\n\x9ex\r\n\t.");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view_.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QAccessibleTextInterface* textInterface = accessible->textInterface();
    QVERIFY(textInterface);
    QVERIFY(accessible->editableTextInterface());
    QCOMPARE(textInterface->characterCount(), 11);
    QCOMPARE(textInterface->text(0, 11), QStringLiteral("ab cd\nžx\n\t."));
    QCOMPARE(textInterface->text(4, 7), QStringLiteral("d\nž"));
    int from = -1;
    int to = -1;
    QCOMPARE(
        textInterface->textAtOffset(offset, QAccessible::TextBoundaryType(boundary), &from, &to),
        text);
    QCOMPARE(from, start);
    QCOMPARE(to, end);
    // The caret and the selection, in the same offsets.
    view_->setCaret(9);
    QCOMPARE(textInterface->cursorPosition(), 8);
    // Characters 3 to 7 are the bytes 3 to 8, as the line end in between takes two.
    textInterface->setSelection(0, 3, 7);
    QCOMPARE(view_->selectedBytes(), std::string("cd\r\n\x9e"));
    int selectionStart = -1;
    int selectionEnd = -1;
    textInterface->selection(0, &selectionStart, &selectionEnd);
    QCOMPARE(selectionStart, 3);
    QCOMPARE(selectionEnd, 7);
    // Two line ends lie before character 10, so it is byte 12. Placing the cursor this way also
    // drops the selection.
    textInterface->setCursorPosition(10);
    QCOMPARE(view_->caret(), 12);
    QCOMPARE(textInterface->selectionCount(), 0);
}

void TstTextView::accessibleEventsOfEdits() {
    show("ab\r\ncd");
    std::vector<Reported> events;
    // Set only after show(), so the events of the load are not among those expected.
    reported = &events;
    view_->setAccessibleEventSink(recordAccessibleEvent);
    view_->setCaret(5);
    press(view_.get(), QStringLiteral("\"x Backspace Shift+Left \"y"));
    // Recording stops before the comparisons, and with it any use of the local vector.
    reported = nullptr;
    // Offsets are in characters, so the caret at byte 5 is reported as 4. Typing over the selected
    // "c" is a single update and not a removal followed by an insertion, and the events about the
    // caret and the selection come after those about the text.
    const std::vector<std::pair<QAccessible::Event, int>> expected = {
        {QAccessible::TextCaretMoved, 4},       {QAccessible::TextInserted, 4},
        {QAccessible::TextCaretMoved, 5},       {QAccessible::TextRemoved, 4},
        {QAccessible::TextCaretMoved, 4},       {QAccessible::TextCaretMoved, 3},
        {QAccessible::TextSelectionChanged, 3}, {QAccessible::TextUpdated, 3},
        {QAccessible::TextCaretMoved, 4},       {QAccessible::TextSelectionChanged, 4},
    };
    QCOMPARE(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(events[i].type, expected[i].first);
        QCOMPARE(events[i].position, expected[i].second);
    }
    QCOMPARE(events[1].text, QStringLiteral("x"));
    QCOMPARE(events[3].text, QStringLiteral("x"));
    QCOMPARE(events[7].text, QStringLiteral("c|y"));
    // Undo tells where the caret went.
    press(view_.get(), QStringLiteral("Home"));
    events.clear();
    reported = &events;
    press(view_.get(), QStringLiteral("Ctrl+Z"));
    reported = nullptr;
    QCOMPARE(events.size(), std::size_t{2});
    QCOMPARE(events[0].type, QAccessible::TextUpdated);
    QCOMPARE(events[0].text, QStringLiteral("y|c"));
    QCOMPARE(events[1].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[1].position, 4);
}

void TstTextView::accessibleEditsKeepToTheTable() {
    show("ab");
    QSignalSpy changes(view_.get(), &TextView::textChanged);
    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(view_.get())->editableTextInterface();
    QVERIFY(editable);
    // One line feed in the text becomes CR LF in the model. The caller's offsets still count it as
    // one character, as the deletion below shows.
    editable->insertText(1, QStringLiteral("中ž\n"));
    QCOMPARE(model_->text(), std::string("a?\x9e\r\nb"));
    QCOMPARE(changes.count(), 1);
    // Replacing takes the same path through the table and fires one change, not one for the
    // removal and one for the insertion.
    editable->replaceText(0, 2, QStringLiteral("жč"));
    QCOMPARE(model_->text(), std::string("?\xe8\x9e\r\nb"));
    QCOMPARE(changes.count(), 2);
    // The single character from 3 to 4 is the line end, so both its bytes have to go.
    editable->deleteText(3, 4);
    // The literal is in two parts because "b" is a hexadecimal digit and would otherwise be read
    // as part of the escape before it.
    QCOMPARE(model_->text(), std::string("?\xe8\x9e"
                                         "b"));
    QCOMPARE(changes.count(), 3);
    press(view_.get(), QStringLiteral("Ctrl+Z"));
    QCOMPARE(model_->text(), std::string("?\xe8\x9e\r\nb"));
}

// A large text is read by range, and its load is one event without its text.
void TstTextView::accessibleLargeText() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("50 MB under the sanitizers takes too long; the plain run covers it.");
#endif
    // With its line end each line has 80 bytes, so 625,000 of them make exactly 50,000,000, and
    // the last line, "end", has none after it.
    std::string line(78, 'a');
    line += "\r\n";
    std::string text;
    text.reserve(50'000'000);
    while (text.size() + line.size() <= 50'000'000)
        text += line;
    text += "end";
    std::vector<Reported> events;
    reported = &events;
    // Set before the text is shown, so that the event of the load itself is recorded.
    view_->setAccessibleEventSink(recordAccessibleEvent);
    show(text);
    reported = nullptr;
    QCOMPARE(std::count_if(events.begin(), events.end(),
                           [](const Reported& each) {
                               // Removed and inserted text are both empty in such an event, which
                               // the recorder writes as a lone bar. Other events may come with the
                               // load, but only one of this kind.
                               return each.type == QAccessible::TextUpdated &&
                                      each.text == QStringLiteral("|");
                           }),
             1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view_.get());
    QAccessibleTextInterface* textInterface = accessible->textInterface();
    const int lines = static_cast<int>(model_->lineCount());
    const int count = textInterface->characterCount();
    // Each line end is two bytes and one character, and there is one fewer of them than there are
    // lines: 50,000,003 - 625,000 = 49,375,003.
    QCOMPARE(std::int64_t{count}, model_->size() - (lines - 1));
    QCOMPARE(textInterface->text(count - 5, count), QStringLiteral("a\nend"));
    // The value stays empty for a text this large, so a reader has to ask by range and is never
    // handed all of it at once.
    QVERIFY(accessible->text(QAccessible::Value).isEmpty());
    int from = 0;
    int to = 0;
    QCOMPARE(textInterface->textAtOffset(count - 1, QAccessible::LineBoundary, &from, &to),
             QStringLiteral("end"));
    QCOMPARE(to, count);
    // An edit at the very end must move the character count along: the cursor and the range below
    // both go one beyond the old count.
    press(view_.get(), QStringLiteral("Ctrl+End \"!"));
    QCOMPARE(textInterface->cursorPosition(), count + 1);
    QCOMPARE(textInterface->text(count - 3, count + 1), QStringLiteral("end!"));
}

QTEST_MAIN(TstTextView)
#include "tst_text_view.moc"
