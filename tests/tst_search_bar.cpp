// The search bar of the main window, through real keys and clicks: Hledat opens it with
// the focus in its field, Enter and the buttons find and wrap, F3 finds again with the bar
// closed, the options change what is found, the count comes between the keys, Nahradit
// and Nahradit vše replace in one step of undo, a text the memo cannot hold is never
// searched, a long find shows its progress and stops at Esc, and the finds are held while
// a job runs.
#include "tests/main_window_fixture.h"
#include "ui/search_bar.h"

#include <QCheckBox>
#include <QLabel>

using namespace main_window_testing;

namespace {

// Presses a key where the focus is, as the keyboard does.
void press(const QKeySequence& key) {
    QTest::keySequence(QApplication::focusWidget(), key);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else // see DESIGN.md: keyClicks aborts on a non-ASCII character
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), {});
    }
}

// The search bar of a started window and its controls.
struct Bar {
    explicit Bar(Fixture& fixture)
        : f(fixture) {}

    SearchBar* bar() const { return f.find<SearchBar>("SearchBar"); }
    QLineEdit* field() const { return f.find<QLineEdit>("SearchField"); }
    QLineEdit* replaceField() const { return f.find<QLineEdit>("ReplaceField"); }
    QPushButton* button(const char* name) const { return f.find<QPushButton>(name); }
    QCheckBox* box(const char* name) const { return f.find<QCheckBox>(name); }
    QString count() const { return f.find<QLabel>("MatchCount")->text(); }
    QString note() const { return f.find<QLabel>("SearchNote")->text(); }
    // Where the memo's selection stands: anchor, caret.
    std::pair<std::int64_t, std::int64_t> selection() const {
        return {f.memo()->anchor(), f.memo()->caret()};
    }

    // The text in the memo, the caret at `caret`; Ctrl+F, then `needle` typed.
    void lookFor(const std::string& text, const QString& needle, std::int64_t caret = 0) {
        f.memo()->replaceText(text);
        f.memo()->setFocus();
        f.memo()->setCaret(caret);
        press(QKeySequence(QStringLiteral("Ctrl+F")));
        typeText(field(), needle);
    }

    Fixture& f;
};

} // namespace

class TstSearchBar : public QObject {
    Q_OBJECT

private slots:
    void opensAndClosesByKeys();
    void replaceRowOnlyForNahradit();
    void selectionFillsTheField();
    void finds_data();
    void finds();
    void findAgainWithTheBarClosed();
    void theCountComesBetweenKeys();
    void replaceOne();
    void replaceAll_data();
    void replaceAll();
    void replaceAllFindingNothingChangesNothing();
    void replaceAllKeepsTheReadersPlace();
    void replaceAllBeyondMemoryLeavesTheText();
    void unfindableText();
    void pastedLineBreakMatchesTheLineEnd();
    void longFindShowsProgressAndStops_data();
    void longFindShowsProgressAndStops();
    void heldDuringALoad();
    void gaugeSeenDuringACipherJob();
    void controlsByTheirNames();
};

// Ctrl+F opens the bar below the memo with the focus in its field; Esc closes it and the
// memo has the focus and its whole room again.
void TstSearchBar::opensAndClosesByKeys() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    QVERIFY(b.bar()->isHidden());
    QCOMPARE(f.memo()->geometry(), f.client()->rect());

    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QVERIFY(b.bar()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b.field()));
    QTRY_VERIFY(f.memo()->geometry().bottom() < b.bar()->geometry().top());
    QCOMPARE(b.bar()->geometry().bottom(), f.client()->rect().bottom());
    QCOMPARE(b.bar()->width(), f.client()->width());
    for (QCheckBox* box : b.bar()->findChildren<QCheckBox*>())
        QVERIFY2(!box->isChecked(), qPrintable(box->text()));

    typeText(b.field(), QStringLiteral("ab"));
    press(QKeySequence(Qt::Key_Escape));
    QVERIFY(b.bar()->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo()));
    QTRY_COMPARE(f.memo()->geometry(), f.client()->rect());
    // Nothing of it was typed into the text.
    QVERIFY(f.memo()->text().empty());
    // Opened again, the text to find is there, selected, so that typing replaces it.
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QCOMPARE(b.field()->text(), QStringLiteral("ab"));
    QCOMPARE(b.field()->selectedText(), QStringLiteral("ab"));
}

void TstSearchBar::replaceRowOnlyForNahradit() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QVERIFY(!b.replaceField()->isVisible());
    press(QKeySequence(Qt::Key_Escape));
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    QVERIFY(b.bar()->isVisible());
    QVERIFY(b.replaceField()->isVisible());
    QVERIFY(b.button("ReplaceButton")->isVisible());
    QVERIFY(b.button("ReplaceAllButton")->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b.field()));
    // Hledat again hides the replace row.
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QVERIFY(!b.replaceField()->isVisible());
}

// Hledat with a short selection in a line looks for it; a match found last keeps the text
// that found it, and a selection over a line end is not taken.
void TstSearchBar::selectionFillsTheField() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    f.memo()->replaceText("jedna dva\r\ndva tri");
    f.memo()->setCaret(6);
    f.memo()->setCaret(9, true);
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QCOMPARE(b.field()->text(), QStringLiteral("dva"));
    QCOMPARE(b.field()->selectedText(), QStringLiteral("dva"));
    QTest::keyClick(b.field(), Qt::Key_Return);
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(11, 14)));

    b.field()->setText(QStringLiteral("DVA"));
    QTest::keyClick(b.field(), Qt::Key_Return);
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(6, 9)));
    press(QKeySequence(Qt::Key_Escape));
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QCOMPARE(b.field()->text(), QStringLiteral("DVA"));

    press(QKeySequence(Qt::Key_Escape));
    f.memo()->setCaret(6);
    f.memo()->setCaret(12, true);
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    QCOMPARE(b.field()->text(), QStringLiteral("DVA"));
}

void TstSearchBar::finds_data() {
    QTest::addColumn<QString>("text"); // UTF-8, as the memo shows it
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QStringList>("boxes"); // checked before the finds
    // Each key in turn: "Enter", "Shift+Enter", "Další", "Předchozí".
    QTest::addColumn<QStringList>("keys");
    // Then: the match selected (anchor at its start, caret at its end; -1 for none),
    // the note and the count.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("count");

    const QString threeTimes = QStringLiteral("jedna dva jedna tri jedna");
    QTest::newRow("Enter, the first after the caret")
        << threeTimes << "jedna" << 1 << QStringList{} << QStringList{"Enter"} << 10 << 15 << ""
        << "2. z 3";
    QTest::newRow("Enter at a match's start finds it")
        << threeTimes << "jedna" << 0 << QStringList{} << QStringList{"Enter"} << 0 << 5 << ""
        << "1. z 3";
    QTest::newRow("Enter, Enter") << threeTimes << "jedna" << 0 << QStringList{}
                                  << QStringList{"Enter", "Enter"} << 10 << 15 << ""
                                  << "2. z 3";
    QTest::newRow("Další, past the end: wraps")
        << threeTimes << "jedna" << 21 << QStringList{} << QStringList{"Další"} << 0 << 5
        << "Hledání pokračuje od začátku"
        << "1. z 3";
    QTest::newRow("Shift+Enter, back") << threeTimes << "jedna" << 15 << QStringList{}
                                       << QStringList{"Shift+Enter"} << 10 << 15 << ""
                                       << "2. z 3";
    QTest::newRow("Předchozí, past the start: wraps")
        << threeTimes << "jedna" << 2 << QStringList{} << QStringList{"Předchozí"} << 20 << 25
        << "Hledání pokračuje od konce"
        << "3. z 3";
    QTest::newRow("the note goes with the next find")
        << threeTimes << "jedna" << 21 << QStringList{} << QStringList{"Enter", "Enter"} << 10 << 15
        << ""
        << "2. z 3";
    QTest::newRow("no match") << threeTimes << "ctyri" << 0 << QStringList{} << QStringList{"Enter"}
                              << -1 << -1 << ""
                              << "Nenalezeno";
    // Case by the table's own letter pairs, not only ASCII's.
    QTest::newRow("š finds Š") << "Šnek a šnek"
                               << "šnek" << 0 << QStringList{} << QStringList{"Enter"} << 0 << 4
                               << ""
                               << "1. z 2";
    QTest::newRow("š finds š only, case matched")
        << "Šnek a šnek"
        << "šnek" << 0 << QStringList{"MatchCaseBox"} << QStringList{"Enter"} << 7 << 11 << ""
        << "1. z 1";
    QTest::newRow("ŽLUŤ finds žluť")
        << "kůň žluťoučký"
        << "ŽLUŤ" << 0 << QStringList{} << QStringList{"Enter"} << 4 << 8 << ""
        << "1. z 1";
    QTest::newRow("zlutoucky, marks matter")
        << "Příliš žluťoučký kůň"
        << "zlutoucky" << 0 << QStringList{} << QStringList{"Enter"} << -1 << -1 << ""
        << "Nenalezeno";
    QTest::newRow("zlutoucky finds žluťoučký") << "Příliš žluťoučký kůň"
                                               << "zlutoucky" << 0 << QStringList{"IgnoreMarksBox"}
                                               << QStringList{"Enter"} << 7 << 16 << ""
                                               << "1. z 1";
    QTest::newRow("Zlutoucky, case matched, marks not")
        << "Příliš žluťoučký kůň, Žluťoučký"
        << "Zlutoucky" << 0 << QStringList{"IgnoreMarksBox", "MatchCaseBox"} << QStringList{"Enter"}
        << 22 << 31 << ""
        << "1. z 1";
    QTest::newRow("a whole word only")
        << "stolek, stol. stol"
        << "stol" << 0 << QStringList{"WholeWordsBox"} << QStringList{"Enter"} << 8 << 12 << ""
        << "1. z 2";
    QTest::newRow("a part of a word too")
        << "stolek, stol. stol"
        << "stol" << 0 << QStringList{} << QStringList{"Enter"} << 0 << 4 << ""
        << "1. z 3";
}

// Typing a text to find and pressing a key, or clicking a button, selects the match in
// the memo, notes a wrap, and counts.
void TstSearchBar::finds() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, caret);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, keys);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, note);
    QFETCH(QString, count);

    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    b.lookFor(encodeWindows1250(text), needle, caret);
    for (const QString& name : boxes)
        QTest::mouseClick(b.box(name.toLatin1().constData()), Qt::LeftButton);
    for (const QString& key : keys) {
        if (key == QStringLiteral("Další"))
            QTest::mouseClick(b.button("FindNextButton"), Qt::LeftButton);
        else if (key == QStringLiteral("Předchozí"))
            QTest::mouseClick(b.button("FindPreviousButton"), Qt::LeftButton);
        else
            QTest::keyClick(b.field(), Qt::Key_Return,
                            key == QLatin1String("Shift+Enter") ? Qt::ShiftModifier
                                                                : Qt::NoModifier);
    }
    if (from >= 0)
        QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(from, to)));
    else
        QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(caret, caret)));
    QCOMPARE(b.note(), note);
    QTRY_COMPARE(b.count(), count);
    // The text is as it was.
    QCOMPARE(f.memo()->text(), encodeWindows1250(text));
}

// F3 and Shift+F3 find again from the memo with the bar closed, the focus staying in the
// memo; with nothing to find they open the bar.
void TstSearchBar::findAgainWithTheBarClosed() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    press(QKeySequence(Qt::Key_F3));
    QVERIFY(b.bar()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b.field()));
    press(QKeySequence(Qt::Key_Escape));

    b.lookFor("ab ab ab", QStringLiteral("ab"));
    press(QKeySequence(Qt::Key_Escape));
    QVERIFY(b.bar()->isHidden());
    press(QKeySequence(Qt::Key_F3));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(0, 2)));
    press(QKeySequence(Qt::Key_F3));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(3, 5)));
    press(QKeySequence(QStringLiteral("Shift+F3")));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(0, 2)));
    press(QKeySequence(QStringLiteral("Shift+F3")));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(6, 8)));
    QVERIFY(b.bar()->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo()));
    // Typing goes into the text, over the match.
    QTest::keyClicks(f.memo(), QStringLiteral("x"));
    QCOMPARE(f.memo()->text(), std::string("ab ab x"));
}

// The count runs in slices at idle turns: right after a key it is not there yet, and it
// comes without another key. An edit of the text counts again.
void TstSearchBar::theCountComesBetweenKeys() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    b.bar()->setCountSlice(64);
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += i % 10 == 0 ? "slovo v radku\r\n" : "jine radky....\r\n";
    f.memo()->replaceText(text);
    f.memo()->setFocus();
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    typeText(b.field(), QStringLiteral("slovo"));
    // Not whole yet: the key did not wait for it.
    QCOMPARE(b.count(), QString());
    QTRY_COMPARE(b.count(), QStringLiteral("Nalezeno: 200"));
    QTest::keyClick(b.field(), Qt::Key_Return);
    QCOMPARE(b.count(), QStringLiteral("1. z 200"));
    QTest::keyClick(b.field(), Qt::Key_Return);
    QCOMPARE(b.count(), QStringLiteral("2. z 200"));

    // An edit in the memo (with the bar open) counts on to the new total.
    f.memo()->setFocus();
    f.memo()->setCaret(0);
    QTest::keyClicks(f.memo(), QStringLiteral("slovo "));
    QTRY_COMPARE(b.count(), QStringLiteral("Nalezeno: 201"));
    // An option counts anew.
    QTest::mouseClick(b.box("WholeWordsBox"), Qt::LeftButton);
    QTRY_COMPARE(b.count(), QStringLiteral("Nalezeno: 201"));
    typeText(b.field(), QStringLiteral("x"));
    QTRY_COMPARE(b.count(), QStringLiteral("Nenalezeno"));
}

// Nahradit replaces the selection when it is a match and selects the next one; a
// selection that is not a match is only followed by the next match. Each replacement is
// one step of undo.
void TstSearchBar::replaceOne() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    f.memo()->replaceText("a kocka, b Kocka, c");
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    typeText(b.field(), QStringLiteral("kocka"));
    b.replaceField()->setFocus();
    typeText(b.replaceField(), QStringLiteral("pes"));

    QPushButton* replace = b.button("ReplaceButton");
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(f.memo()->text(), std::string("a kocka, b Kocka, c"));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(2, 7)));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(f.memo()->text(), std::string("a pes, b Kocka, c"));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(9, 14)));
    // Enter in the replace field replaces too.
    b.replaceField()->setFocus();
    QTest::keyClick(b.replaceField(), Qt::Key_Return);
    QCOMPARE(f.memo()->text(), std::string("a pes, b pes, c"));
    QCOMPARE(b.count(), QStringLiteral("Nenalezeno"));
    QVERIFY(f.form.session().isModified());

    f.memo()->setFocus();
    press(QKeySequence::Undo);
    QCOMPARE(f.memo()->text(), std::string("a pes, b Kocka, c"));
    press(QKeySequence::Undo);
    QCOMPARE(f.memo()->text(), std::string("a kocka, b Kocka, c"));

    // A replacement that holds the text found: the next find starts after it, so the
    // match it holds is not the next one.
    f.memo()->replaceText("kocka, kocka");
    f.memo()->setCaret(0);
    b.replaceField()->setText(QStringLiteral("velka kocka"));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(0, 5)));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(f.memo()->text(), std::string("velka kocka, kocka"));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(13, 18)));
    QTest::mouseClick(replace, Qt::LeftButton);
    QCOMPARE(f.memo()->text(), std::string("velka kocka, velka kocka"));
    // Past the end, the find wraps to the first replacement's own match.
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(6, 11)));
    QCOMPARE(b.note(), QStringLiteral("Hledání pokračuje od začátku"));
}

void TstSearchBar::replaceAll_data() {
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");
    // "kocka" as a whole word three times, the caret between the second and the third
    // (at 14), each match before it moving it by the difference.
    QTest::newRow("shorter") << "pes"
                             << "pes a pes, pes! kockakocka" << 10;
    QTest::newRow("longer") << "velka kocka"
                            << "velka kocka a velka kocka, velka kocka! kockakocka" << 26;
    QTest::newRow("holding the text found") << "kockak"
                                            << "kockak a kockak, kockak! kockakocka" << 16;
    QTest::newRow("nothing") << ""
                             << " a , ! kockakocka" << 4;
}

// Nahradit vše replaces every match in one step of undo and one change, the caret keeping
// its place in the text; Ctrl+Z brings every byte back, Ctrl+Y replaces again.
void TstSearchBar::replaceAll() {
    QFETCH(QString, replacement);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    const std::string before = "kocka a kocka, kocka! kockakocka";

    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    f.holdOpened("kocky.txt", before);
    QTRY_COMPARE(f.memo()->text(), before);
    QVERIFY(!f.form.session().isModified());
    f.memo()->setFocus();
    f.memo()->setCaret(14);
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    typeText(b.field(), QStringLiteral("kocka"));
    QTest::mouseClick(b.box("WholeWordsBox"), Qt::LeftButton);
    b.replaceField()->setFocus();
    typeText(b.replaceField(), replacement);
    int changes = 0;
    QObject::connect(f.memo(), &TextView::textChanged, [&changes] { ++changes; });

    QTest::mouseClick(b.button("ReplaceAllButton"), Qt::LeftButton);
    QCOMPARE(f.memo()->text(), after.toStdString());
    QCOMPARE(changes, 1);
    QCOMPARE(f.memo()->caret(), caretAfter);
    QVERIFY(!f.memo()->hasSelection());
    QCOMPARE(b.note(), QStringLiteral("Nahrazeno: 3"));
    QVERIFY(f.form.session().isModified());

    f.memo()->setFocus();
    press(QKeySequence::Undo);
    QCOMPARE(f.memo()->text(), before);
    press(QKeySequence(QStringLiteral("Ctrl+Y")));
    QCOMPARE(f.memo()->text(), after.toStdString());
    press(QKeySequence::Undo);
    QCOMPARE(f.memo()->text(), before);
}

// With no match the text, its history and its modified flag stay as they were.
void TstSearchBar::replaceAllFindingNothingChangesNothing() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    f.holdOpened("pes.txt", "pes a pes");
    QTRY_COMPARE(f.memo()->text(), std::string("pes a pes"));
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    typeText(b.field(), QStringLiteral("kocka"));
    int changes = 0;
    QObject::connect(f.memo(), &TextView::textChanged, [&changes] { ++changes; });
    QTest::mouseClick(b.button("ReplaceAllButton"), Qt::LeftButton);
    QCOMPARE(changes, 0);
    QCOMPARE(b.count(), QStringLiteral("Nenalezeno"));
    QVERIFY(!f.form.session().isModified());
    QVERIFY(!f.memo()->textModel().canUndo());
}

// Nahradit vše that finds no memory for the new text reports it as an edit does; the text,
// its modified flag and the bar stay as they were, and the bar finds again.
void TstSearchBar::replaceAllBeyondMemoryLeavesTheText() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    const std::string text = "kocka a kocka";
    f.holdOpened("kocky.txt", text);
    QTRY_COMPARE(f.memo()->text(), text);
    f.memo()->setFocus();
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    typeText(b.field(), QStringLiteral("kocka"));
    b.replaceField()->setText(QStringLiteral("kocour"));
    // The longer text does not fit.
    f.memo()->memoText().model().setCapacity(static_cast<std::int64_t>(text.size()) + 2);
    f.answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    QTest::mouseClick(b.button("ReplaceAllButton"), Qt::LeftButton);
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen),
             QStringList{QStringLiteral("tst_search_bar|Text exceeds memo capacity.")});
    QCOMPARE(f.memo()->text(), text);
    QVERIFY(!f.form.session().isModified());
    QVERIFY(!f.memo()->isReadOnly());
    QVERIFY(b.button("StopSearchButton")->isHidden());
    QTest::mouseClick(b.button("FindNextButton"), Qt::LeftButton);
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>{0, 5}));
}

// After Nahradit vše the view shows the same place of the text, where a new text would
// start at the top: the scroll as it was, the caret at its line.
void TstSearchBar::replaceAllKeepsTheReadersPlace() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "radek " + std::to_string(i) + " s kockou kocka\r\n";
    f.memo()->replaceText(text);
    f.memo()->setFocus();
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    typeText(b.field(), QStringLiteral("kocka"));
    b.replaceField()->setText(QStringLiteral("pes"));
    // The caret shown in the memo as the open bar leaves it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    f.memo()->setCaret(f.memo()->textModel().lineStart(1000));
    // The caret's line near the top of the screen, where the caret alone would not put it.
    f.memo()->verticalScrollBar()->setValue(998);
    QVERIFY(f.memo()->viewport()->rect().contains(f.memo()->caretRect()));
    const int scrolled = f.memo()->verticalScrollBar()->value();
    QCOMPARE(scrolled, 998);

    QTest::mouseClick(b.button("ReplaceAllButton"), Qt::LeftButton);
    QCOMPARE(b.note(), QStringLiteral("Nahrazeno: 2000"));
    QCOMPARE(f.memo()->textModel().lineOf(f.memo()->caret()), 1000);
    QCOMPARE(f.memo()->caret(), f.memo()->textModel().lineStart(1000));
    QCOMPARE(f.memo()->verticalScrollBar()->value(), scrolled);
    QVERIFY(f.memo()->viewport()->rect().contains(f.memo()->caretRect()));
}

// A character the memo cannot hold becomes '?' in the field, as in the memo, and the text
// is said to be unfindable instead of being searched; a '?' typed as such is found.
void TstSearchBar::unfindableText() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    b.lookFor("a?b a?b", QStringLiteral("a→b"));
    QCOMPARE(b.field()->text(), QStringLiteral("a?b"));
    QCOMPARE(b.note(), QStringLiteral("Hledaný text obsahuje znak, který kódování Windows-1250 "
                                      "nemá, a nelze ho najít"));
    QTest::keyClick(b.field(), Qt::Key_Return);
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(0, 0)));
    QCOMPARE(b.count(), QString());
    // F3 from the memo finds nothing either.
    press(QKeySequence(Qt::Key_Escape));
    press(QKeySequence(Qt::Key_F3));
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(0, 0)));

    // The lost character typed over, the text is found again.
    b.field()->setFocus();
    b.field()->setCursorPosition(2);
    QTest::keyClick(b.field(), Qt::Key_Backspace);
    QCOMPARE(b.field()->text(), QStringLiteral("ab"));
    QCOMPARE(b.note(), QString());
    typeText(b.field(), QStringLiteral("?"));
    QCOMPARE(b.field()->text(), QStringLiteral("a?b"));
    QCOMPARE(b.note(), QString());
    QTest::keyClick(b.field(), Qt::Key_Return);
    QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(0, 3)));
    // A pasted one counts as a typed one; a character beyond the 16 bits is one '?'.
    b.field()->clear();
    QApplication::clipboard()->setText(QStringLiteral("b \U0001F600"));
    b.field()->paste();
    QCOMPARE(b.field()->text(), QStringLiteral("b ?"));
    QVERIFY(!b.note().isEmpty());
}

// QLineEdit keeps a pasted line break as it came; the text to find takes it as the memo
// does, as CR LF, whatever form it came in.
void TstSearchBar::pastedLineBreakMatchesTheLineEnd() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    for (const QString& pasted : {QStringLiteral("dva\njedna"), QStringLiteral("dva\r\njedna"),
                                  QStringLiteral("dva\rjedna")}) {
        b.lookFor("jedna dva\r\njedna", QString());
        b.field()->clear();
        QApplication::clipboard()->setText(pasted);
        b.field()->paste();
        QTest::keyClick(b.field(), Qt::Key_Return);
        QCOMPARE(b.selection(), (std::pair<std::int64_t, std::int64_t>(6, 16)));
        press(QKeySequence(Qt::Key_Escape));
    }
}

void TstSearchBar::longFindShowsProgressAndStops_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("stop"); // "Esc" or the button's
    QTest::newRow("Další, Esc") << "FindNextButton"
                                << "Esc";
    QTest::newRow("Předchozí, Zastavit") << "FindPreviousButton"
                                         << "Zastavit";
    QTest::newRow("F3 with the bar closed, Esc") << "F3"
                                                 << "Esc";
    QTest::newRow("Nahradit, Esc") << "ReplaceButton"
                                   << "Esc";
    QTest::newRow("Nahradit vše, Esc") << "ReplaceAllButton"
                                       << "Esc";
}

// A find past its delay shows its progress in the bar and turns the event loop: the
// window's commands are held and the memo is read-only meanwhile. Esc or Zastavit stops
// it, the text as it was; then everything is as before.
void TstSearchBar::longFindShowsProgressAndStops() {
    QFETCH(QString, command);
    QFETCH(QString, stop);
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    b.bar()->setProgressDelay(std::chrono::milliseconds(0));
    // Long enough for several turns, and without the text to find: every find reads it
    // all, twice with the wrap.
    const std::string text = manyLines(48 << 20);
    f.memo()->replaceText(text);
    f.memo()->setFocus();
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    typeText(b.field(), QStringLiteral("konec"));
    b.replaceField()->setText(QStringLiteral("x"));
    press(QKeySequence(Qt::Key_Escape));
    if (command != QLatin1String("F3"))
        press(QKeySequence(QStringLiteral("Ctrl+H")));
    f.memo()->setCaret(0);

    bool sawProgress = false;
    bool commandsHeld = true;
    bool memoReadOnly = false;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!b.bar()->busy() || sawProgress)
            return;
        sawProgress = f.find<QProgressBar>("SearchProgress")->isVisible() &&
                      b.button("StopSearchButton")->isVisible();
        for (QAction* item : f.form.menuBar()->actions())
            commandsHeld = commandsHeld && !item->isEnabled();
        memoReadOnly = f.memo()->isReadOnly();
        if (stop == QLatin1String("Esc"))
            press(QKeySequence(Qt::Key_Escape));
        else
            QTest::mouseClick(b.button("StopSearchButton"), Qt::LeftButton);
    });
    during.start();
    if (command == QLatin1String("F3"))
        press(QKeySequence(Qt::Key_F3));
    else
        QTest::mouseClick(b.button(command.toLatin1().constData()), Qt::LeftButton);
    during.stop();

    QVERIFY(sawProgress);
    QVERIFY(commandsHeld);
    QVERIFY(memoReadOnly);
    QVERIFY(!b.bar()->busy());
    QCOMPARE(b.note(), command == QLatin1String("ReplaceAllButton")
                           ? QStringLiteral("Nahrazení bylo zastaveno, text zůstal beze změny")
                           : QStringLiteral("Hledání bylo zastaveno"));
    QVERIFY(!f.memo()->hasSelection());
    QCOMPARE(f.memo()->text().size(), text.size());
    QVERIFY(f.memo()->text() == text);
    QVERIFY(!f.memo()->isReadOnly());
    for (QAction* item : f.form.menuBar()->actions())
        QVERIFY(item->isEnabled());
    QVERIFY(f.find<QProgressBar>("SearchProgress")->isHidden());
    // The focus is back where the find began: in the bar, its field; F3 left it in the memo.
    QCOMPARE(QApplication::focusWidget(), command == QLatin1String("F3")
                                              ? static_cast<QWidget*>(f.memo())
                                              : static_cast<QWidget*>(b.field()));
    // Not stopped, the same find gets to the end and finds nothing.
    b.bar()->setProgressDelay(std::chrono::hours(1));
    QTest::mouseClick(b.button("FindNextButton"), Qt::LeftButton);
    QCOMPARE(b.count(), QStringLiteral("Nenalezeno"));
    QCOMPARE(b.note(), QString());
}

// While a load runs the bar's controls are held with the window's commands, and none of
// the finds' keys does anything.
void TstSearchBar::heldDuringALoad() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    f.form.setLoadProgressDelay(std::chrono::hours(1));
    f.holdOpened("small.txt", "abq");
    press(QKeySequence(QStringLiteral("Ctrl+F")));
    typeText(b.field(), QStringLiteral("q"));
    writeBytes(f.dir.filePath(QStringLiteral("big.txt")), manyLines(4 << 20) + "q");
    bool inputsHeld = false;
    bool barStayed = false;
    LoadWatcher watcher(f, [&] {
        inputsHeld = !f.find<QWidget>("SearchInputs")->isEnabled();
        QTest::mouseClick(b.button("FindNextButton"), Qt::LeftButton);
        press(QKeySequence(Qt::Key_F3));
        press(QKeySequence(QStringLiteral("Ctrl+H")));
        barStayed = !b.replaceField()->isVisible() && !f.memo()->hasSelection();
    });
    f.dialogs.expectOpen(f.path("big.txt"));
    f.action("Otevt1")->trigger();
    QVERIFY(watcher.sawLoading);
    QVERIFY(inputsHeld);
    QVERIFY(barStayed);
    QVERIFY(f.find<QWidget>("SearchInputs")->isEnabled());
    // After the load the same find runs over the new text.
    QTest::mouseClick(b.button("FindNextButton"), Qt::LeftButton);
    QCOMPARE(f.memo()->caret(), f.memo()->textModel().size());
}

// While the editor cipher job hides the memo, the open bar keeps to the bottom and the
// gauge shows in its place, with nothing over it.
void TstSearchBar::gaugeSeenDuringACipherJob() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    f.form.setEventLoopTurnGap(std::chrono::milliseconds(0));
    f.memo()->replaceText("Radek textu, ktery se sifruje.\r\nA druhy.\r\nA treti.");
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    QTRY_VERIFY(b.bar()->geometry().bottom() == f.client()->rect().bottom());
    const QRect barPlace = b.bar()->geometry();
    auto* gauge = f.find<Gauge>("Gauge1");
    bool sawRunning = false;
    QWidget* atGauge = nullptr;
    QRect barDuring;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sawRunning || !f.form.cipherJobRunning() || f.memo()->isVisible())
            return;
        sawRunning = true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        atGauge = f.client()->childAt(gauge->geometry().center());
        barDuring = b.bar()->geometry();
    });
    probe.start();
    f.action("Zaifrovat1")->trigger();
    probe.stop();
    QVERIFY(sawRunning);
    QCOMPARE(atGauge, static_cast<QWidget*>(gauge));
    QCOMPARE(barDuring, barPlace);
}

// Each control of the bar is found over accessibility by its visible name: the buttons
// and boxes by their captions, the fields by their labels.
void TstSearchBar::controlsByTheirNames() {
    Fixture f;
    QVERIFY(f.startActive());
    Bar b(f);
    press(QKeySequence(QStringLiteral("Ctrl+H")));
    QStringList names;
    std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* face) {
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* child = face->child(i);
            if (!child || child->state().invisible)
                continue;
            if (child->role() == QAccessible::EditableText ||
                child->role() == QAccessible::PushButton || child->role() == QAccessible::CheckBox)
                names << QStringLiteral("%1 %2")
                             .arg(child->role())
                             .arg(child->text(QAccessible::Name));
            collect(child);
        }
    };
    collect(QAccessible::queryAccessibleInterface(b.bar()));
    const auto named = [](QAccessible::Role role, const char* name) {
        return QStringLiteral("%1 %2").arg(role).arg(QString::fromUtf8(name));
    };
    names.sort();
    QStringList expected{
        named(QAccessible::EditableText, "Hledat:"),
        named(QAccessible::PushButton, "Další"),
        named(QAccessible::PushButton, "Předchozí"),
        named(QAccessible::EditableText, "Nahradit čím:"),
        named(QAccessible::PushButton, "Nahradit"),
        named(QAccessible::PushButton, "Nahradit vše"),
        named(QAccessible::CheckBox, "Rozlišovat velikost písmen"),
        named(QAccessible::CheckBox, "Bez ohledu na diakritiku"),
        named(QAccessible::CheckBox, "Celá slova"),
    };
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(accessibleName(f.find<QProgressBar>("SearchProgress")),
             QStringLiteral("Průběh hledání"));
}

QTEST_MAIN(TstSearchBar)
#include "tst_search_bar.moc"
