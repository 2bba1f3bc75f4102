/*
 * Holds the platform layer to its rules: the program's title, the text of error reports, the
 * message boxes, the guard around handlers, the event loop turn and Qt's Czech translation. Most
 * checks are tables, with a data slot that fills the rows and a test slot that runs once for each.
 * Tests that open a real box queue the answer on a ModalAnswerer first, because the call does not
 * return until the box is closed, and then compare what the answerer saw. The helpers of other
 * tests, DeclaredDialogs and ScriptedMessages, are checked too, by misusing them on purpose. The
 * event loop turn is measured by posted events that arrive.
 */
#include "platform/application_title.h"
#include "platform/dialogs.h"
#include "platform/error_report.h"
#include "platform/event_loop_turn.h"
#include "platform/message_dialogs.h"
#include "platform/qt_translation.h"
#include "tests/expected_dialogs.h"
#include "tests/modal_answerer.h"
#include "tests/test_support.h"
#include "textfile/errors.h"
#include "textfile/sys_file.h"

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

using namespace velorn;

// Table columns travel through QVariant, so the types put in them are declared here, at global
// scope and ahead of the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(ModalAnswerer::Answer)
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(std::function<void(DeclaredDialogs&)>)
Q_DECLARE_METATYPE(std::function<void(testing_support::ScriptedMessages&)>)

class TstPlatform : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds a table by its name: the slot's own name with _data added. Rename both
    // together, or the test runs without rows and its QFETCH finds nothing.
    void titleRule_data();
    void titleRule();
    void titleOfRunningProgram();

    void fullStopRule_data();
    void fullStopRule();

    void dialogLooks_data();
    void dialogLooks();
    void askYesNoAnswers_data();
    void askYesNoAnswers();
    void askYesNoCancelAnswers_data();
    void askYesNoCancelAnswers();
    void messagesInterfaceKeepsCzechText();

    void guardReportsWhatEscapes_data();
    void guardReportsWhatEscapes();
    void guardShowsNothingWhenAllWent();
    void guardReportsThroughTheSeam();

    void declaredDialogsNameWhatWentWrong_data();
    void declaredDialogsNameWhatWentWrong();
    void scriptedMessagesFailOnWhatWasNotScripted_data();
    void scriptedMessagesFailOnWhatWasNotScripted();

    void eventLoopTurnSkipsShortGaps();
    void coarseClockTrailsTheFineOne();
    void eventLoopTurnOnTheSystemClock_data();
    void eventLoopTurnOnTheSystemClock();
    void qtTranslationForCzechOnly();
};

// The rule the rows pin down: take what follows the last slash or backslash, cut it at its first
// full stop, keep the first character and put the rest in lower case. So "C:\sifra.new.exe" gives
// "sifra.new.exe", then "sifra".
void TstPlatform::titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case name") << "C:\\Program Files\\Velorn\\EDITOR.EXE"
                                     << "Editor";
    QTest::newRow("two full stops") << "C:\\sifra.new.exe"
                                    << "sifra";
    QTest::newRow("first letter kept") << "D:\\Sifra.EXE"
                                       << "Sifra";
    // The first character keeps its case, lower as well as upper.
    QTest::newRow("installed here") << "/usr/bin/velorn-editor"
                                    << "velorn-editor";
    QTest::newRow("no folder, upper case") << "VELORN-EDITOR"
                                           << "Velorn-editor";
    // The folder has to go before the cut at the full stop. Cut first, this path would be
    // "/opt/v1" and the title "v1".
    QTest::newRow("full stop in a folder") << "/opt/v1.2/EDIT"
                                           << "Edit";
    // This row and the next mix the two separators in either order, so a rule that looks for one
    // kind first and takes the other as a fallback fails one of them.
    QTest::newRow("last separator wins") << "C:\\a/b\\Tool.exe"
                                         << "Tool";
    QTest::newRow("slash after backslash") << "C:\\a\\b/TOOL"
                                           << "Tool";
    // Nothing stands before the first full stop, so the title is empty; there is no falling back
    // to the whole name.
    QTest::newRow("name starts with a full stop") << "/home/u/.hidden"
                                                  << "";
    // Š is two bytes in UTF-8 but one character. It has to be kept whole as the first letter while
    // "IFRA" goes to lower case.
    QTest::newRow("Czech letters") << "/usr/bin/ŠIFRA.exe"
                                   << "Šifra";
    QTest::newRow("empty") << ""
                           << "";
}

void TstPlatform::titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(applicationTitle(path), title);
}

// Without an argument the title is that of the running binary. The rows below that expect
// "tst_platform" in a box's title rest on the same name, so renaming the test's binary means
// changing them too.
void TstPlatform::titleOfRunningProgram() {
    QCOMPARE(applicationTitle(), QStringLiteral("tst_platform"));
}

// A full stop is added when the last character's code is above that of the full stop itself, 0x2E.
// Letters and digits are above it; the space, "!", ")" and "-" are below and leave the text as it
// is. The hyphen, 0x2D, and the slash, 0x2F, are its two neighbours and fix the limit exactly.
void TstPlatform::fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("I/O error text") << "File not found"
                                    << "File not found.";
    QTest::newRow("ends in a digit") << "I/O error 104"
                                     << "I/O error 104.";
    QTest::newRow("ends in a full stop") << "Hotovo."
                                         << "Hotovo.";
    QTest::newRow("exclamation mark") << "Pozor!"
                                      << "Pozor!";
    QTest::newRow("closing parenthesis") << "Chyba (5)"
                                         << "Chyba (5)";
    QTest::newRow("hyphen, just below") << "a-"
                                        << "a-";
    QTest::newRow("slash, just above") << "a/"
                                       << "a/.";
    // ž is U+017E, well above the full stop. Compared as signed UTF-8 bytes its last byte would be
    // negative, and the stop would be missing.
    QTest::newRow("Czech letter") << "Nelze otevřít soubor ž"
                                  << "Nelze otevřít soubor ž.";
    QTest::newRow("space") << "Text "
                           << "Text ";
    // There is no last character to look at, and no lone full stop may come out.
    QTest::newRow("empty") << ""
                           << "";
}

void TstPlatform::fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorReportText(message), shown);
}

// Each row carries the call that opens its box, and the rest of the row is what the box must look
// like. The lambdas are wrapped in std::function by hand because the type of a value streamed into
// a row has to be exactly that of its column.
void TstPlatform::dialogLooks_data() {
    QTest::addColumn<std::function<void()>>("show");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<QString>("escapeButton");
    QTest::addColumn<QString>("text");

    const QString markup = QStringLiteral("Soubor uložen do: /tmp/<b>x</b>.txt");
    QTest::newRow("showError") << std::function<void()>([] {
        showError(nullptr, QStringLiteral("Chyba při ukládání souboru"));
    }) << "Error" << int(QMessageBox::Critical)
                               << QStringList{"OK"} << "OK"
                               << "OK"
                               << "Chyba při ukládání souboru";
    QTest::newRow("askYesNo") << std::function<void()>([] {
        askYesNo(nullptr, QStringLiteral("Uložit změny?"));
    }) << "Confirm" << int(QMessageBox::Question)
                              << QStringList{"&Yes", "&No"} << "&Yes"
                              << "&No"
                              << "Uložit změny?";
    // The same box; only Esc and the close box differ, pressing no button.
    QTest::newRow("askYesNoCancel")
        << std::function<void()>([] { askYesNoCancel(nullptr, QStringLiteral("Uložit změny?")); })
        << "Confirm" << int(QMessageBox::Question) << QStringList{"&Yes", "&No"} << "&Yes"
        << ""
        << "Uložit změny?";
    // The text is captured by copy: the row is run after this function has returned and its locals
    // are gone.
    QTest::newRow("showMessage") << std::function<void()>([markup] {
        showMessage(nullptr, markup);
    }) << "tst_platform" << int(QMessageBox::NoIcon)
                                 << QStringList{"OK"} << "OK"
                                 << "OK" << markup;
    // The one row whose text changes on the way: the stop is added before the box is shown. The
    // title is the program's, where showError has "Error", though the icon is the same.
    QTest::newRow("error report") << std::function<void()>([] {
        showErrorReport(nullptr, QStringLiteral("File not found"), Dialogs::qt());
    }) << "tst_platform" << int(QMessageBox::Critical)
                                  << QStringList{"OK"} << "OK"
                                  << "OK"
                                  << "File not found.";
}

void TstPlatform::dialogLooks() {
    QFETCH(std::function<void()>, show);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(QString, escapeButton);
    QFETCH(QString, text);

    ModalAnswerer answerer;
    // Esc closes each of these boxes, the one without an escape button too, so one answer serves
    // all rows. It must be queued before show(), which blocks until the box is gone.
    answerer.expect(ModalAnswerer::key(Qt::Key_Escape));
    show();
    QVERIFY(answerer.allAnswered());
    // Exactly one box, which also makes the front() below valid.
    QCOMPARE(answerer.seen.size(), size_t(1));
    const ModalAnswerer::Seen& box = answerer.seen.front();
    QCOMPARE(box.className, QStringLiteral("QMessageBox"));
    QCOMPARE(box.title, title);
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.defaultButton, defaultButton);
    QCOMPARE(box.escapeButton, escapeButton);
    QCOMPARE(box.text, text);
    // A file name with markup in it is shown as it stands.
    QCOMPARE(box.textFormat, Qt::PlainText);
}

// With a bool for the result, Esc and the close box cannot be told from a pressed No; the table
// for askYesNoCancel is where they part.
void TstPlatform::askYesNoAnswers_data() {
    QTest::addColumn<ModalAnswerer::Answer>("answer");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << ModalAnswerer::press("&Yes") << true;
    QTest::newRow("No") << ModalAnswerer::press("&No") << false;
    QTest::newRow("Enter takes the default") << ModalAnswerer::key(Qt::Key_Return) << true;
    QTest::newRow("Esc is No") << ModalAnswerer::key(Qt::Key_Escape) << false;
    QTest::newRow("closing is No") << ModalAnswerer::closeWindow() << false;
}

void TstPlatform::askYesNoAnswers() {
    QFETCH(ModalAnswerer::Answer, answer);
    QFETCH(bool, yes);
    ModalAnswerer answerer;
    answerer.expect(answer);
    QCOMPARE(askYesNo(nullptr, QStringLiteral("Uložit změny?")), yes);
    QVERIFY(answerer.allAnswered());
}

// Cancel has no button of its own, so Esc and closing the window are the ways to it here. The
// expected values go through int, which needs no metatype of its own, and velorn::Answer is
// written out in full beside ModalAnswerer::Answer, a different type.
void TstPlatform::askYesNoCancelAnswers_data() {
    QTest::addColumn<ModalAnswerer::Answer>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("Yes") << ModalAnswerer::press("&Yes") << int(velorn::Answer::Yes);
    QTest::newRow("No") << ModalAnswerer::press("&No") << int(velorn::Answer::No);
    QTest::newRow("Enter takes the default")
        << ModalAnswerer::key(Qt::Key_Return) << int(velorn::Answer::Yes);
    QTest::newRow("Esc calls it off")
        << ModalAnswerer::key(Qt::Key_Escape) << int(velorn::Answer::Cancel);
    QTest::newRow("closing calls it off")
        << ModalAnswerer::closeWindow() << int(velorn::Answer::Cancel);
    // An answer may be any function that takes the box. This one presses the mnemonic that the "&"
    // in "&No" creates, so changing the button's label can break it.
    QTest::newRow("Alt+N is No") << ModalAnswerer::Answer([](QWidget* box) {
        QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
    }) << int(velorn::Answer::No);
}

void TstPlatform::askYesNoCancelAnswers() {
    QFETCH(ModalAnswerer::Answer, answer);
    QFETCH(int, expected);
    ModalAnswerer answerer;
    answerer.expect(answer);
    // Asked through WindowMessages instead of the free function, so the row also covers the way
    // from a UTF-8 literal to the text in the box, compared in the summary below.
    WindowMessages messages(Dialogs::qt(), nullptr);
    QCOMPARE(int(messages.askYesNoCancel("Uložit změny?")), expected);
    QVERIFY(answerer.allAnswered());
    QCOMPARE(summaries(answerer.seen), QStringList{"QMessageBox|Confirm|Uložit změny?"});
}

// The three answers are queued ahead and used in the order the boxes come, so "&Yes" must stay
// second to meet the question. The texts are full of letters outside ASCII, and a wrong decoding
// on the way would show in the summaries.
void TstPlatform::messagesInterfaceKeepsCzechText() {
    WindowMessages messages(Dialogs::qt(), nullptr);
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::press("OK"));
    answerer.expect(ModalAnswerer::press("&Yes"));
    answerer.expect(ModalAnswerer::press("OK"));
    messages.showError("Nepodařilo se zavřít dočasný soubor soubor");
    QVERIFY(messages.askYesNo("Smazat původní soubor?"));
    messages.showMessage("Soubor uložen do: /tmp/žluťoučký.txt");
    QVERIFY(answerer.allAnswered());
    QCOMPARE(summaries(answerer.seen),
             (QStringList{"QMessageBox|Error|Nepodařilo se zavřít dočasný soubor soubor",
                          "QMessageBox|Confirm|Smazat původní soubor?",
                          "QMessageBox|tst_platform|Soubor uložen do: /tmp/žluťoučký.txt"}));
}

// One row for each way an exception can be told apart. The text is made from the exception and
// then put through the full stop rule: the I/O code gives "I/O error 104", which ends in a digit,
// and so "I/O error 104." is shown.
void TstPlatform::guardReportsWhatEscapes_data() {
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("report");
    QTest::newRow("I/O error") << std::function<void()>([] {
        throw velorn::IoError(velorn::IoCode::NotOpenForInput);
    }) << "I/O error 104.";
    QTest::newRow("platform error") << std::function<void()>([] {
        throw velorn::PlatformError("Cannot open file /tmp/chybí.txt");
    }) << "Cannot open file /tmp/chybí.txt.";
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::runtime_error("Out of memory"); })
        << "Out of memory.";
    // An int carries no message, so a fixed text stands in for it.
    QTest::newRow("anything else") << std::function<void()>([] { throw 42; }) << "Unknown error.";
}

void TstPlatform::guardReportsWhatEscapes() {
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, report);
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::press("OK"));
    // Stays false if the exception really left the handler: the throw skips the assignment after
    // handler(), while runGuarded itself returns normally to this test.
    bool after = false;
    runGuarded(
        nullptr,
        [&] {
            handler();
            after = true;
        },
        Dialogs::qt());
    QVERIFY(!after);
    QVERIFY(answerer.allAnswered());
    QCOMPARE(summaries(answerer.seen), QStringList{"QMessageBox|tst_platform|" + report});
    QCOMPARE(answerer.seen.front().icon, QMessageBox::Critical);

    // The program goes on: the next handler runs as usual.
    bool ran = false;
    // The size checked below is still one, the earlier report: this run neither repeats it nor
    // adds another.
    runGuarded(
        nullptr, [&] { ran = true; }, Dialogs::qt());
    QVERIFY(ran);
    QCOMPARE(answerer.seen.size(), size_t(1));
}

void TstPlatform::guardShowsNothingWhenAllWent() {
    ModalAnswerer answerer;
    // A count and not a flag, so that a handler run twice would be noticed.
    int calls = 0;
    runGuarded(
        nullptr, [&] { ++calls; }, Dialogs::qt());
    QCOMPARE(calls, 1);
    // The guard is synchronous: a box it ran has come and gone, one left open is up now.
    QVERIFY(answerer.seen.empty());
    QVERIFY(!QApplication::activeModalWidget());
}

namespace {

// Records in order what reaches the seam, and which window each report was over.
class RecordingDialogs : public Dialogs {
public:
    void showError(QWidget*, const QString& text) override { log << "error: " + text; }
    // Questions get the answer that declines, and the choosers below give back nothing chosen.
    // Each method writes a prefix of its own, so a call that went to the wrong one shows in the
    // log.
    bool askYesNo(QWidget*, const QString& text) override {
        log << "ask: " + text;
        return false;
    }
    velorn::Answer askYesNoCancel(QWidget*, const QString& text) override {
        log << "ask or cancel: " + text;
        return velorn::Answer::Cancel;
    }
    void showMessage(QWidget*, const QString& text) override { log << "note: " + text; }
    void showErrorReport(QWidget* parent, const QString& text) override {
        log << "report: " + text;
        parents << parent;
    }
    std::optional<QString> chooseFile(QWidget*, FileKind, const QString&, const QString&) override {
        log << QStringLiteral("file dialog");
        return std::nullopt;
    }
    bool choosePrinter(QWidget*, QPrinter&) override {
        log << QStringLiteral("print dialog");
        return false;
    }
    QStringList log;
    // Filled by showErrorReport alone, so it runs in step with the "report: " lines and not with
    // the whole log. The pointers are compared, never followed or owned.
    QList<QWidget*> parents;
};

} // namespace

// The report of a window goes through the seam the window was given, with its text
// already made, and shows no box of its own.
void TstPlatform::guardReportsThroughTheSeam() {
    ModalAnswerer answerer;
    RecordingDialogs dialogs;
    // Never shown; it serves as an address to find again among the parents.
    QWidget window;
    runGuarded(
        &window, [] { throw std::runtime_error("Out of memory"); }, dialogs);
    runGuarded(
        &window, [] { throw 42; }, dialogs);
    // A handler that returns normally adds no line, so the log stays at the two reports above.
    // Both arrive with their full stop already on.
    runGuarded(
        &window, [] {}, dialogs);
    QCOMPARE(dialogs.log, (QStringList{"report: Out of memory.", "report: Unknown error."}));
    QCOMPARE(dialogs.parents, (QList<QWidget*>{&window, &window}));
    QVERIFY(answerer.seen.empty());
    QVERIFY(!QApplication::activeModalWidget());
}

// Each row misuses a DeclaredDialogs in one way, or in none, and names the exact list of problems
// it must give. The lambdas that use box and open copy them, as the rows outlive this function.
void TstPlatform::declaredDialogsNameWhatWentWrong_data() {
    using Run = std::function<void(DeclaredDialogs&)>;
    using Kind = Dialogs::FileKind;
    QTest::addColumn<Run>("run");
    QTest::addColumn<QStringList>("problems");
    const auto box = [](DeclaredDialogs& d) { d.dialogs.showError(nullptr, QStringLiteral("x")); };
    // The chosen path is thrown away on purpose; what matters is the problem that the call leaves
    // behind.
    const auto open = [](DeclaredDialogs& d) {
        static_cast<void>(d.dialogs.chooseFile(nullptr, Kind::Open, "Text|*.txt", ""));
    };
    QTest::newRow("nothing declared, nothing came")
        << Run([](DeclaredDialogs&) {}) << QStringList();
    QTest::newRow("all declared came") << Run([=](DeclaredDialogs& d) {
        d.answerer.expect(ModalAnswerer::press("OK"));
        d.dialogs.expectOpen("/tmp/a.txt");
        box(d);
        open(d);
    }) << QStringList();
    QTest::newRow("box nobody declared")
        << Run(box) << QStringList{"1 modal window(s) nobody expected"};
    QTest::newRow("declared box never came")
        << Run([](DeclaredDialogs& d) { d.answerer.expect(ModalAnswerer::press("OK")); })
        << QStringList{"1 expected modal window(s) never came"};
    // The guard's report goes through the declared dialogs as a modal box, so it is counted in the
    // same words as a box opened directly.
    QTest::newRow("error report nobody declared") << Run([](DeclaredDialogs& d) {
        runGuarded(
            nullptr, [] { throw 42; }, d.dialogs);
    }) << QStringList{"1 modal window(s) nobody expected"};
    QTest::newRow("file dialog nobody declared")
        << Run(open) << QStringList{"open dialog, none expected"};
    // One problem and not two: the dialog that came uses up the declaration even though the kind
    // is wrong, so it is not also listed as one that never came.
    QTest::newRow("file dialog of the other kind") << Run([=](DeclaredDialogs& d) {
        d.dialogs.expectSave("/tmp/a.txt");
        open(d);
    }) << QStringList{"open dialog where a save dialog was expected"};
    // What is left over is counted across both kinds in a single line, and a declaration without a
    // file name counts as much as one with.
    QTest::newRow("declared file dialog never came") << Run([](DeclaredDialogs& d) {
        d.dialogs.expectOpen("/tmp/a.txt");
        d.dialogs.expectSave(std::nullopt);
    }) << QStringList{"2 declared file dialog(s) never came"};
    // The undeclared dialog must also decline. A QVERIFY that fails here leaves the lambda and not
    // the test, and the comparison of problems still follows.
    QTest::newRow("print dialog nobody declared") << Run([](DeclaredDialogs& d) {
        QPrinter printer;
        QVERIFY(!d.dialogs.choosePrinter(nullptr, printer));
    }) << QStringList{"print dialog, none expected"};
    QTest::newRow("declared print dialog never came")
        << Run([](DeclaredDialogs& d) { d.dialogs.expectPrint(std::nullopt); })
        << QStringList{"1 declared print dialog(s) never came"};
    // Two modal windows come but one is counted. After watchBoxesOnly() the plain QDialog is no
    // concern of the answerer, so the timer has to close it, or exec() would never return; the
    // message box that follows is still watched.
    QTest::newRow("the splash left to the test, a box not") << Run([=](DeclaredDialogs& d) {
        d.watchBoxesOnly();
        QDialog splash;
        QTimer::singleShot(50, &splash, &QDialog::accept);
        splash.exec();
        box(d);
    }) << QStringList{"1 modal window(s) nobody expected"};
}

// The check every window fixture makes at its end, run on a fixture of its own here so
// that what it finds is compared instead of failing this test.
void TstPlatform::declaredDialogsNameWhatWentWrong() {
    QFETCH(std::function<void(DeclaredDialogs&)>, run);
    QFETCH(QStringList, problems);
    DeclaredDialogs inner;
    run(inner);
    QCOMPARE(inner.problems(100), problems);
}

// What a question without a usable answer gives back is fixed too: false for yes/no, Cancel for
// the other. Code under test then takes the declining path and the run can end.
void TstPlatform::scriptedMessagesFailOnWhatWasNotScripted_data() {
    using testing_support::ScriptedMessages;
    using Run = std::function<void(ScriptedMessages&)>;
    QTest::addColumn<Run>("run");
    QTest::newRow("a yes/no question nobody scripted")
        << Run([](ScriptedMessages& m) { QVERIFY(!m.askYesNo("Smazat původní soubor?")); });
    QTest::newRow("a question with Cancel nobody scripted") << Run([](ScriptedMessages& m) {
        QCOMPARE(m.askYesNoCancel("Uložit změny?"), velorn::Answer::Cancel);
    });
    // Cancel is no possible answer to a yes/no question. It has to be used up by the failure all
    // the same: left in the script, it would fail again at the end, when one failure is all that
    // is expected.
    QTest::newRow("Cancel scripted for a yes/no question") << Run([](ScriptedMessages& m) {
        m.answer(velorn::Answer::Cancel);
        QVERIFY(!m.askYesNo("Smazat původní soubor?"));
    });
    QTest::newRow("an answer never asked for") << Run([](ScriptedMessages& m) {
        m.answer(true);
        m.verifyAllUsed();
    });
    // Nothing is called after answer(), so the failure must come as the script is destroyed.
    QTest::newRow("an answer never asked for, found at the end")
        << Run([](ScriptedMessages& m) { m.answer(velorn::Answer::No); });
}

// Each row fails the script's check once, which is expected here; a row that does not
// leaves the expectation to the last check, an unexpected pass.
void TstPlatform::scriptedMessagesFailOnWhatWasNotScripted() {
    QFETCH(std::function<void(testing_support::ScriptedMessages&)>, run);
    {
        // The inner scope destroys the script ahead of the last check, so that what its destructor
        // finds still falls under the expected failure.
        testing_support::ScriptedMessages messages;
        // Covers the next check alone, which is the one inside the script. A row's own QVERIFY or
        // QCOMPARE around the call is evaluated after it and must pass.
        QEXPECT_FAIL("", "what was not scripted fails the test", Continue);
        run(messages);
    }
    QVERIFY(true);
}

// A posted event counts the turns that really ran the event loop.
class PostedCounter : public QObject {
public:
    int delivered = 0;
    // Posted events arrive here when the event loop runs. Other types go to the base class, so
    // that the object still behaves as a QObject.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++delivered;
        return true;
    }
};

// The rule, on a clock the test sets.
void TstPlatform::eventLoopTurnSkipsShortGaps() {
    using namespace std::chrono_literals;
    // Starts far from zero, so a turn that measured its first gap from the clock's zero instead of
    // its own making would run at once and fail the first check.
    std::chrono::nanoseconds now = 1h;
    PostedCounter counter;
    // The clock reads now by reference: moving now is all it takes to let time pass, without
    // sleeping.
    QtEventLoopTurn turn(5ms, [&] { return now; });
    // The queue owns the event from here on. It waits there through the turns that are skipped, so
    // one post gives one delivery however often turn() is called.
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    turn.turn();
    QCOMPARE(counter.delivered, 0); // just made: under the gap
    // One nanosecond short of the gap, 4,999,999 ns in all, and still no turn.
    now += 5ms - 1ns;
    turn.turn();
    QCOMPARE(counter.delivered, 0);

    // Now exactly 5 ms, and the limit itself counts. The gap is measured from the start and not
    // from the skipped calls, or it would be 1 ns here.
    now += 1ns;
    turn.turn();
    QCOMPARE(counter.delivered, 1);
    QCOMPARE(turn.longestGapNs(), 5'000'000);

    // Right after a turn that ran, the next one waits again.
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    now += 4ms;
    turn.turn();
    QCOMPARE(counter.delivered, 1);
    // 4 ms and 3 ms make 7 ms since the last turn that ran, enough to run and a new longest gap.
    // Had the skipped call restarted the count, 3 ms would be too short.
    now += 3ms;
    turn.turn();
    QCOMPARE(counter.delivered, 2);
    QCOMPARE(turn.longestGapNs(), 7'000'000);
}

// Never ahead of steady_clock, and it moves on within its grain: the turn, which reads
// the fine clock only when the coarse one has moved, is never early nor held back.
void TstPlatform::coarseClockTrailsTheFineOne() {
    const auto grain = velorn::sysfile::coarseClockGrain();
    QVERIFY(grain >= std::chrono::nanoseconds(0));
    for (int i = 0; i < 1000; ++i) {
        // The coarse clock must be read first. Read second, it could tick on between the two
        // readings and seem to be ahead of the fine one.
        const auto coarse = velorn::sysfile::coarseClock();
        QVERIFY(coarse <= std::chrono::steady_clock::now().time_since_epoch());
    }
    const auto before = velorn::sysfile::coarseClock();
    // The grain is rounded up to whole microseconds and a millisecond added: a grain of 3,999,999
    // ns gives 4000 + 1000 = 5000 µs. The coarse clock then has to have moved by the check below,
    // which wants it strictly later.
    QThread::usleep(static_cast<unsigned long>(
        std::chrono::ceil<std::chrono::microseconds>(grain).count() + 1000));
    QVERIFY(velorn::sysfile::coarseClock() > before);
}

void TstPlatform::eventLoopTurnOnTheSystemClock_data() {
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("sleepMs");
    QTest::addColumn<bool>("turns");
    // Only outcomes that no delay of the test itself can change.
    QTest::newRow("no gap: every turn runs") << 0 << 0 << true;
    // The coarse clock may show the gap a grain late.
    const auto grainMs = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(velorn::sysfile::coarseClockGrain()).count());
    // The sleep covers the gap, a whole grain rounded up and 2 ms over: with a grain of 4 ms it is
    // the gap plus 6 ms. A slow machine only sleeps longer, which cannot undo the result.
    QTest::newRow("the program's gap, slept past")
        << int(QtEventLoopTurn::MinimumGapMs) << int(QtEventLoopTurn::MinimumGapMs) + grainMs + 2
        << true;
    // A gap of one hour against three sleeps of 20 ms.
    QTest::newRow("a gap never reached") << 3'600'000 << 20 << false;
}

// The coarse and the fine clock together never turn before the gap, nor fail to turn
// once the gap and the coarse clock's grain have passed.
void TstPlatform::eventLoopTurnOnTheSystemClock() {
    QFETCH(int, gapMs);
    QFETCH(int, sleepMs);
    QFETCH(bool, turns);
    PostedCounter counter;
    QtEventLoopTurn turn{std::chrono::milliseconds(gapMs)};
    for (int i = 1; i <= 3; ++i) {
        // One event for each pass, so the count equals i when each turn has run and stays 0 when
        // none has.
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        QThread::msleep(static_cast<unsigned long>(sleepMs));
        turn.turn();
        QCOMPARE(counter.delivered, turns ? i : 0);
    }
    // In the row that never turns, three events are still waiting for the counter; they are
    // dropped while it is alive.
    QCoreApplication::removePostedEvents(&counter);
    // Each pass slept at least sleepMs before its turn, so the longest gap cannot be less. The
    // product is taken in 64 bits: in nanoseconds an int would overflow from 2148 ms on.
    if (turns)
        QVERIFY(turn.longestGapNs() >= std::int64_t(sleepMs) * 1'000'000);
}

void TstPlatform::qtTranslationForCzechOnly() {
    QTranslator czech;
    QVERIFY(loadQtTranslation(czech, QLocale(QLocale::Czech, QLocale::Czechia)));
    // The file dialog's own words come out in Czech.
    QCOMPARE(czech.translate("QFileDialog", "File &name:"), QStringLiteral("Název &souboru:"));

    // A refused language must leave the translator empty as well as return false. Slovak is tried
    // below because it is so near to Czech: a close match is not enough.
    QTranslator english;
    QVERIFY(!loadQtTranslation(english, QLocale(QLocale::English, QLocale::UnitedStates)));
    QVERIFY(english.isEmpty());
    QTranslator slovak;
    QVERIFY(!loadQtTranslation(slovak, QLocale(QLocale::Slovak, QLocale::Slovakia)));
}

// Makes the QApplication that the boxes and widgets above need. The .moc is included at the end
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
