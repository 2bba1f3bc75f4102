#include "platform/application_title.h"
#include "platform/gauge.h"
#include "tests/expected_dialogs.h"
#include "tests/expected_texts.h"
#include "tests/modal_answerer.h"
#include "tests/test_support.h"
#include "ui/file_cipher_window.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace velorn;
using testing_support::readBytes;
using testing_support::shifted;
using testing_support::writeBytes;

namespace {

// Boxes are compared as one string: the kind or title, a bar, then the message. A change in either
// part fails the comparison.
const QString NamesMissing = "Error|" + QString::fromStdString(expected_text::NamesMissing);
// Comes at the end of a job whose copy is complete. "&Yes" lets the job erase the source, "&No"
// keeps it.
const QString EraseQuestion = "Confirm|" + QString::fromStdString(expected_text::EraseQuestion);

// A name filter's name, without the patterns that Qt 6.8 adds to selectedNameFilter().
QString filterName(const QString& filter) {
    static const QRegularExpression patterns(QStringLiteral("\\s*\\([^()]*\\)$"));
    return QString(filter).remove(patterns);
}

} // namespace

class TstFileCipherWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowSettings();
    void focusAndKeys();
    void accessibleNames();
    void formActivateClearsTheFlagOncePerShowing();
    void chosenNames_data();
    void chosenNames();
    void existingTarget_data();
    void existingTarget();
    void swap_data();
    void swap();
    void missingNames_data();
    void missingNames();
    void encipherThenDecipher();
    void swappedTargetAsks_data();
    void swappedTargetAsks();
    void sourceSavedOverByAnotherProgram();
    void endOfInputErrorReachesTheReport();
    void targetInAMissingFolder();
    void incompleteCopyKeepsTheSource_data();
    void incompleteCopyKeepsTheSource();
    void jobDisablesCommandsAndDefersClose_data();
    void jobDisablesCommandsAndDefersClose();
    void qtFileDialogs_data();
    void qtFileDialogs();
    void eachOpeningMakesAFreshWindow();

private:
    // Widgets are found by object name, so those names are part of what the window must keep.
    // Button1 picks the source, Button2 the target, Button3 enciphers, Button4 deciphers and
    // Button5 swaps the names. A missing name gives null, which layout() tests for.
    QPushButton* button(int n) const {
        return form->findChild<QPushButton*>(QStringLiteral("Button%1").arg(n));
    }
    // Edit1 holds the source name and Edit2 the target. Both are disabled for the user; a case
    // that calls setText() on them goes round the dialogs, and so round the question that a dialog
    // asks about an existing target.
    QLineEdit* edit(int n) const {
        return form->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
    }
    Gauge* gauge() const { return form->findChild<Gauge*>(QStringLiteral("Gauge1")); }
    // Only joins the name to the temporary folder; nothing is created, so a case can use it for
    // files that must not exist.
    QString path(const QString& name) const { return dir->filePath(name); }
    // Waits until the window is active, since focus and the clearing of the error flag both depend
    // on activation. A failed check leaves only this helper: the case is marked as failed but runs
    // on.
    void showForm() {
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // The fixture's answerer, with what it saw so far forgotten.
    ModalAnswerer& answered() {
        // Only the record is emptied. Answers still queued and the count of unexpected boxes stay,
        // and it is the same object each time, so a reference taken earlier in the case also sees
        // the emptied record.
        answerer->seen.clear();
        return *answerer;
    }

    // Not reset in cleanup(), so the folder outlives the window and is replaced by the next
    // init().
    std::unique_ptr<QTemporaryDir> dir;
    // The boxes and dialogs each case declares; declared before the window, which uses
    // them, and checked in cleanup().
    std::unique_ptr<DeclaredDialogs> declared;
    // This pointer and the next one point into what declared owns, so they are valid only from
    // init() until cleanup() resets it.
    ExpectedDialogs* dialogs = nullptr;
    ModalAnswerer* answerer = nullptr;
    std::unique_ptr<FileCipherWindow> form;
};

// The order matters: the window is given *dialogs when it is constructed, so the declared dialogs
// must exist before it.
void TstFileCipherWindow::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    declared = std::make_unique<DeclaredDialogs>();
    dialogs = &declared->dialogs;
    answerer = &declared->answerer;
    form = std::make_unique<FileCipherWindow>(nullptr, *dialogs);
}

// The window is destroyed while the dialogs it uses still exist. The check comes next, when no
// window can use them any more, and has to come before the reset that destroys them.
void TstFileCipherWindow::cleanup() {
    form.reset();
    declared->check();
    declared.reset();
}

// Geometry is x, y, width and height inside the window. The caption is compared for buttons only,
// so the other rows leave it empty.
void TstFileCipherWindow::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Edit1") << "Edit1" << QRect(64, 32, 265, 21) << "" << false;
    QTest::newRow("Edit2") << "Edit2" << QRect(64, 80, 265, 21) << "" << false;
    QTest::newRow("Button1") << "Button1" << QRect(344, 32, 59, 25) << "Určit" << true;
    QTest::newRow("Button2") << "Button2" << QRect(344, 80, 57, 25) << "Určit" << true;
    QTest::newRow("Button3") << "Button3" << QRect(96, 176, 75, 25) << "Šifrovat" << true;
    QTest::newRow("Button4") << "Button4" << QRect(248, 176, 75, 25) << "Dešifrovat" << true;
    QTest::newRow("Button5") << "Button5" << QRect(165, 208, 89, 25) << "Přehodit soubory" << true;
    QTest::newRow("Gauge1") << "Gauge1" << QRect(8, 136, 401, 20) << "" << true;
}

void TstFileCipherWindow::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isEnabled(), enabled);
    // The casts pick the checks that suit the widget: a button's caption and flags, an edit's
    // emptiness. The gauge matches neither and gets only the common checks above.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(button->text(), caption);
        // With both flags off, no button takes Enter on behalf of another widget. That Enter still
        // presses the button with the focus is checked in focusAndKeys().
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        QVERIFY(line->text().isEmpty());
}

void TstFileCipherWindow::windowSettings() {
    QCOMPARE(form->windowTitle(), QStringLiteral("Šifrování souborů ..."));
    QCOMPARE(form->size(), QSize(414, 239));
    // Minimum and maximum equal to the size make the window one that cannot be resized, which the
    // fixed positions in layout_data() rely on.
    QCOMPARE(form->minimumSize(), QSize(414, 239));
    QCOMPARE(form->maximumSize(), QSize(414, 239));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    auto* label1 = form->findChild<QLabel*>(QStringLiteral("Label1"));
    auto* label2 = form->findChild<QLabel*>(QStringLiteral("Label2"));
    QCOMPARE(label1->text(), QStringLiteral("Zdrojový:"));
    QCOMPARE(label2->text(), QStringLiteral("Cílový:"));
    QCOMPARE(label1->pos(), QPoint(8, 35));
    QCOMPARE(label2->pos(), QPoint(19, 83));
    // Sized to their text, and clear of the edits.
    QVERIFY(label1->geometry().right() < edit(1)->x());
    // right() is x plus width minus one. This label starts at 19 and the edit at 64, so the label
    // may be at most 45 wide: 19 + 45 - 1 = 63, the last column before the edit.
    QVERIFY(label2->geometry().right() < edit(2)->x());

    QCOMPARE(gauge()->progress(), 0);
    QCOMPARE(gauge()->foreColor(), QColor(Qt::blue));
    QCOMPARE(gauge()->backColor(), QColor(Qt::white));

    // Centred on the screen.
    showForm();
    const QPoint centre = form->screen()->availableGeometry().center();
    // The distance is the sideways and the downward offset added together, so 20 and 30 give 50
    // and pass, while 30 and 30 give 60 and fail. The slack leaves room for rounding and for the
    // window manager.
    QVERIFY((form->frameGeometry().center() - centre).manhattanLength() < 60);
}

void TstFileCipherWindow::focusAndKeys() {
    showForm();
    QCOMPARE(QApplication::focusWidget(), button(1));
    // Tab goes through the buttons by number and wraps from the fifth to the first. The edits are
    // disabled and take no focus, so they do not appear in the round.
    for (int n : {2, 3, 4, 5, 1}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(n));
    }

    // Esc does nothing.
    QTest::keyClick(button(1), Qt::Key_Escape);
    QVERIFY(form->isVisible());

    // Enter presses the focused button, here the swap.
    edit(1)->setText(QStringLiteral("a"));
    button(5)->setFocus();
    QTest::keyClick(button(5), Qt::Key_Return);
    QCOMPARE(edit(2)->text(), QStringLiteral("a"));
    // The keypad's Enter has another key code than Return, so both are tried. Each press swaps
    // once: "a" goes from the first edit to the second, then back.
    QTest::keyClick(button(5), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(edit(1)->text(), QStringLiteral("a"));

    // The close box closes it.
    form->close();
    QVERIFY(!form->isVisible());
}

void TstFileCipherWindow::accessibleNames() {
    // Qt owns these interfaces, so they are not deleted here. The edits are expected to carry the
    // text of the label beside them as their name.
    QAccessibleInterface* edit1 = QAccessible::queryAccessibleInterface(edit(1));
    QAccessibleInterface* edit2 = QAccessible::queryAccessibleInterface(edit(2));
    QCOMPARE(edit1->text(QAccessible::Name), QStringLiteral("Zdrojový:"));
    QCOMPARE(edit2->text(QAccessible::Name), QStringLiteral("Cílový:"));
    QAccessibleInterface* gauge1 = QAccessible::queryAccessibleInterface(gauge());
    QCOMPARE(gauge1->text(QAccessible::Name), QStringLiteral("Průběh šifrování"));
    // The interface was fetched before this change, so the comparison shows that it reads the
    // gauge's present value and not one kept from when it was made.
    gauge()->setProgress(42);
    QCOMPARE(gauge1->valueInterface()->currentValue().toInt(), 42);
    QAccessibleInterface* swap = QAccessible::queryAccessibleInterface(button(5));
    QCOMPARE(swap->text(QAccessible::Name), QStringLiteral("Přehodit soubory"));
}

void TstFileCipherWindow::formActivateClearsTheFlagOncePerShowing() {
    form->setFileErrorFlag(true);
    showForm();
    QVERIFY(!form->fileErrorFlag());

    // Active again after another window (one of its message boxes, say) is no new showing.
    form->setFileErrorFlag(true);
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QVERIFY(form->fileErrorFlag());

    // Nor is a window restored after it was minimised and another one was active.
    form->showMinimized();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->showNormal();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QVERIFY(form->fileErrorFlag());

    // Hidden and shown again, it is a new showing.
    form->hide();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(form->fileErrorFlag());
    showForm();
    QVERIFY(!form->fileErrorFlag());
}

// "before" is a name chosen in a first dialog, and "cancel" says how the second one ends. The
// names lie in folders that no case creates, so a chosen target brings no question about replacing
// a file.
void TstFileCipherWindow::chosenNames_data() {
    QTest::addColumn<bool>("source");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("source chosen") << true << "" << false;
    QTest::newRow("source replaced") << true << "/old/a.txt" << false;
    QTest::newRow("source cancelled, empty") << true << "" << true;
    QTest::newRow("source cancelled, set") << true << "/old/a.txt" << true;
    QTest::newRow("target chosen") << false << "" << false;
    QTest::newRow("target cancelled, empty") << false << "" << true;
    QTest::newRow("target cancelled, set") << false << "/old/b.txt" << true;
}

void TstFileCipherWindow::chosenNames() {
    QFETCH(bool, source);
    QFETCH(QString, before);
    QFETCH(bool, cancel);
    const auto kind = source ? Dialogs::FileKind::Open : Dialogs::FileKind::Save;
    QLineEdit* changed = edit(source ? 1 : 2);
    QLineEdit* other = edit(source ? 2 : 1);
    if (!before.isEmpty()) {
        // The earlier name goes in through the dialog as well, so the second choice starts from
        // the state the window has in use and not from text set behind its back.
        dialogs->expect(kind, before.toStdString());
        QTest::mouseClick(button(source ? 1 : 2), Qt::LeftButton);
    }
    QCOMPARE(changed->text(), before);

    const QString chosen = QStringLiteral("/data/šifra nová.txt");
    // An empty optional stands for a cancelled dialog. In the row "source cancelled, set" the edit
    // must then still read /old/a.txt.
    dialogs->expect(kind, cancel ? std::nullopt : std::optional<std::string>(chosen.toStdString()));
    QTest::mouseClick(button(source ? 1 : 2), Qt::LeftButton);
    QCOMPARE(changed->text(), cancel ? before : chosen);
    QVERIFY(other->text().isEmpty());
    // Without this the cancelled rows would prove little: their edit stays the same even if the
    // click opens no dialog at all.
    QVERIFY(dialogs->pending() == 0);
}

// "&Yes" and "&No" are button texts with their shortcut mark. "Esc" and "close" are no buttons,
// and the case turns them into a key press and a closed box.
void TstFileCipherWindow::existingTarget_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("taken");
    QTest::newRow("Yes takes it") << "&Yes" << true;
    QTest::newRow("No keeps the name before") << "&No" << false;
    QTest::newRow("Esc is No") << "Esc" << false;
    QTest::newRow("closing is No") << "close" << false;
}

void TstFileCipherWindow::existingTarget() {
    QFETCH(QString, answer);
    QFETCH(bool, taken);
    const QString existing = path("cíl.txt");
    writeBytes(existing, "keep");
    showForm();
    // This first name does not exist, so it is taken without a question. It gives the refused rows
    // a name to fall back on that differs from an empty edit.
    dialogs->expectSave(path("before.txt").toStdString());
    QTest::mouseClick(button(2), Qt::LeftButton);
    QCOMPARE(edit(2)->text(), path("before.txt"));

    ModalAnswerer& answerer = answered();
    if (answer == QLatin1String("Esc"))
        answerer.expect(ModalAnswerer::key(Qt::Key_Escape));
    else if (answer == QLatin1String("close"))
        answerer.expect(ModalAnswerer::closeWindow());
    else
        answerer.expect(ModalAnswerer::press(answer));
    dialogs->expectSave(existing.toStdString());
    QTest::mouseClick(button(2), Qt::LeftButton);
    // Exactly one box, naming the existing file in full. It comes up inside the click, after the
    // dialog has returned the name.
    QCOMPARE(messageSummaries(answerer.seen),
             QStringList{"Confirm|" +
                         expected_text::q(expected_text::replaceQuestion(existing.toStdString()))});
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(edit(2)->text(), taken ? existing : path("before.txt"));
    // Only the name is taken: the file is untouched until a job runs.
    QCOMPARE(readBytes(existing), std::string("keep"));
    QVERIFY(edit(1)->text().isEmpty());
}

void TstFileCipherWindow::swap_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("both") << "/a/zdroj.txt"
                          << "/b/cíl.txt";
    QTest::newRow("source only") << "/a/zdroj.txt"
                                 << "";
    QTest::newRow("target only") << ""
                                 << "/b/cíl.txt";
    QTest::newRow("neither") << ""
                             << "";
}

// No answers are queued, as a swap asks nothing itself; a question about the new target waits
// until a job starts, as swappedTargetAsks() shows. The second swap must restore both names, empty
// ones included.
void TstFileCipherWindow::swap() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    edit(1)->setText(source);
    edit(2)->setText(target);
    QTest::mouseClick(button(5), Qt::LeftButton);
    QCOMPARE(edit(1)->text(), target);
    QCOMPARE(edit(2)->text(), source);
    QTest::mouseClick(button(5), Qt::LeftButton);
    QCOMPARE(edit(1)->text(), source);
    QCOMPARE(edit(2)->text(), target);
}

void TstFileCipherWindow::missingNames_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("haveSource");
    QTest::addColumn<bool>("haveTarget");
    // The numbers are those of the buttons: 3 enciphers and 4 deciphers.
    for (int command : {3, 4}) {
        const QByteArray which = command == 3 ? "encipher" : "decipher";
        QTest::newRow(which + ", both missing") << command << false << false;
        QTest::newRow(which + ", source missing") << command << false << true;
        QTest::newRow(which + ", target missing") << command << true << false;
    }
}

// One box serves for one missing name or for both, and the command stops there: the target is not
// created and the source keeps its bytes.
void TstFileCipherWindow::missingNames() {
    QFETCH(int, command);
    QFETCH(bool, haveSource);
    QFETCH(bool, haveTarget);
    // The source is a real file, so the row without a target is refused for the missing name and
    // not because the source cannot be opened.
    writeBytes(path("in.txt"), "line\r\n");
    if (haveSource)
        edit(1)->setText(path("in.txt"));
    if (haveTarget)
        edit(2)->setText(path("out.txt"));
    showForm();

    ModalAnswerer& answerer = answered();
    answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    QTest::mouseClick(button(command), Qt::LeftButton);
    QCOMPARE(messageSummaries(answerer.seen), QStringList{NamesMissing});
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(!QFile::exists(path("out.txt")));
    QCOMPARE(readBytes(path("in.txt")), std::string("line\r\n"));
}

void TstFileCipherWindow::encipherThenDecipher() {
    // Covers letters outside ASCII, an empty line, and a last line without a line end.
    const std::string plain = "Příliš žluťoučký kůň\r\núpěl\r\n\r\nďábelské ódy";
    writeBytes(path("plain.txt"), plain);
    showForm();
    dialogs->expectOpen(path("plain.txt").toStdString());
    dialogs->expectSave(path("secret.txt").toStdString());
    QTest::mouseClick(button(1), Qt::LeftButton);
    QTest::mouseClick(button(2), Qt::LeftButton);

    // Encipher, keeping the source.
    {
        ModalAnswerer& answerer = answered();
        answerer.expect(ModalAnswerer::press(QStringLiteral("&No")));
        QTest::mouseClick(button(3), Qt::LeftButton);
        QCOMPARE(messageSummaries(answerer.seen), QStringList{EraseQuestion});
        QCOMPARE(answerer.unexpected, 0);
    }
    QCOMPARE(gauge()->progress(), 100);
    QCOMPARE(readBytes(path("plain.txt")), plain);
    // The job goes line by line. Line ends are not shifted, the empty line stays empty, which
    // gives two line ends in a row after the second word, and the last line gains the line end it
    // lacked.
    QCOMPARE(readBytes(path("secret.txt")), shifted("Příliš žluťoučký kůň", true) + "\r\n" +
                                                shifted("úpěl", true) + "\r\n\r\n" +
                                                shifted("ďábelské ódy", true) + "\r\n");
    QVERIFY(!form->fileErrorFlag());

    // Swap and decipher over the original, erasing the enciphered file. The original
    // came by the swap, not through the target's dialog: it is asked about first.
    QTest::mouseClick(button(5), Qt::LeftButton);
    QCOMPARE(edit(1)->text(), path("secret.txt"));
    // The first job left the gauge at 100. Without this reset the check after the second job would
    // pass even if the gauge never moved.
    gauge()->setProgress(0);
    {
        ModalAnswerer& answerer = answered();
        // Answers are used in the order they are queued: the first Yes allows plain.txt to be
        // replaced, the second allows secret.txt to be erased.
        answerer.expect(ModalAnswerer::press(QStringLiteral("&Yes")));
        answerer.expect(ModalAnswerer::press(QStringLiteral("&Yes")));
        QTest::mouseClick(button(4), Qt::LeftButton);
        QCOMPARE(messageSummaries(answerer.seen),
                 (QStringList{"Confirm|" + expected_text::q(expected_text::replaceQuestion(
                                               path("plain.txt").toStdString())),
                              EraseQuestion}));
        QCOMPARE(answerer.unexpected, 0);
    }
    QCOMPARE(gauge()->progress(), 100);
    QVERIFY(!QFile::exists(path("secret.txt")));
    // The round trip is longer than the original by one line end, the one added when enciphering.
    // Deciphering finds it there and adds no other.
    QCOMPARE(readBytes(path("plain.txt")), plain + "\r\n");
    QVERIFY(form->isVisible());
    for (int n = 1; n <= 5; ++n)
        QVERIFY(button(n)->isEnabled());
}

void TstFileCipherWindow::swappedTargetAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes: the job runs") << "&Yes";
    QTest::newRow("No: nothing touched, nothing more shown") << "&No";
}

// The name b.txt becomes the target by a swap, so the question about replacing it comes when the
// job starts. The case then swaps back to show that a.txt, confirmed in its dialog, is not asked
// about again.
void TstFileCipherWindow::swappedTargetAsks() {
    QFETCH(QString, answer);
    const bool yes = answer == QLatin1String("&Yes");
    writeBytes(path("a.txt"), "první\r\n");
    writeBytes(path("b.txt"), "druhý\r\n");
    // Taken before the first click, so that the No row can show the file is still as it was.
    const auto before = testing_support::snapshot(path("b.txt"));
    showForm();
    dialogs->expectOpen(path("b.txt").toStdString());
    dialogs->expectSave(path("a.txt").toStdString());
    {
        ModalAnswerer& answerer = answered();
        answerer.expect(ModalAnswerer::press(QStringLiteral("&Yes"))); // in the dialog
        QTest::mouseClick(button(1), Qt::LeftButton);
        QTest::mouseClick(button(2), Qt::LeftButton);
        // Both files exist, but only the one chosen as target is asked about.
        QCOMPARE(answerer.seen.size(), 1);
    }
    QTest::mouseClick(button(5), Qt::LeftButton);
    QCOMPARE(edit(2)->text(), path("b.txt"));

    const QString replace =
        "Confirm|" + expected_text::q(expected_text::replaceQuestion(path("b.txt").toStdString()));
    // No leaves a single box, as the job ends before it starts. Yes adds the erase question,
    // answered with No so that a.txt is still there for the job after the swap back.
    ModalAnswerer& answerer = answered();
    answerer.expect(ModalAnswerer::press(answer));
    if (yes)
        answerer.expect(ModalAnswerer::press(QStringLiteral("&No")));
    QTest::mouseClick(button(3), Qt::LeftButton);
    QCOMPARE(messageSummaries(answerer.seen),
             (yes ? QStringList{replace, EraseQuestion} : QStringList{replace}));
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(readBytes(path("a.txt")), std::string("první\r\n"));
    if (yes)
        QCOMPARE(readBytes(path("b.txt")), shifted("první", true) + "\r\n");
    else
        QCOMPARE(testing_support::snapshot(path("b.txt")), before);

    // Swapped back, the target is the one confirmed in its dialog: no question for it.
    QTest::mouseClick(button(5), Qt::LeftButton);
    ModalAnswerer& again = answered();
    // The confirmation of a.txt holds through two swaps and, in the Yes row, a job with another
    // target. Asking again would put a second box in the record.
    again.expect(ModalAnswerer::press(QStringLiteral("&No")));
    QTest::mouseClick(button(3), Qt::LeftButton);
    QCOMPARE(messageSummaries(again.seen), QStringList{EraseQuestion});
}

void TstFileCipherWindow::sourceSavedOverByAnotherProgram() {
    // Another editor saves a new version under the source's name while the job runs:
    // Yes to the question must not erase what was never read.
    std::string old;
    // Several lines are needed, so that some are still to be read when the event loop first turns.
    for (int i = 0; i < 3; ++i)
        old += "řádek původní verze\r\n";
    writeBytes(path("zdroj.txt"), old);
    // Every line turns the event loop: the other program saves amid the lines.
    form->setEventLoopTurnGap(std::chrono::milliseconds(0));
    showForm();
    dialogs->expectOpen(path("zdroj.txt").toStdString());
    dialogs->expectSave(path("cíl.txt").toStdString());
    QTest::mouseClick(button(1), Qt::LeftButton);
    QTest::mouseClick(button(2), Qt::LeftButton);

    bool savedOver = false;
    // A zero timer fires when the event loop next turns, and the job turns it between lines. The
    // first two checks confirm that this is the moment reached.
    QTimer::singleShot(0, form.get(), [&] {
        QVERIFY(form->jobRunning());
        QVERIFY(gauge()->progress() < 100); // amid the lines
        // The path is passed as $0, so the shell does not parse it as part of the script. The new
        // version is written beside the old one and moved over it: the name then leads to a new
        // file, while the job goes on reading the one it has open.
        QProcess other;
        other.start("sh", {"-c", "printf 'nová verze\\r\\n' > \"$0.new\" && mv \"$0.new\" \"$0\"",
                           path("zdroj.txt")});
        // Blocks inside the job's own turn of the event loop, so no further line is read before
        // the other program is done.
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.exitCode(), 0);
        // Set last, because a failed check returns only from the lambda. The case then finds this
        // still false after the click.
        savedOver = true;
    });
    ModalAnswerer& answerer = answered();
    answerer.expect(ModalAnswerer::press(QStringLiteral("&Yes")));
    answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    QTest::mouseClick(button(3), Qt::LeftButton);

    QVERIFY(savedOver);
    // The user agrees to the erasing, and the job then finds that the source has changed, says so
    // and leaves it.
    QCOMPARE(
        messageSummaries(answerer.seen),
        (QStringList{EraseQuestion, expected_text::q("Error|" + expected_text::SourceChanged)}));
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(readBytes(path("zdroj.txt")), std::string("nová verze\r\n"));
    // The copy itself is complete: it holds all the lines of the old version and nothing of the
    // new one.
    QCOMPARE(readBytes(path("cíl.txt")), testing_support::shiftedLines(old, true));
    QVERIFY(!form->fileErrorFlag());
}

// The messages column serves twice: as the boxes expected, in order, and as the guide to the
// answer each one gets.
void TstFileCipherWindow::incompleteCopyKeepsTheSource_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("messages");
    const QString incomplete = expected_text::q("Error|" + expected_text::Incomplete);
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x1ad"
    // would read the d as part of the number. No read or write error is expected here, only the
    // report that the copy is incomplete.
    QTest::newRow("a byte 26 before the end") << QByteArray("jedna\r\n\x1a"
                                                            "dvě\r\n")
                                              << "out.txt" << QStringList{incomplete};
    // /dev/full is there already, and it never came through the target's dialog.
    QTest::newRow("the target's close fails on a full disk")
        << QByteArray("jedna\r\n") << "/dev/full"
        << QStringList{"Confirm|" + expected_text::q(expected_text::replaceQuestion("/dev/full")),
                       expected_text::q("Error|" + expected_text::CloseOut), incomplete};
}

// Neither row expects the erase question: after an incomplete copy the source is kept without
// asking, and its bytes are compared at the end.
void TstFileCipherWindow::incompleteCopyKeepsTheSource() {
    QFETCH(QByteArray, source);
    QFETCH(QString, target);
    QFETCH(QStringList, messages);
    // A target that starts with a slash is used as it is; other names go into the temporary
    // folder. The row is skipped where the system has no such device.
    if (target.startsWith('/') && !QFile::exists(target))
        QSKIP("no /dev/full here");
    writeBytes(path("src.txt"), source.toStdString());
    edit(1)->setText(path("src.txt"));
    edit(2)->setText(target.startsWith('/') ? target : path(target));
    showForm();
    ModalAnswerer& answerer = answered();
    // Confirm boxes get "&Yes" so that the job goes on to the failure; error boxes have only to be
    // acknowledged.
    for (const QString& message : messages)
        answerer.expect(ModalAnswerer::press(
            message.startsWith("Confirm|") ? QStringLiteral("&Yes") : QStringLiteral("OK")));
    QTest::mouseClick(button(3), Qt::LeftButton);
    QCOMPARE(messageSummaries(answerer.seen), messages);
    QCOMPARE(answerer.seen.back().icon, QMessageBox::Critical);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(readBytes(path("src.txt")), source.toStdString());
    QVERIFY(!form->fileErrorFlag());
}

void TstFileCipherWindow::targetInAMissingFolder() {
    // Every line's write fails, for real: one box for them all, between the create's
    // and the close's, and no erase question.
    const std::string source = "jedna\r\ndvě\r\ntři\r\n";
    writeBytes(path("src.txt"), source);
    edit(1)->setText(path("src.txt"));
    edit(2)->setText(path("chybí/cíl.txt"));
    showForm();
    ModalAnswerer& answerer = answered();
    // Three boxes, which only happens to match the three lines of the source: one for the create,
    // one for all the failed writes together and one for the close.
    for (int i = 0; i < 3; ++i)
        answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    QTest::mouseClick(button(3), Qt::LeftButton);
    QCOMPARE(messageSummaries(answerer.seen),
             (QStringList{expected_text::q("Error|" + expected_text::OpenOut),
                          expected_text::q("Error|" + expected_text::WriteOut),
                          expected_text::q("Error|" + expected_text::CloseOut)}));
    QCOMPARE(answerer.unexpected, 0);
    // The gauge still runs to its end although no line could be written.
    QCOMPARE(gauge()->progress(), 100);
    QCOMPARE(readBytes(path("src.txt")), source);
    // The missing folder must not be created on the way.
    QVERIFY(!QFile::exists(path("chybí")));
    QVERIFY(!form->fileErrorFlag());
}

// The source does not exist, and the job meets that more than once: the open error comes both
// before and after the boxes about the size. The last box bears the application's title in place
// of "Error", so its summary is built differently.
void TstFileCipherWindow::endOfInputErrorReachesTheReport() {
    edit(1)->setText(path("missing.txt"));
    edit(2)->setText(path("out.txt"));
    showForm();
    ModalAnswerer& answerer = answered();
    for (int i = 0; i < 5; ++i)
        answerer.expect(ModalAnswerer::press(QStringLiteral("OK")));
    QTest::mouseClick(button(3), Qt::LeftButton);
    QCOMPARE(messageSummaries(answerer.seen),
             (QStringList{expected_text::q("Error|" + expected_text::OpenIn),
                          expected_text::q("Error|" + expected_text::SizeUnknown),
                          expected_text::q("Error|" + expected_text::CloseMeasured),
                          expected_text::q("Error|" + expected_text::OpenIn),
                          applicationTitle() + QStringLiteral("|I/O error 104.")}));
    QCOMPARE(answerer.unexpected, 0);
    // The window goes on as before.
    QVERIFY(form->isVisible());
    // This must be reset even when a job ends in an error. A window that still counted as running
    // would keep its commands disabled and put off its closing.
    QVERIFY(!form->jobRunning());
    for (int n = 1; n <= 5; ++n)
        QVERIFY(button(n)->isEnabled());
}

// Says when the case tries to close the window: not at all, while lines are being read, or while
// the erase question is up.
void TstFileCipherWindow::jobDisablesCommandsAndDefersClose_data() {
    QTest::addColumn<QString>("closeWhen");
    QTest::newRow("no close") << "never";
    QTest::newRow("close during the lines") << "lines";
    QTest::newRow("close at the question") << "question";
}

void TstFileCipherWindow::jobDisablesCommandsAndDefersClose() {
    QFETCH(QString, closeWhen);
    // Every line turns the event loop, so that a short job holds the probe.
    form->setEventLoopTurnGap(std::chrono::milliseconds(0));
    std::string source;
    for (int i = 0; i < 3; ++i)
        source += "a line of text, enciphered one at a time\r\n";
    writeBytes(path("source.txt"), source);
    edit(1)->setText(path("source.txt"));
    edit(2)->setText(path("out.txt"));
    showForm();

    bool checkedDuringJob = false;
    // Runs in the first turn of the line loop.
    QTimer::singleShot(0, form.get(), [&] {
        QVERIFY(form->jobRunning());
        QVERIFY(gauge()->progress() < 100);
        // The event loop turns during the job, so a click could start a second command in the
        // middle of the first. Disabling all five buttons prevents that.
        for (int n = 1; n <= 5; ++n)
            QVERIFY(!button(n)->isEnabled());
        // A click on a disabled command does nothing.
        QTest::mouseClick(button(4), Qt::LeftButton);
        // Had this click worked, the names would have changed places, which the next line would
        // show.
        QTest::mouseClick(button(5), Qt::LeftButton);
        QCOMPARE(edit(1)->text(), path("source.txt"));
        if (closeWhen == QLatin1String("lines")) {
            // The request is put off, not dropped: the window stays visible for now and is gone
            // when the job has ended, as the last checks confirm.
            form->close();
            QVERIFY(form->isVisible());
        }
        checkedDuringJob = true;
    });
    ModalAnswerer& answerer = answered();
    // A callback in place of a ready answer, so that the window can be examined while the question
    // is up; the job counts as running until it is answered.
    answerer.expect([&](QWidget* box) {
        QVERIFY(form->jobRunning());
        if (closeWhen == QLatin1String("question")) {
            form->close();
            QVERIFY(form->isVisible());
        }
        // press() returns a callable, applied here to the box at once. The callback has to answer
        // the box itself, or the click would not return.
        ModalAnswerer::press(QStringLiteral("&No"))(box);
    });
    QTest::mouseClick(button(3), Qt::LeftButton);

    QVERIFY(checkedDuringJob);
    QCOMPARE(messageSummaries(answerer.seen), QStringList{EraseQuestion});
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(gauge()->progress(), 100);
    // The shift keeps the length, and the source ends with a line end, so none is added: three
    // lines of 40 characters plus two for the line end make 126 bytes on both sides.
    QCOMPARE(QFileInfo(path("out.txt")).size(), qint64(source.size()));
    QCOMPARE(readBytes(path("out.txt")), testing_support::shiftedLines(source, true));
    QVERIFY(!form->jobRunning());
    QCOMPARE(form->isVisible(), closeWhen == QLatin1String("never"));
    // Checked for the closed window too, as a hidden button still reports whether it is enabled.
    // Disabling the focused button takes its focus away, which is why the focus is compared
    // afterwards.
    for (int n = 1; n <= 5; ++n)
        QVERIFY(button(n)->isEnabled());
    // The focus is back where it was.
    if (form->isVisible())
        QCOMPARE(form->focusWidget(), button(3));
}

void TstFileCipherWindow::qtFileDialogs_data() {
    QTest::addColumn<bool>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<ModalAnswerer::Confirm>("confirm");
    const auto enter = ModalAnswerer::Confirm::ReturnKey;
    const auto button = ModalAnswerer::Confirm::AcceptButton;
    QTest::newRow("new source, Enter") << true << "zatím není.txt" << false << enter;
    QTest::newRow("new source, Open") << true << "zatím není.txt" << false << button;
    QTest::newRow("existing source") << true << "existing" << true << enter;
    QTest::newRow("new target, Enter") << false << "nový cíl.txt" << false << enter;
    QTest::newRow("new target, Save") << false << "nový cíl.txt" << false << button;
    // An existing target brings the program's question alone, not Qt's as well.
    QTest::newRow("existing target") << false << "existing" << true << button;
}

void TstFileCipherWindow::qtFileDialogs() {
    QFETCH(bool, source);
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(ModalAnswerer::Confirm, confirm);
    // Qt's own dialogs this time.
    const auto kind = source ? Dialogs::FileKind::Open : Dialogs::FileKind::Save;
    dialogs->expectQt(kind);
    dialogs->expectQt(kind);
    showForm();
    const QString chosen = path(name);
    writeBytes(path("existing"), "x");
    QLineEdit* changed = edit(source ? 1 : 2);

    ModalAnswerer& answerer = answered();
    // The source's dialog offers text files first, then all; the target's all files.
    // Neither adds an extension.
    answerer.expect(ModalAnswerer::typeFileName(
        chosen,
        [&](QFileDialog& dialog) {
            QCOMPARE(dialog.acceptMode(),
                     source ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
            QVERIFY(dialog.defaultSuffix().isEmpty());
            QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
            const QStringList filters =
                source ? QStringList{"Textové soubory (*.txt)", "Všechny soubory (*)"}
                       : QStringList{"Všechny soubory (*)"};
            QCOMPARE(dialog.nameFilters(), filters);
            QCOMPARE(filterName(dialog.selectedNameFilter()), filterName(filters.first()));
            // The patterns stay out of sight, as the filter names them.
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            QCOMPARE(types->currentText(), filterName(filters.first()));
        },
        confirm));
    if (exists && !source)
        answerer.expect(ModalAnswerer::press(QStringLiteral("&Yes")));
    // Opened again, it offers that name; cancelled, it changes nothing.
    answerer.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedFiles(), QStringList{chosen});
        dialog->reject();
    });
    QTest::mouseClick(button(source ? 1 : 2), Qt::LeftButton);
    QCOMPARE(changed->text(), chosen);
    QTest::mouseClick(button(source ? 1 : 2), Qt::LeftButton);
    QCOMPARE(changed->text(), chosen);
    QVERIFY(answerer.pending() == 0);
    QStringList boxes;
    if (exists && !source)
        boxes << "Confirm|" +
                     expected_text::q(expected_text::replaceQuestion(chosen.toStdString()));
    QCOMPARE(messageSummaries(answerer.seen), boxes);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(QFile::exists(chosen), exists);
    QVERIFY(edit(source ? 2 : 1)->text().isEmpty());
}

void TstFileCipherWindow::eachOpeningMakesAFreshWindow() {
    // A QPointer turns null when its object is destroyed, so the end of each window can be seen
    // without touching a deleted object.
    QList<QPointer<FileCipherWindow>> opened;
    ModalAnswerer& answerer = answered();
    for (int i = 0; i < 2; ++i) {
        // Queued before showNew(), as the answerer has to work on the window while that call has
        // it open.
        answerer.expect([&](QWidget* modal) {
            auto* window = qobject_cast<FileCipherWindow*>(modal);
            QVERIFY(window);
            opened << window;
            auto* source = window->findChild<QLineEdit*>(QStringLiteral("Edit1"));
            auto* target = window->findChild<QLineEdit*>(QStringLiteral("Edit2"));
            auto* progress = window->findChild<Gauge*>(QStringLiteral("Gauge1"));
            QVERIFY(source->text().isEmpty());
            QVERIFY(target->text().isEmpty());
            QCOMPARE(progress->progress(), 0);
            // The name and the progress are left behind on purpose: if the second opening reused
            // the first window, its checks for an empty edit and a gauge at 0 would fail.
            source->setText(QStringLiteral("/a"));
            progress->setProgress(70);
            window->close();
        });
        FileCipherWindow::showNew(nullptr, *dialogs);
    }
    QVERIFY(answerer.pending() == 0);
    QCOMPARE(opened.size(), 2);
    // Each was gone once closed.
    QVERIFY(!opened[0]);
    QVERIFY(!opened[1]);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it has to be included here, after the definition.
QTEST_MAIN(TstFileCipherWindow)
#include "tst_file_cipher_window.moc"
