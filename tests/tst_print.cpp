// Soubor > Tisk and the printer button: the print dialog, and the memo's text on paper,
// printed to PDF and read back with pdftotext.
#include "tests/desktop_support.h"
#include "tests/expected_texts.h"
#include "tests/main_window_fixture.h"
#include "ui/font_dialog.h"
#include "ui/text_printing.h"
#include "ui/text_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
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

// A word on a page as pdftotext -bbox places it, in points from the page's top left corner:
// from the pen's place before its first letter to the pen's place after its last.
struct Word {
    QString text;
    QRectF box;
};
struct BoxPage {
    QSizeF size;
    QList<Word> words;
};

std::optional<QList<BoxPage>> pdfBoxes(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file,
                   QStringLiteral("-")});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return std::nullopt;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression tag(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" )re"
                       R"re(yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<BoxPage> result;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        if (match.capturedLength(1) > 0) {
            result.append({QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()), {}});
        } else if (!result.isEmpty()) {
            QString text = match.captured(7);
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            const QPointF topLeft(match.captured(3).toDouble(), match.captured(4).toDouble());
            const QPointF bottomRight(match.captured(5).toDouble(), match.captured(6).toDouble());
            result.last().words.append({text, QRectF(topLeft, bottomRight)});
        }
    }
    return result;
}

// The words of a page in printed lines, top to bottom, each line left to right.
QList<QList<Word>> printedLines(const BoxPage& page) {
    QList<QList<Word>> lines;
    for (const Word& word : page.words) {
        auto line = std::find_if(lines.begin(), lines.end(), [&](const QList<Word>& each) {
            return std::abs(each.first().box.top() - word.box.top()) < 1;
        });
        if (line == lines.end())
            lines.append({word});
        else
            line->append(word);
    }
    std::sort(lines.begin(), lines.end(), [](const QList<Word>& a, const QList<Word>& b) {
        return a.first().box.top() < b.first().box.top();
    });
    for (QList<Word>& line : lines) {
        std::sort(line.begin(), line.end(),
                  [](const Word& a, const Word& b) { return a.box.left() < b.box.left(); });
    }
    return lines;
}

QStringList texts(const QList<Word>& words) {
    QStringList list;
    for (const Word& word : words)
        list << word.text;
    return list;
}

constexpr qreal PointsPerInch = 72;
constexpr qreal ScreenPixelsPerInch = 96;
const qreal MarginPoints = TextPrinting::MarginMillimetres / 25.4 * PointsPerInch;

// Picks `colour` in Úpravy > Písmo, as the user does, and confirms it.
void chooseColour(Fixture& f, const QColor& colour) {
    f.answerer.expect([colour](QWidget* window) {
        auto* dialog = qobject_cast<FontColorDialog*>(window);
        QVERIFY(dialog);
        const int index = dialog->colorChooser()->findData(colour);
        QVERIFY2(index >= 0, qPrintable(colour.name()));
        dialog->colorChooser()->setCurrentIndex(index);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    f.action("Psmo1")->trigger();
    QVERIFY(f.answerer.allAnswered());
}

// Qt's own print dialog comes next: it is accepted when it offers to print to the PDF file
// `expected`, and seen to close; any other offer is noted in `offered` and the dialog
// cancelled, as an accept would only bring Qt's warning about it.
void expectQtPrintTo(Fixture& f, const QString& expected, QString& offered) {
    f.dialogs.expectQtPrint();
    f.answerer.expect([expected, &offered](QWidget* window) {
        auto* dialog = qobject_cast<QPrintDialog*>(window);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        QVERIFY(name);
        offered = name->text();
        if (offered != expected) {
            dialog->reject();
            return;
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog->isVisible());
    });
}

} // namespace

class TstPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogEnds_data();
    void dialogEnds();
    void czechLettersInOrder();
    void memoFontAndChosenColour_data();
    void memoFontAndChosenColour();
    void tabStopsAsOnScreen_data();
    void tabStopsAsOnScreen();
    void margins_data();
    void margins();
    void pdfOfferedBesideDocument_data();
    void pdfOfferedBesideDocument();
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

// The paper shows the memo's face, and the colour chosen in Úpravy > Písmo; with none
// chosen, black, whatever the screen's theme: paper is white, and light text on it would
// leave the page blank.
void TstPrint::memoFontAndChosenColour_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QColor>("ink");
    QTest::newRow("light theme, red chosen") << false << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("light theme, none chosen") << false << QColor() << QColor(Qt::black);
    QTest::newRow("dark theme, red chosen") << true << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("dark theme, none chosen") << true << QColor() << QColor(Qt::black);
}

void TstPrint::memoFontAndChosenColour() {
    QFETCH(bool, dark);
    QFETCH(QColor, chosen);
    QFETCH(QColor, ink);
    const QPalette theme = QApplication::palette();
    const auto restoreTheme = qScopeGuard([theme] { QApplication::setPalette(theme); });
    if (dark)
        QApplication::setPalette(testing_support::darkPalette());
    Fixture f;
    QVERIFY(f.start());
    if (chosen.isValid())
        chooseColour(f, chosen);
    if (dark && !chosen.isValid()) // the screen shows light text
        QVERIFY(f.memo()->palette().color(QPalette::Text).lightness() > 200);
    f.memo()->setFont(QFont(QStringLiteral("Liberation Serif"), 20));
    f.memo()->replaceText("Printed letters");
    QVERIFY(f.printToPdf());

    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {f.pdf()});
    QVERIFY(fonts.waitForFinished(30'000));
    QVERIFY2(fonts.readAllStandardOutput().contains("LiberationSerif"), "the memo's face");

    // The first page drawn small: its letters are of the ink's colour, and nothing else is
    // drawn. A pixel at a letter's edge mixes the ink with the white of the paper.
    const auto ofInk = [&ink](const QColor& pixel) {
        const int reach = std::max({255 - ink.red(), 255 - ink.green(), 255 - ink.blue()});
        const int channel[3] = {pixel.red(), pixel.green(), pixel.blue()};
        const int inkChannel[3] = {ink.red(), ink.green(), ink.blue()};
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            if (255 - inkChannel[c] == reach)
                most = c;
        }
        const qreal share = qreal(255 - channel[most]) / reach;
        if (share < 0.5)
            return false;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(channel[c] - (255 - share * (255 - inkChannel[c]))) > 40)
                return false;
        }
        return true;
    };
    const QString image = f.dir.filePath(QStringLiteral("page"));
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                QStringLiteral("-singlefile"), f.pdf(), image}),
             0);
    const QImage page(image + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    int inked = 0;
    int other = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor pixel = page.pixelColor(x, y);
            if (ofInk(pixel))
                ++inked;
            else if (pixel.lightness() < 128)
                ++other;
        }
    }
    QVERIFY2(inked > 20 && other == 0, qPrintable(QStringLiteral("%1 %2").arg(inked).arg(other)));
}

// A table of tab-separated cells prints as on screen: each row on one line, each cell at
// the stop it starts at on screen, the stops 80 screen pixels apart at 96 to the inch, so
// 60 pt on paper, in any font.
void TstPrint::tabStopsAsOnScreen_data() {
    QTest::addColumn<QFont>("font");
    QTest::newRow("the memo's font") << QFont();
    // Cells wider than a stop: the next cell goes to the stop after them.
    QTest::newRow("Liberation Serif 20") << QFont(QStringLiteral("Liberation Serif"), 20);
}

void TstPrint::tabStopsAsOnScreen() {
    QFETCH(QFont, font);
    Fixture f;
    QVERIFY(f.start());
    if (!font.family().isEmpty())
        f.memo()->setFont(font);
    const QList<QStringList> table = {
        {QStringLiteral("Jméno"), QStringLiteral("Příjmení"), QStringLiteral("Město"),
         QStringLiteral("Částka")},
        {QStringLiteral("Jana"), QStringLiteral("Nováková"), QStringLiteral("Brno"),
         QStringLiteral("1200")},
        {QStringLiteral("Bohuslav"), QStringLiteral("Svoboda"), QStringLiteral("Opava"),
         QStringLiteral("35")},
    };
    QStringList rows;
    for (const QStringList& row : table)
        rows << row.join(QLatin1Char('\t'));
    const std::string text = encodeWindows1250(rows.join(QStringLiteral("\r\n")));
    f.memo()->replaceText(text);

    // Where each cell starts on screen, in stops from the line's start.
    QList<QList<int>> screenStops;
    std::int64_t position = 0;
    for (const QStringList& row : table) {
        QList<int> stops;
        const auto xAt = [&](std::int64_t at) {
            f.memo()->setCaret(at);
            // The table fits the memo: the caret's place is the pen's, not scrolled.
            if (f.memo()->horizontalScrollBar()->value() != 0)
                QTest::qFail("the table is wider than the memo", __FILE__, __LINE__);
            return f.memo()->inputMethodQuery(Qt::ImCursorRectangle).toRectF().left();
        };
        const qreal lineStart = xAt(position);
        for (const QString& cell : row) {
            const qreal pixels = xAt(position) - lineStart;
            stops << qRound(pixels / TextView::TabStopPixels);
            QCOMPARE(pixels, stops.last() * qreal(TextView::TabStopPixels));
            // One byte a character, and the tab after the cell (the CR after the last).
            position += cell.size() + 1;
        }
        position += 1; // the LF
        screenStops << stops;
    }

    QVERIFY(f.printToPdf());
    const std::optional<QList<BoxPage>> pages = pdfBoxes(f.pdf());
    QVERIFY(pages);
    QCOMPARE(pages->size(), 1);
    QList<QList<Word>> lines = printedLines(pages->first());
    QCOMPARE(texts(lines.takeLast()), QStringList(QStringLiteral("1")));
    QCOMPARE(lines.size(), table.size());
    const qreal stop = TextView::TabStopPixels / ScreenPixelsPerInch * PointsPerInch;
    QCOMPARE(stop, 60.0);
    for (int row = 0; row < table.size(); ++row) {
        const QList<Word>& line = lines[row];
        QCOMPARE(texts(line), table[row]);
        const qreal left = line.first().box.left();
        for (int cell = 1; cell < line.size(); ++cell) {
            const qreal offset = line[cell].box.left() - left;
            const QString where = QStringLiteral("row %1 cell %2 at %3 pt, after %4 pt")
                                      .arg(row)
                                      .arg(cell)
                                      .arg(offset)
                                      .arg(line[cell - 1].box.right() - left);
            // On a stop, the first after the cell before it (give or take pdftotext's
            // rounding), and the one the screen shows.
            const qreal before = line[cell - 1].box.right() - left;
            const int stops = qRound(offset / stop);
            QVERIFY2(std::abs(offset - stops * stop) < 0.5, qPrintable(where));
            QVERIFY2(stops * stop > before - 0.5, qPrintable(where));
            QVERIFY2((stops - 1) * stop <= before + 0.5, qPrintable(where));
            QVERIFY2(stops == screenStops[row][cell], qPrintable(where));
        }
    }
}

// The text keeps TextPrinting::MarginMillimetres (20 mm) from every edge of the paper: the
// lines start at the left margin and below the top one, a long line wraps just inside the
// right one, and the page number stands just above the bottom one. Printed straight to
// PDF, and through Qt's own print dialog, which keeps the margins it was given.
void TstPrint::margins_data() {
    QTest::addColumn<bool>("qtDialog");
    QTest::newRow("to PDF") << false;
    QTest::newRow("through Qt's print dialog") << true;
}

void TstPrint::margins() {
    QFETCH(bool, qtDialog);
    Fixture f;
    QVERIFY(f.start());
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "slovo" + std::to_string(i) + " ";
    for (int i = 0; i < 200; ++i)
        text += "\r\n\xF8\xE1"
                "dek " +
                std::to_string(i);
    if (qtDialog) {
        f.holdOpened("okraje.txt", text);
        QString offered;
        expectQtPrintTo(f, f.dir.filePath(QStringLiteral("okraje.pdf")), offered);
        f.action("Tisk1")->trigger();
        QVERIFY(f.answerer.allAnswered());
        QCOMPARE(offered, f.dir.filePath(QStringLiteral("okraje.pdf")));
    } else {
        f.memo()->replaceText(text);
        QVERIFY(f.printToPdf());
    }
    const QString pdf = qtDialog ? f.dir.filePath(QStringLiteral("okraje.pdf")) : f.pdf();
    const std::optional<QList<BoxPage>> pages = pdfBoxes(pdf);
    QVERIFY(pages);
    QVERIFY(pages->size() >= 2);
    for (const BoxPage& page : *pages) {
        QList<QList<Word>> lines = printedLines(page);
        const QList<Word> number = lines.takeLast();
        QVERIFY(!lines.isEmpty());
        qreal left = page.size.width();
        qreal right = 0;
        for (const QList<Word>& line : lines) {
            left = std::min(left, line.first().box.left());
            right = std::max(right, line.last().box.right());
        }
        const qreal lineHeight = lines.first().first().box.height();
        const qreal top = lines.first().first().box.top();
        const QString where = QStringLiteral("page %1 x %2: left %3 right %4 top %5 foot %6")
                                  .arg(page.size.width())
                                  .arg(page.size.height())
                                  .arg(left)
                                  .arg(right)
                                  .arg(top)
                                  .arg(number.first().box.bottom());
        QVERIFY2(std::abs(left - MarginPoints) < 0.5, qPrintable(where));
        QVERIFY2(top >= MarginPoints - 0.5 && top < MarginPoints + lineHeight / 2,
                 qPrintable(where));
        QVERIFY2(right <= page.size.width() - MarginPoints + 0.5, qPrintable(where));
        const qreal foot = page.size.height() - MarginPoints - number.first().box.bottom();
        QVERIFY2(foot >= -0.5 && foot < lineHeight / 2, qPrintable(where));
        QVERIFY2(lines.last().first().box.bottom() < number.first().box.top(), qPrintable(where));
    }
    // The long line fills the width up to the right margin, less a word.
    const QList<QList<Word>> first = printedLines(pages->first());
    QVERIFY(first.first().last().box.right() >
            pages->first().size.width() - MarginPoints - 4 * first.first().first().box.width());
}

// "Tisk do souboru (PDF)" offers the document's folder and name, with ".pdf" for its
// extension; printed as offered, the PDF lands there.
void TstPrint::pdfOfferedBesideDocument_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("offered");
    QTest::newRow("dopis.txt") << QStringLiteral("dopis.txt") << QStringLiteral("dopis.pdf");
    QTest::newRow("two dots") << QStringLiteral("zpráva.2027.txt")
                              << QStringLiteral("zpráva.2027.pdf");
    QTest::newRow("no extension") << QStringLiteral("poznámky") << QStringLiteral("poznámky.pdf");
}

void TstPrint::pdfOfferedBesideDocument() {
    QFETCH(QString, document);
    QFETCH(QString, offered);
    Fixture f;
    QVERIFY(f.start());
    const QString file = f.dir.filePath(document);
    testing_support::writeBytes(file, "obsah");
    f.dialogs.expectOpen(QFile::encodeName(file).toStdString());
    f.action("Otevt1")->trigger();
    QCOMPARE(f.memo()->text(), std::string("obsah"));

    QString shown;
    expectQtPrintTo(f, f.dir.filePath(offered), shown);
    f.action("Tisk1")->trigger();
    QVERIFY(f.answerer.allAnswered());
    QCOMPARE(shown, f.dir.filePath(offered));
    QCOMPARE(pages(Fixture::pdfText(f.dir.filePath(offered)).value_or(QString())),
             QList<QStringList>({{QStringLiteral("obsah"), QStringLiteral("1")}}));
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
