// Soubor > Tisk and the printer button: the print dialog, and the memo's text on paper,
// printed to PDF and read back with pdftotext.
#include "tests/expected_texts.h"
#include "tests/main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <optional>
#include <string>

using namespace velorn;

namespace {

// "Příliš žluťoučký kůň úpěl ďábelské ódy." in Windows-1250, as the memo holds it.
const std::string Czech1250 = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl "
                              "\xEF\xE1"
                              "belsk\xE9 \xF3"
                              "dy.";
const QString CzechText = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy.");

// The main window's fixture, with the print to a PDF file read back.
struct Fixture : main_window_testing::Fixture {
    QString pdf() const { return dir.filePath(QStringLiteral("print.pdf")); }

    // Prints the memo's text to the PDF file; its text as pdftotext reads it.
    std::optional<QString> printToPdf() {
        dialogs.expectPrint(pdf());
        action("Tisk1")->trigger();
        return pdfText(pdf());
    }

    static std::optional<QString> pdfText(const QString& file) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
        if (!process.waitForFinished(60'000) || process.exitCode() != 0)
            return std::nullopt;
        // The face's ligatures ("fi") read back as their letters.
        return QString::fromUtf8(process.readAllStandardOutput())
            .normalized(QString::NormalizationForm_KC);
    }
};

// The pages of pdftotext's output (a form feed ends each), each as its non-empty lines.
QList<QStringList> pages(const QString& text) {
    QList<QStringList> result;
    QStringList split = text.split(QLatin1Char('\f'));
    // After the last form feed there is nothing.
    if (!split.isEmpty() && split.last().trimmed().isEmpty())
        split.removeLast();
    for (const QString& page : split) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        }
        result << lines;
    }
    return result;
}

} // namespace

class TstPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogEnds_data();
    void dialogEnds();
    void czechLettersInOrder();
    void memoFontAndColour();
    void longTextPageCount();
    void longLineIsWrappedNotCut_data();
    void longLineIsWrappedNotCut();
    void controlCharacters();
    void longPrintShowsProgressAndCancels();
    void failedPrintSaysWhat();
};

void TstPrint::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext is missing: scripts/deps installs poppler-utils");
}

// Cancel: the print dialog comes, from the menu and from the button, and a cancel changes
// nothing and shows nothing. PDF: the text is printed and nothing else changes either.
void TstPrint::dialogEnds_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("PDF") << false;
}

void TstPrint::dialogEnds() {
    QFETCH(bool, cancel);
    Fixture f;
    QVERIFY(f.start());
    f.memo()->setFocus();
    QTest::keyClicks(f.memo(), QStringLiteral("text"));
    const EditorSession& session = f.form.session();
    if (cancel) {
        // Qt's own print dialog, left with Esc, then with its Cancel button.
        f.dialogs.expectQtPrint();
        f.answerer.expect(ModalAnswerer::key(Qt::Key_Escape));
        f.dialogs.expectQtPrint();
        f.answerer.expect([](QWidget* dialog) {
            QVERIFY(qobject_cast<QPrintDialog*>(dialog));
            static_cast<QDialog*>(dialog)->reject();
        });
    } else {
        f.dialogs.expectPrint(f.pdf());
        f.dialogs.expectPrint(f.pdf());
    }
    f.action("Tisk1")->trigger();
    f.button("ToolButton3")->click();
    QTest::qWait(50);
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(f.dialogs.printed, 2);
    // The splash, and the print dialogs when Qt's own came; no message.
    QCOMPARE(f.answerer.seen.size(), std::size_t(cancel ? 3 : 1));
    for (std::size_t i = 1; i < f.answerer.seen.size(); ++i)
        QVERIFY(!f.answerer.seen[i].messageBox);
    QCOMPARE(f.dialogs.opened + f.dialogs.saved, 0);
    QCOMPARE(f.memo()->text(), std::string("text"));
    QVERIFY(session.isModified());
    QVERIFY(!session.hasFileName());
    QVERIFY(f.action("Otevt1")->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    QCOMPARE(QFile::exists(f.pdf()), !cancel);
    if (!cancel)
        QCOMPARE(pages(Fixture::pdfText(f.pdf()).value_or(QString())),
                 QList<QStringList>({{QStringLiteral("text"), QStringLiteral("1")}}));
}

void TstPrint::czechLettersInOrder() {
    Fixture f;
    QVERIFY(f.start());
    f.memo()->replaceText("Prvn\xED \xF8\xE1"
                          "dek\r\n" +
                          Czech1250 + "\r\n\r\nKone\xE8");
    const std::optional<QString> text = f.printToPdf();
    QVERIFY(text);
    const QList<QStringList> printed = pages(*text);
    QCOMPARE(printed.size(), 1);
    QCOMPARE(printed[0], QStringList({QStringLiteral("První řádek"), CzechText,
                                      QStringLiteral("Koneč"), QStringLiteral("1")}));
    // The memo is not touched by the print.
    QCOMPARE(f.memo()->text().substr(0, 6), std::string("Prvn\xED "));
}

// The paper shows the memo's face and colour, whatever they were set to.
void TstPrint::memoFontAndColour() {
    Fixture f;
    QVERIFY(f.start());
    f.memo()->setFont(QFont(QStringLiteral("Liberation Serif"), 20));
    QPalette palette = f.memo()->palette();
    palette.setColor(QPalette::Text, Qt::red);
    f.memo()->setPalette(palette);
    f.memo()->replaceText("Red letters");
    QVERIFY(f.printToPdf());

    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {f.pdf()});
    QVERIFY(fonts.waitForFinished(30'000));
    QVERIFY2(fonts.readAllStandardOutput().contains("LiberationSerif"), "the memo's face");

    // The first page drawn small: its darkest ink is red.
    const QString image = f.dir.filePath(QStringLiteral("page"));
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), f.pdf(), image}),
             0);
    const QImage page(image + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    int red = 0;
    int other = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80)
                ++red;
            else if (pixel.lightness() < 128)
                ++other;
        }
    }
    QVERIFY2(red > 20 && other == 0, qPrintable(QStringLiteral("%1 %2").arg(red).arg(other)));
}

// Every page but the last is full with the same number of lines, the pages are as many as
// the text needs, and each bears its number at its foot.
void TstPrint::longTextPageCount() {
    Fixture f;
    QVERIFY(f.start());
    constexpr int Lines = 500;
    std::string text;
    for (int i = 1; i <= Lines; ++i)
        text += "\xF8\xE1"
                "dek " +
                std::to_string(i) + (i < Lines ? "\r\n" : "");
    f.memo()->replaceText(text);
    const std::optional<QString> printed = f.printToPdf();
    QVERIFY(printed);
    const QList<QStringList> all = pages(*printed);
    QVERIFY2(all.size() > 2, qPrintable(QString::number(all.size())));
    int next = 1;
    const int perPage = int(all[0].size()) - 1;
    for (int page = 0; page < all.size(); ++page) {
        QStringList lines = all[page];
        QCOMPARE(lines.takeLast(), QString::number(page + 1));
        if (page + 1 < all.size())
            QCOMPARE(int(lines.size()), perPage);
        for (const QString& line : lines)
            QCOMPARE(line, QStringLiteral("řádek %1").arg(next++));
    }
    QCOMPARE(next, Lines + 1);
    QCOMPARE(int(all.size()), (Lines + perPage - 1) / perPage);
}

void TstPrint::longLineIsWrappedNotCut_data() {
    QTest::addColumn<std::string>("line");
    QTest::addColumn<QString>("expected");

    std::string words;
    QString wordsText;
    for (int i = 1; i <= 1500; ++i) {
        const std::string word = "\x9Elu\x9Dou\xE8k\xFD" + std::to_string(i);
        words += (i > 1 ? " " : "") + word;
        wordsText += QStringLiteral("žluťoučký%1").arg(i);
    }
    // Longer than a piece of the layout, and without a space to break at.
    std::string letters;
    QString lettersText;
    for (int i = 0; i < 9000; ++i) {
        letters += char('a' + i % 26);
        lettersText += QChar(u'a' + i % 26);
    }
    QTest::newRow("words") << words << wordsText;
    QTest::newRow("no space") << letters << lettersText;
}

void TstPrint::longLineIsWrappedNotCut() {
    QFETCH(std::string, line);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(f.start());
    f.memo()->replaceText("first\r\n" + line + "\r\nlast");
    const std::optional<QString> text = f.printToPdf();
    QVERIFY(text);
    QStringList lines;
    int pageCount = 0;
    for (QStringList page : pages(*text)) {
        QCOMPARE(page.takeLast(), QString::number(++pageCount));
        lines += page;
    }
    QCOMPARE(lines.takeFirst(), QStringLiteral("first"));
    QCOMPARE(lines.takeLast(), QStringLiteral("last"));
    // Many printed lines, which together hold every character of the one line in order.
    QVERIFY2(lines.size() > 10, qPrintable(QString::number(lines.size())));
    QCOMPARE(lines.join(QString()).remove(QLatin1Char(' ')), expected);
}

// NUL and the other control characters print in caret notation, the undefined bytes in
// hex; TAB moves to the next stop, leaving a gap.
void TstPrint::controlCharacters() {
    Fixture f;
    QVERIFY(f.start());
    f.memo()->replaceText(std::string("a\0b\x01"
                                      "c\x1f"
                                      "d\x7f"
                                      "e\x81"
                                      "f\tg",
                                      13));
    const std::optional<QString> text = f.printToPdf();
    QVERIFY(text);
    QVERIFY2(!text->contains(QStringLiteral("fg")), qPrintable(*text));
    QList<QStringList> printed = pages(*text);
    QCOMPARE(printed.size(), 1);
    QCOMPARE(printed[0].takeLast(), QStringLiteral("1"));
    QCOMPARE(printed[0].join(QString()).remove(QLatin1Char(' ')),
             QStringLiteral("a^@b^Ac^_d^?e<81>fg"));
}

// A long print shows its progress; "Zrušit" calls it off with nothing to report, and
// meanwhile the commands are held and the memo is read-only.
void TstPrint::longPrintShowsProgressAndCancels() {
    Fixture f;
    QVERIFY(f.start());
    std::string text;
    for (int i = 0; i < 20'000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    f.holdOpened("print.txt", text);
    f.form.setPrintProgressDelay(std::chrono::milliseconds(0));

    struct Watch : QObject {
        Fixture* f = nullptr;
        bool shown = false;
        bool commandsHeld = false;
        bool memoReadOnly = false;
        QString cancelButton;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<QProgressDialog*>(watched);
            if (dialog && event->type() == QEvent::Show && !shown) {
                shown = true;
                commandsHeld =
                    !f->form.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->isEnabled();
                for (QAction* menu : f->form.menuBar()->actions())
                    commandsHeld = commandsHeld && !menu->isEnabled();
                memoReadOnly = f->memo()->isReadOnly();
                for (auto* button : dialog->findChildren<QAbstractButton*>())
                    cancelButton = button->text();
                QMetaObject::invokeMethod(dialog, &QProgressDialog::cancel, Qt::QueuedConnection);
            }
            return false;
        }
    } watch;
    watch.f = &f;
    qApp->installEventFilter(&watch);
    f.dialogs.expectPrint(f.pdf());
    f.action("Tisk1")->trigger();
    qApp->removeEventFilter(&watch);

    QVERIFY(watch.shown);
    QCOMPARE(watch.cancelButton, QStringLiteral("Zrušit"));
    QVERIFY(watch.commandsHeld);
    QVERIFY(f.form.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->isEnabled());
    QVERIFY(watch.memoReadOnly);
    QCOMPARE(f.answerer.seen.size(), std::size_t(1)); // the splash only
    for (QAction* menu : f.form.menuBar()->actions())
        QVERIFY(menu->isEnabled());
    QVERIFY(!f.memo()->isReadOnly());
    QCOMPARE(f.memo()->text(), text);
    QVERIFY(!f.form.session().isModified());
}

// A print that cannot begin says so once, naming the file.
void TstPrint::failedPrintSaysWhat() {
    Fixture f;
    QVERIFY(f.start());
    f.memo()->replaceText("text");
    const QString target = f.dir.filePath(QStringLiteral("missing/print.pdf"));
    f.dialogs.expectPrint(target);
    f.answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    f.action("Tisk1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(messageSummaries(f.answerer.seen),
             QStringList(QStringLiteral("Error|") +
                         expected_text::q(expected_text::PrintToFileFailed) + target));
    QVERIFY(f.action("Tisk1")->isEnabled());
}

QTEST_MAIN(TstPrint)
#include "tst_print.moc"
