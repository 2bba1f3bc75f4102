// Úpravy > Přejít na řádek… through real keys: Ctrl+G opens the window with the count of
// lines, a number and Enter put the caret at that line's start and show it, Esc and the
// other ways out leave the caret, and a number outside the range is not taken.
#include "tests/main_window_fixture.h"
#include "ui/go_to_line_window.h"

#include <QLabel>
#include <QSpinBox>

using namespace main_window_testing;

namespace {

constexpr int TextLines = 400;

// Numbered lines, each wider than the memo, so that every place can be scrolled sideways.
std::string numberedLines() {
    std::string text;
    for (int i = 1; i <= TextLines; ++i) {
        text += "Radek " + std::to_string(i) + ' ';
        text += std::string(150 + i % 7 * 30, 'x');
        if (i < TextLines)
            text += "\r\n";
    }
    return text;
}

// The window started and active, the numbered lines opened in it, the focus in the memo.
bool startWithNumberedLines(Fixture& f) {
    if (!f.startActive())
        return false;
    f.holdOpened("lines.txt", numberedLines());
    f.memo()->setFocus();
    return true;
}

// What the window showed when it came.
struct Shown {
    bool came = false;
    QString className;
    QString title;
    QString caption;
    int minimum = -1;
    int maximum = -1;
    int value = -1;
    QString selected;  // of the field's text: what a typed number replaces
    QString fieldName; // for assistive technology
    QStringList buttons;
    QString defaultButton;
};

QSpinBox* numberField(QWidget* window) {
    return window->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"));
}

void look(QWidget* window, Shown& shown) {
    shown.came = true;
    shown.className = QString::fromLatin1(window->metaObject()->className());
    shown.title = window->windowTitle();
    if (auto* caption = window->findChild<QLabel*>(QStringLiteral("Label1")))
        shown.caption = caption->text();
    if (QSpinBox* field = numberField(window)) {
        shown.minimum = field->minimum();
        shown.maximum = field->maximum();
        shown.value = field->value();
        shown.selected = field->findChild<QLineEdit*>()->selectedText();
        shown.fieldName = accessibleName(field);
    }
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        shown.buttons << accessibleName(button);
        if (button->isDefault())
            shown.defaultButton = button->text();
    }
}

// Presses one key at the focused control of `window`, as the keyboard gives it.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window->focusWidget(), key, modifiers);
}

// Types `typed` into the window's field, as the user does (the field has the focus).
void typeInto(QWidget* window, const QString& typed) {
    if (!typed.isEmpty())
        QTest::keyClicks(window->focusWidget(), typed);
}

} // namespace

class TstGoToLine : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheCountOfLines_data();
    void opensWithTheCountOfLines();
    void goesToTheLine_data();
    void goesToTheLine();
    void leavingLeavesTheCaret_data();
    void leavingLeavesTheCaret();
    void numberOutOfRangeIsNotTaken_data();
    void numberOutOfRangeIsNotTaken();
    void countsBeyondMillionsShow();
};

void TstGoToLine::opensWithTheCountOfLines_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("caretLine"); // from 1
    QTest::newRow("an empty text") << QByteArray() << 0 << 1 << 1;
    QTest::newRow("one line") << QByteArray("jeden radek") << 4 << 1 << 1;
    QTest::newRow("one line, at its end") << QByteArray("jeden radek") << 11 << 1 << 1;
    QTest::newRow("three lines, on the second") << QByteArray("a\r\nbb\r\nc") << 4 << 3 << 2;
    QTest::newRow("at the end of a line") << QByteArray("a\r\nbb\r\nc") << 1 << 3 << 1;
    QTest::newRow("on the last, empty line") << QByteArray("a\r\nbb\r\n") << 7 << 3 << 3;
}

// Ctrl+G shows the count of lines and the caret's line, selected so that a number typed
// replaces it; the field is found by its label, the buttons by their captions.
void TstGoToLine::opensWithTheCountOfLines() {
    QFETCH(QByteArray, text);
    QFETCH(int, caret);
    QFETCH(int, lines);
    QFETCH(int, caretLine);

    Fixture f;
    QVERIFY(f.startActive());
    f.memo()->replaceText(text.toStdString());
    f.memo()->setCaret(caret);
    Shown shown;
    f.answerer.expect([&](QWidget* window) {
        look(window, shown);
        press(window, Qt::Key_Return);
        ModalAnswerer::verifyClosed(window, QStringLiteral("Return"));
    });
    QTest::keySequence(f.memo(), QKeySequence(QStringLiteral("Ctrl+G")));

    QVERIFY(f.answerer.allAnswered());
    QVERIFY(shown.came);
    QCOMPARE(shown.className, QStringLiteral("velorn::GoToLineWindow"));
    QCOMPARE(shown.title, QStringLiteral("Přejít na řádek"));
    const QString caption = QStringLiteral("Číslo řádku (1 až %1):").arg(lines);
    QCOMPARE(shown.caption, caption);
    QCOMPARE(shown.minimum, 1);
    QCOMPARE(shown.maximum, lines);
    QCOMPARE(shown.value, caretLine);
    QCOMPARE(shown.selected, QString::number(caretLine));
    // Each control by its visible name: the field as its label's buddy.
    QCOMPARE(shown.fieldName, caption);
    QCOMPARE(shown.buttons, (QStringList{"OK", "Zrušit"}));
    QCOMPARE(shown.defaultButton, QStringLiteral("OK"));
    // Return at once: the start of the caret's own line.
    QCOMPARE(f.memo()->caret(), f.memo()->textModel().lineStart(caretLine - 1));
    QCOMPARE(f.memo()->text(), text.toStdString());
}

void TstGoToLine::goesToTheLine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("confirm"); // "Return", "Enter" (the keypad's), "OK"
    QTest::addColumn<int>("line");        // from 1

    // From the middle of the text, scrolled sideways, with a selection.
    QTest::newRow("the first line") << "1"
                                    << "Return" << 1;
    QTest::newRow("the last line") << QString::number(TextLines) << "Return" << TextLines;
    QTest::newRow("a line below the view") << "350"
                                           << "Return" << 350;
    QTest::newRow("a line above the view") << "20"
                                           << "Return" << 20;
    QTest::newRow("by the keypad's Enter") << "300"
                                           << "Enter" << 300;
    QTest::newRow("by OK") << "12"
                           << "OK" << 12;
    // Nothing typed: the caret's own line, at its start.
    QTest::newRow("the caret's line") << ""
                                      << "Return" << -1;
}

void TstGoToLine::goesToTheLine() {
    QFETCH(QString, typed);
    QFETCH(QString, confirm);
    QFETCH(int, line);

    Fixture f;
    QVERIFY(startWithNumberedLines(f));
    MemoEdit* memo = f.memo();
    standSomewhere(*memo);
    QVERIFY(memo->hasSelection());
    QVERIFY(memo->horizontalScrollBar()->value() > 0);
    const TextModel& text = memo->textModel();
    QCOMPARE(text.lineCount(), std::int64_t{TextLines});
    const std::int64_t target = line > 0 ? line - 1 : text.lineOf(memo->caret());

    Shown shown;
    f.answerer.expect([&](QWidget* window) {
        look(window, shown);
        typeInto(window, typed);
        if (confirm == QLatin1String("OK"))
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button1")),
                              Qt::LeftButton);
        else if (confirm == QLatin1String("Enter"))
            press(window, Qt::Key_Enter, Qt::KeypadModifier);
        else
            press(window, Qt::Key_Return);
        ModalAnswerer::verifyClosed(window, typed + QLatin1Char(' ') + confirm);
    });
    QTest::keySequence(memo, QKeySequence(QStringLiteral("Ctrl+G")));

    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(shown.maximum, TextLines);
    QCOMPARE(memo->caret(), text.lineStart(target));
    QVERIFY(!memo->hasSelection());
    // The line shows: the caret in the viewport, and the line's start with it.
    QVERIFY2(memo->viewport()->rect().contains(memo->caretRect()),
             qPrintable(QStringLiteral("caret at %1,%2")
                            .arg(memo->caretRect().x())
                            .arg(memo->caretRect().y())));
    QCOMPARE(memo->horizontalScrollBar()->value(), 0);
    // The window gives the focus back to the memo when it is active again.
    QCOMPARE(f.form.focusWidget(), memo);
    QVERIFY(!f.form.session().isModified());
}

void TstGoToLine::leavingLeavesTheCaret_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Zrušit") << "Zrušit";
    QTest::newRow("the close box") << "close";
}

// A number typed, then the window left without OK: the caret, the selection and the
// scroll are as they were.
void TstGoToLine::leavingLeavesTheCaret() {
    QFETCH(QString, how);

    Fixture f;
    QVERIFY(startWithNumberedLines(f));
    const MemoPlace before = standSomewhere(*f.memo());
    f.answerer.expect([&](QWidget* window) {
        typeInto(window, QStringLiteral("3"));
        if (how == QLatin1String("Esc"))
            press(window, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            window->close();
        else
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button2")),
                              Qt::LeftButton);
        ModalAnswerer::verifyClosed(window, how);
    });
    QTest::keySequence(f.memo(), QKeySequence(QStringLiteral("Ctrl+G")));

    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(placeIn(*f.memo()), before);
}

void TstGoToLine::numberOutOfRangeIsNotTaken_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shows"); // the field's text after Enter
    QTest::newRow("0") << "0"
                       << "0";
    QTest::newRow("one past the last")
        << QString::number(TextLines + 1) << QString::number(TextLines + 1);
    QTest::newRow("far past the last") << "98765"
                                       << "98765";
    QTest::newRow("emptied") << "\b"
                             << "";
}

// Enter on a number outside 1 to the count of lines leaves the window open with the number
// as typed, OK held, the caret where it was; the number mended, Enter goes there.
void TstGoToLine::numberOutOfRangeIsNotTaken() {
    QFETCH(QString, typed);
    QFETCH(QString, shows);

    Fixture f;
    QVERIFY(startWithNumberedLines(f));
    const MemoPlace before = standSomewhere(*f.memo());

    bool stayedOpen = false;
    bool okHeld = false;
    MemoPlace during{};
    QString shown;
    f.answerer.expect([&](QWidget* window) {
        typeInto(window, typed);
        press(window, Qt::Key_Return);
        stayedOpen = window->isVisible();
        okHeld = !window->findChild<QPushButton*>(QStringLiteral("Button1"))->isEnabled();
        shown = numberField(window)->text();
        during = placeIn(*f.memo());
        // Mended: the number goes as a typed one goes.
        press(window, Qt::Key_A, Qt::ControlModifier);
        typeInto(window, QStringLiteral("5"));
        press(window, Qt::Key_Return);
        ModalAnswerer::verifyClosed(window, QStringLiteral("the mended number and Return"));
    });
    QTest::keySequence(f.memo(), QKeySequence(QStringLiteral("Ctrl+G")));

    QVERIFY(f.answerer.allAnswered());
    QVERIFY(stayedOpen);
    QVERIFY(okHeld);
    QCOMPARE(shown, shows);
    QCOMPARE(during, before);
    QCOMPARE(f.memo()->caret(), f.memo()->textModel().lineStart(4));
}

// The count and the caret's line show whole however many lines there are: a text near the
// memo's capacity has more than a billion.
void TstGoToLine::countsBeyondMillionsShow() {
    const std::int64_t lines = TextModel::Capacity / 2;
    GoToLineWindow window(nullptr, lines, lines - 1);
    auto* field = numberField(&window);
    QVERIFY(field);
    QCOMPARE(field->maximum(), lines);
    QCOMPARE(field->value(), lines);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
             QStringLiteral("Číslo řádku (1 až 1073741824):"));
}

QTEST_MAIN(TstGoToLine)
#include "tst_go_to_line.moc"
