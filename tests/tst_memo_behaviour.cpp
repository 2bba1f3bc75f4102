// What the memo does today, recorded through real events and read through a narrow probe,
// so that a memo built anew is held to the same: the advance of every byte in the memo's
// font and whether a mark shows for it, and how typing merges into steps of undo.
#include "tests/memo_probe.h"
#include "ui/windows1250.h"

#include <QFontMetricsF>
#include <QTest>

#include <cmath>

using testing_support::MemoProbe;

namespace {

// How a byte shows, as the memo shows it today.
enum class Shown {
    // The table's character, with its advance in the font and a mark: letters, the NUL
    // symbol, and the box of a control character.
    Glyph,
    // Its advance and nothing drawn: space and no-break space.
    Blank,
    // To the next stop, 80 pixels from the start of the line, nothing drawn.
    Tab,
    // No advance and nothing drawn: form feed.
    Nothing,
    // The soft hyphen: no advance; a hyphen at the end of a line only.
    SoftHyphen,
    // CR and LF alone become a line end.
    LineBreak,
};

Shown shownAs(int byte) {
    switch (byte) {
    case 0x09:
        return Shown::Tab;
    case 0x0A:
    case 0x0D:
        return Shown::LineBreak;
    case 0x0C:
        return Shown::Nothing;
    case 0x20:
    case 0xA0:
        return Shown::Blank;
    case 0xAD:
        return Shown::SoftHyphen;
    default:
        return Shown::Glyph;
    }
}

constexpr double TabStop = 80;

std::string byteString(int byte) {
    return std::string(1, static_cast<char>(byte));
}

// The keys of a row: characters are typed; '<' Backspace, '>' Delete, 'L' Left, 'R'
// Right, 'H' Home, 'E' End, 'N' Enter, 'S' Shift+Enter, 'B' Ctrl+Backspace, 'D'
// Ctrl+Delete, 'A' Select all, 'Z' Undo, 'Y' Redo.
void press(QWidget* widget, QChar key) {
    struct Named {
        char name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    static const Named named[] = {
        {'<', Qt::Key_Backspace, {}},
        {'>', Qt::Key_Delete, {}},
        {'L', Qt::Key_Left, {}},
        {'R', Qt::Key_Right, {}},
        {'H', Qt::Key_Home, {}},
        {'E', Qt::Key_End, {}},
        {'N', Qt::Key_Return, {}},
        {'S', Qt::Key_Return, Qt::ShiftModifier},
        {'B', Qt::Key_Backspace, Qt::ControlModifier},
        {'D', Qt::Key_Delete, Qt::ControlModifier},
        {'A', Qt::Key_A, Qt::ControlModifier},
        {'Z', Qt::Key_Z, Qt::ControlModifier},
        {'Y', Qt::Key_Y, Qt::ControlModifier},
    };
    for (const Named& each : named) {
        if (key == QLatin1Char(each.name)) {
            QTest::keyClick(widget, each.key, each.modifiers);
            return;
        }
    }
    QTest::keyClicks(widget, QString(key));
}

} // namespace

Q_DECLARE_METATYPE(Shown)

class TstMemoBehaviour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();

    void everyByteShows_data();
    void everyByteShows();
    void softHyphenInsideALineShowsNothing();
    void tabGoesToTheNextStop();

    void typingMergesIntoStepsOfUndo_data();
    void typingMergesIntoStepsOfUndo();

private:
    std::unique_ptr<MemoProbe> probe_;
};

// Every table runs against today's memo and against the memo's own view.
void TstMemoBehaviour::initTestCase_data() {
    QTest::addColumn<bool>("ownView");
    QTest::newRow("memo") << false;
    QTest::newRow("text view") << true;
}

void TstMemoBehaviour::init() {
    QFETCH_GLOBAL(bool, ownView);
    probe_ = ownView ? testing_support::makeTextViewProbe() : testing_support::makeMemoProbe();
    probe_->widget()->resize(400, 200);
}

void TstMemoBehaviour::everyByteShows_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("byte");
    // The memo's own font (the window's, until one is chosen) and a larger one.
    const QFont fonts[] = {testing_support::makeMemoProbe()->widget()->font(),
                           QFont(QStringLiteral("DejaVu Serif"), 15)};
    for (int face = 0; face < 2; ++face)
        for (int byte = 0; byte < 256; ++byte)
            QTest::addRow("font %d, byte %02x", face, byte) << fonts[face] << byte;
}

void TstMemoBehaviour::everyByteShows() {
    QFETCH(QFont, font);
    QFETCH(int, byte);
    probe_->setTextFont(font);
    probe_->setBytes({});
    const QImage empty = probe_->painted();
    probe_->setBytes(byteString(byte));
    const bool marked = probe_->painted() != empty;
    const double advance = probe_->caretX(1) - probe_->caretX(0);
    const QString character = velorn::decodeWindows1250(byteString(byte));
    const double fontAdvance = QFontMetricsF(font).horizontalAdvance(character);
    if (byte == 0)
        QCOMPARE(character, QString(QChar(0x2400)));

    switch (shownAs(byte)) {
    case Shown::Glyph:
        QVERIFY(fontAdvance > 0);
        QCOMPARE(advance, fontAdvance);
        QVERIFY(marked);
        break;
    case Shown::Blank:
        QVERIFY(fontAdvance > 0);
        QCOMPARE(advance, fontAdvance);
        QVERIFY(!marked);
        break;
    case Shown::Tab:
        QCOMPARE(advance, TabStop);
        QVERIFY(!marked);
        break;
    case Shown::Nothing:
        QCOMPARE(advance, 0.0);
        QVERIFY(!marked);
        break;
    case Shown::SoftHyphen:
        QCOMPARE(advance, 0.0);
        QVERIFY(marked);
        break;
    case Shown::LineBreak:
        QCOMPARE(probe_->bytes(), std::string("\r\n"));
        // The next line starts where the first did.
        QCOMPARE(probe_->caretX(2), probe_->caretX(0));
        QVERIFY(!marked);
        break;
    }
}

void TstMemoBehaviour::softHyphenInsideALineShowsNothing() {
    probe_->setBytes("xx");
    const QImage without = probe_->painted();
    probe_->setBytes("x\xADx");
    QCOMPARE(probe_->caretX(2), probe_->caretX(1));
    QCOMPARE(probe_->painted(), without);
}

void TstMemoBehaviour::tabGoesToTheNextStop() {
    probe_->setBytes("ab\tc\t\tWWWWWWWWWWWWWWWWWWWW\td");
    const double start = probe_->caretX(0);
    QCOMPARE(probe_->caretX(3) - start, TabStop);
    QCOMPARE(probe_->caretX(6) - start, 3 * TabStop);
    const double beforeLast = probe_->caretX(26) - start;
    QCOMPARE(probe_->caretX(27) - start, (std::floor(beforeLast / TabStop) + 1) * TabStop);
}

void TstMemoBehaviour::typingMergesIntoStepsOfUndo_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("steps");
    const auto row = [](const char* name, const char* start, const char* keys, const char* typed,
                        int steps) {
        QTest::newRow(name) << QByteArray(start) << QString::fromLatin1(keys) << QByteArray(typed)
                            << steps;
    };
    row("letters", "", "abc", "abc", 1);
    row("words with spaces", "", "ab cd ef", "ab cd ef", 1);
    row("punctuation", "", "a,b.c", "a,b.c", 1);
    row("Enter parts typing", "", "abNcd", "ab\r\ncd", 3);
    row("Enter at the end", "", "abN", "ab\r\n", 2);
    row("Shift+Enter as Enter", "", "abScd", "ab\r\ncd", 3);
    row("backspaces after typing", "", "abc<<", "a", 2);
    row("typing after backspaces", "", "abc<<de", "ade", 3);
    row("typing and backspace by turns", "abc", "E<x<y", "aby", 4);
    row("backspaces in a row", "abcdef", "E<<<", "abc", 1);
    row("deletes in a row", "abcdef", ">>>", "def", 1);
    row("backspace then delete", "abcdef", "RRR<>", "abef", 1);
    row("delete then backspace", "abcdef", "RRR><", "abef", 1);
    row("backspace elsewhere", "abcdef", "E<<L<", "abd", 2);
    row("typing elsewhere", "", "abcLx", "abxc", 2);
    row("typing back where it was", "", "abLRc", "abc", 1);
    row("typing at the line's start", "", "abHcd", "cdab", 2);
    row("a word deleted", "abc def", "EB", "abc ", 1);
    row("words deleted one by one", "abc def", "EBB", "", 2);
    row("words deleted forward", "abc def", "DD", "", 2);
    row("typing over a selection", "abc", "Ax", "x", 1);
    row("typing over a selection, then on", "abc", "Axy", "xy", 1);
    row("typing after an undo", "", "abZcd", "cd", 1);
    row("typing after a redo", "", "abZYcd", "abcd", 1);
}

void TstMemoBehaviour::typingMergesIntoStepsOfUndo() {
    QFETCH(QByteArray, start);
    QFETCH(QString, keys);
    QFETCH(QByteArray, typed);
    QFETCH(int, steps);
    QWidget* memo = probe_->widget();
    memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo));
    probe_->setBytes(start.toStdString());
    memo->setFocus();
    for (const QChar key : keys)
        press(memo, key);
    QCOMPARE(QByteArray::fromStdString(probe_->bytes()), typed);
    // Each Ctrl+Z that changes the text is a step.
    int undone = 0;
    for (std::string before = probe_->bytes();; before = probe_->bytes()) {
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        if (probe_->bytes() == before)
            break;
        ++undone;
    }
    QCOMPARE(undone, steps);
    QCOMPARE(QByteArray::fromStdString(probe_->bytes()), start);
}

QTEST_MAIN(TstMemoBehaviour)
#include "tst_memo_behaviour.moc"
