/*
 * Stands in for the program's dialogs in window tests and keeps account of what came against what
 * was declared. Message boxes go straight to qt(), while file and print dialogs take their answers
 * from two queues, first declared, first used. A dialog that does not match is noted and
 * cancelled, so the test runs on instead of stopping at a window. DeclaredDialogs then joins these
 * notes with the answerer's counts into one list, and check() turns that into a test failure.
 */
#include "tests/expected_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QTest>

using velorn::Dialogs;

namespace {

QString kindName(Dialogs::FileKind kind) {
    return kind == Dialogs::FileKind::Open ? QStringLiteral("open") : QStringLiteral("save");
}

} // namespace

void ExpectedDialogs::showError(QWidget* parent, const QString& text) {
    qt().showError(parent, text);
}

bool ExpectedDialogs::askYesNo(QWidget* parent, const QString& text) {
    return qt().askYesNo(parent, text);
}

velorn::Answer ExpectedDialogs::askYesNoCancel(QWidget* parent, const QString& text) {
    return qt().askYesNoCancel(parent, text);
}

void ExpectedDialogs::showMessage(QWidget* parent, const QString& text) {
    qt().showMessage(parent, text);
}

void ExpectedDialogs::showErrorReport(QWidget* parent, const QString& text) {
    qt().showErrorReport(parent, text);
}

// Without a name the entry stands for a dialog the user cancels.
void ExpectedDialogs::expect(FileKind kind, const std::optional<std::string>& name) {
    expected_.push_back(
        {kind, name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt});
}

void ExpectedDialogs::expectQt(FileKind kind) {
    expected_.push_back({kind, std::nullopt, true});
}

std::optional<QString> ExpectedDialogs::chooseFile(QWidget* parent, FileKind kind,
                                                   const QString& filter, const QString& offered) {
    // Counted before any matching, so `opened` and `saved` include the dialogs that are refused
    // below.
    ++(kind == FileKind::Open ? opened : saved);
    if (expected_.empty()) {
        unexpected << kindName(kind) + QStringLiteral(" dialog, none expected");
        return std::nullopt;
    }
    const Expected next = expected_.front();
    // The declaration is used up even when the kind is wrong. If a save was declared and an open
    // comes, `unexpected` gets one entry and pending() falls to 0, so the save is not also
    // reported as never having come.
    expected_.pop_front();
    if (next.kind != kind) {
        unexpected << kindName(kind) + QStringLiteral(" dialog where a ") + kindName(next.kind) +
                          QStringLiteral(" dialog was expected");
        return std::nullopt;
    }
    // Tested before the name is used: an entry from expectQt has no name and would otherwise pass
    // for a cancelled dialog.
    if (next.qt)
        return qt().chooseFile(parent, kind, filter, offered);
    return next.name;
}

bool ExpectedDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    ++printed;
    if (printers_.empty()) {
        unexpected << QStringLiteral("print dialog, none expected");
        return false;
    }
    const ExpectedPrint next = printers_.front();
    printers_.pop_front();
    if (next.qt)
        return qt().choosePrinter(parent, printer);
    if (!next.pdf)
        return false;
    // Set explicitly, so the output is PDF even when the file name lacks that suffix.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*next.pdf);
    return true;
}

// The wait runs the event loop, so windows still due can open and be answered; it ends early once
// the answerer has none pending. It does not wait for declared file or print dialogs. Nothing is
// reset, so a second call names the same unexpected dialogs again.
QStringList DeclaredDialogs::problems(int waitMs) {
    // Whether they came is judged below.
    static_cast<void>(QTest::qWaitFor([&] { return answerer.pending() == 0; }, waitMs));
    QStringList list = dialogs.unexpected;
    if (answerer.unexpected > 0)
        list << QStringLiteral("%1 modal window(s) nobody expected").arg(answerer.unexpected);
    if (answerer.pending() > 0)
        list << QStringLiteral("%1 expected modal window(s) never came").arg(answerer.pending());
    if (dialogs.pending() > 0)
        list << QStringLiteral("%1 declared file dialog(s) never came").arg(dialogs.pending());
    if (dialogs.pendingPrints() > 0)
        list << QStringLiteral("%1 declared print dialog(s) never came")
                    .arg(dialogs.pendingPrints());
    return list;
}

void DeclaredDialogs::check() {
    // Called before the test's state is looked at, so a test that has already failed still gives
    // its due windows time to come.
    const QStringList list = problems();
    if (QTest::currentTestFailed())
        return;
    if (!list.isEmpty())
        QTest::qFail(qPrintable(list.join(QStringLiteral("; "))), __FILE__, __LINE__);
}

void DeclaredDialogs::watchBoxesOnly() {
    // The casts also accept subclasses, so a class derived from QMessageBox still counts as a box.
    answerer.leaveAlone = [](const QWidget* window) {
        return !qobject_cast<const QMessageBox*>(window) &&
               !qobject_cast<const QFileDialog*>(window);
    };
}
