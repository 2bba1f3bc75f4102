// The font dialog as the main window opens it: it starts with the face the memo really
// shows and the theme's text colour, and its own additions speak the language of Qt's
// part of it.

#include "tests/desktop_support.h"
#include "tests/expected_dialogs.h"
#include "tests/modal_answerer.h"
#include "ui/desktop_setup.h"
#include "ui/font_dialog.h"
#include "ui/main_window.h"
#include "ui/memo_edit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <optional>

using namespace velorn;

namespace {

// A started main window: the splash has come and gone. Any other box or dialog, or one
// declared that never came, fails the test.
struct Fixture {
    // The answer for the first window is registered before show(), so it is already waiting when
    // start-up opens that window.
    Fixture() {
        answerer.expect(ModalAnswerer::closeWindow());
        form.show();
    }
    // The answerer member refers into this object's own declared, so a copy would go on using the
    // original's.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    // The check runs in the destructor's body, while the main window and the declared dialogs
    // still exist.
    ~Fixture() { declared.check(); }
    // Waits for the window to be exposed, then up to 5 seconds for start-up to finish. False means
    // one of the two waits ran out, so callers wrap it in QVERIFY before they touch the memo.
    bool started() {
        return QTest::qWaitForWindowExposed(&form) &&
               QTest::qWaitFor([&] { return form.startFinished(); }, 5000);
    }
    MemoEdit* memo() const { return form.findChild<MemoEdit*>(QStringLiteral("Memo1")); }

    // Opens the font dialog from the menu; `answer` looks at it and leaves it.
    bool openFontDialog(const std::function<void(FontColorDialog&)>& answer) {
        // The lambda keeps its own copy of the callback. A failed QVERIFY or QCOMPARE inside the
        // callback returns from the callback alone, perhaps before a button was pressed, and
        // verifyClosed still runs after it.
        answerer.expect([answer](QWidget* window) {
            auto* dialog = qobject_cast<FontColorDialog*>(window);
            QVERIFY(dialog);
            answer(*dialog);
            ModalAnswerer::verifyClosed(dialog, QStringLiteral("its answer"));
        });
        // Has to follow expect(): trigger() calls the connected slots directly, so the dialog's
        // answer must be registered by then.
        form.findChild<QAction*>(QStringLiteral("Psmo1"))->trigger();
        return answerer.allAnswered();
    }

    // The order of these three members matters. The answerer binds to a part of declared and the
    // form takes declared.dialogs, so declared is built first and, in reverse order, destroyed
    // last.
    DeclaredDialogs declared;
    ModalAnswerer& answerer = declared.answerer;
    MainWindow form{nullptr, declared.dialogs};
};

void pressOk(FontColorDialog& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// The face, size and style the font is drawn in.
QString drawnAs(const QFont& font) {
    // QFont holds what was asked for, QFontInfo what the system matched to it. Comparing the
    // matched values lets a requested face and its substitute count as equal when they are drawn
    // alike.
    const QFontInfo real(font);
    return QStringLiteral("%1 %2pt weight %3%4%5%6")
        .arg(real.family())
        .arg(real.pointSize())
        .arg(real.weight())
        .arg(real.italic() ? " italic" : "")
        .arg(real.underline() ? " underline" : "")
        .arg(real.strikeOut() ? " strike-out" : "");
}

} // namespace

// Qt Test runs the private slots as tests, initTestCase first. A slot ending in _data is not a
// test itself: it fills the table for its namesake, which then runs once for each row.
class TstFontDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithTheMemosFace_data();
    void startsWithTheMemosFace();
    void showsTheStyleItIsGiven_data();
    void showsTheStyleItIsGiven();
    void startsWithTheThemesTextColour_data();
    void startsWithTheThemesTextColour();
    void sampleShowsTheColour_data();
    void sampleShowsTheColour();
    void followsQtsLanguage_data();
    void followsQtsLanguage();

private:
    // Optional so that it is built in initTestCase and then lasts as long as the test object.
    std::optional<DesktopSetup> desktop_;
};

void TstFontDialog::initTestCase() {
    // This is the locale for the tests that set up none of their own, those of the theme's colour
    // and of the sample.
    desktop_.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TstFontDialog::startsWithTheMemosFace_data() {
    QTest::addColumn<QLocale>("locale");
    // Qt's part names styles in the dialogs' language.
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Czech") << QLocale(QLocale::Czech, QLocale::Czechia);
}

void TstFontDialog::startsWithTheMemosFace() {
    QFETCH(QLocale, locale);
    // Declared before the fixture, so the window is built under this locale and is gone before the
    // setup is destroyed.
    const DesktopSetup language(locale);
    Fixture f;
    QVERIFY(f.started());
    const QString before = drawnAs(f.memo()->font());
    const QString realFace = QFontInfo(f.memo()->font()).family();
    // A face that stands in for the layouts' own, not the application's font.
    QVERIFY2(DesktopSetup::layoutFaceSubstitutes().contains(realFace), qPrintable(realFace));

    QVERIFY(f.openFontDialog([&](FontColorDialog& dialog) {
        // Reads the family from the QFont itself, which is stricter than the next check: a font
        // that merely asks for a substituted face would pass drawnAs but fail here.
        QCOMPARE(dialog.selectedFont().family(), realFace);
        QCOMPARE(drawnAs(dialog.selectedFont()), before);
        // The list of faces shows it too.
        const auto lists = dialog.fontChooser()->findChildren<QListView*>();
        // first() needs a list that is not empty, so this check has to come before it.
        QVERIFY(!lists.isEmpty());
        QCOMPARE(lists.first()->currentIndex().data().toString(), realFace);
        pressOk(dialog);
    }));
    // OK without a change leaves the memo's font as it was.
    QCOMPARE(drawnAs(f.memo()->font()), before);

    // And so does the next opening.
    QVERIFY(f.openFontDialog([&](FontColorDialog& dialog) {
        // A second round shows drift: had the first OK handed back a slightly different font, the
        // dialog would now start from that one.
        QCOMPARE(drawnAs(dialog.selectedFont()), before);
        pressOk(dialog);
    }));
    QCOMPARE(drawnAs(f.memo()->font()), before);
}

void TstFontDialog::showsTheStyleItIsGiven_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // Two locales, two weights and two slants make eight rows, tagged from "English" to "Czech,
    // bold, italic".
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Czech, QLocale::Czechia)}) {
        const QString language = QLocale::languageToString(locale.language());
        for (const bool bold : {false, true}) {
            for (const bool italic : {false, true}) {
                QTest::addRow("%s%s%s", qPrintable(language), bold ? ", bold" : "",
                              italic ? ", italic" : "")
                    << locale << bold << italic;
            }
        }
    }
}

void TstFontDialog::showsTheStyleItIsGiven() {
    QFETCH(QLocale, locale);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    const DesktopSetup language(locale);
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setBold(bold);
    font.setItalic(italic);

    FontColorDialog dialog;
    dialog.setCurrent(font, Qt::black);
    // Both sides go through drawnAs, so the comparison also holds where another face stands in for
    // the requested one.
    QCOMPARE(drawnAs(dialog.selectedFont()), drawnAs(font));
}

void TstFontDialog::startsWithTheThemesTextColour_data() {
    QTest::addColumn<QPalette>("theme");
    QTest::newRow("light") << QPalette(QApplication::palette());
    QTest::newRow("dark") << testing_support::darkPalette();
}

void TstFontDialog::startsWithTheThemesTextColour() {
    QFETCH(QPalette, theme);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(theme);
    // The guard restores the palette on every way out, including the early return of a failed
    // check. Being declared before the fixture, it acts after the window is destroyed.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    const QColor windowText = theme.color(QPalette::WindowText);

    Fixture f;
    QVERIFY(f.started());
    QCOMPARE(f.form.fontDialogColor(), windowText);
    QVERIFY(f.openFontDialog([&](FontColorDialog& dialog) {
        QCOMPARE(dialog.selectedColor(), windowText);
        // Only the size changes.
        QFont bigger = dialog.selectedFont();
        // Starting from the dialog's own font keeps face and style, and the colour list is left
        // alone, so OK must carry the starting colour to the memo.
        bigger.setPointSize(12);
        dialog.fontChooser()->setCurrentFont(bigger);
        pressOk(dialog);
    }));
    QCOMPARE(QFontInfo(f.memo()->font()).pointSize(), 12);
    const QColor text = f.memo()->palette().color(QPalette::Text);
    QCOMPARE(text, windowText);
    // Readable on the memo's ground.
    const QColor ground = f.memo()->palette().color(QPalette::Base);
    // Lightness runs from 0 to 255. Black on white differs by 255 and passes; a grey of 128 on
    // black differs by exactly 128 and fails.
    QVERIFY2(qAbs(text.lightness() - ground.lightness()) > 128,
             qPrintable(text.name() + QStringLiteral(" on ") + ground.name()));
}

void TstFontDialog::sampleShowsTheColour_data() {
    QTest::addColumn<QColor>("start");
    QTest::addColumn<int>("chosen"); // an index of the list, or -1 to keep the start
    QTest::newRow("the colour it starts with") << QColor(Qt::red) << -1;
    QTest::newRow("Black, the first of the list") << QColor(Qt::black) << -1;
    // Indices count from zero, so 4 is the fifth entry. The test takes the expected colour from
    // the dialog, so the row's name holds only while the list keeps its order.
    QTest::newRow("Navy chosen") << QColor(Qt::black) << 4;
    QTest::newRow("Green chosen") << QColor(Qt::red) << 2;
}

// The sample is drawn in the chosen colour, as the memo will be.
void TstFontDialog::sampleShowsTheColour() {
    QFETCH(QColor, start);
    QFETCH(int, chosen);
    FontColorDialog dialog;
    // Large and bold, so that the strokes have solid cores; smoothed edges blend with the ground
    // and do not match the colour exactly.
    QFont font(QStringLiteral("Liberation Sans"), 28);
    font.setBold(true);
    dialog.setCurrent(font, start);
    if (chosen >= 0)
        dialog.colorChooser()->setCurrentIndex(chosen);
    const QColor colour = dialog.selectedColor();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* sample = dialog.sample();
    QVERIFY(sample);
    const QImage image = sample->grab().toImage();
    int inColour = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inColour += image.pixelColor(x, y) == colour ? 1 : 0;
    // The strokes of the letters, not a stray pixel.
    QVERIFY2(inColour > 50, qPrintable(QString::number(inColour)));
    dialog.reject();
}

void TstFontDialog::followsQtsLanguage_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("colorLabel");
    QTest::addColumn<QString>("firstColor");
    QTest::addColumn<QString>("qtFaceLabel");
    // The ampersands mark shortcut keys. QLabel::text() returns them as set, so the expected texts
    // carry them too.
    QTest::newRow("Czech") << QLocale(QLocale::Czech, QLocale::Czechia) << "Písmo"
                           << "&Barva:"
                           << "Černá"
                           << "&Sada písma";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "Font"
                             << "&Color:"
                             << "Black"
                             << "&Font";
    // Slovak expects the English texts for Qt's label and the dialog's own alike, so the two parts
    // never mix languages.
    QTest::newRow("Slovak") << QLocale(QLocale::Slovak, QLocale::Slovakia) << "Font"
                            << "&Color:"
                            << "Black"
                            << "&Font";
}

void TstFontDialog::followsQtsLanguage() {
    QFETCH(QLocale, locale);
    QFETCH(QString, title);
    QFETCH(QString, colorLabel);
    QFETCH(QString, firstColor);
    QFETCH(QString, qtFaceLabel);
    // As the program sets up for the user's locale.
    const DesktopSetup language(locale);

    Fixture f;
    QVERIFY(f.started());
    QVERIFY(f.openFontDialog([&](FontColorDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), title);
        QStringList texts;
        // The search goes through all levels of children, so it finds Qt's labels as well as the
        // added one. Collecting the texts first lets a failure print them all.
        const auto labels = dialog.findChildren<QLabel*>();
        for (const QLabel* label : labels)
            texts << label->text();
        QVERIFY2(texts.contains(colorLabel), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(qtFaceLabel), qPrintable(texts.join(u'|')));
        QCOMPARE(dialog.colorChooser()->itemText(0), firstColor);
        dialog.reject();
    }));
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, and it must follow that class.
QTEST_MAIN(TstFontDialog)
#include "tst_font_dialog.moc"
