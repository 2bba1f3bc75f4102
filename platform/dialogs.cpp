/*
 * Joins the program's windows to Qt's boxes and dialogs through one replaceable interface. A
 * command's text reaches WindowMessages as UTF-8, is converted to QString and goes with the parent
 * window to the Dialogs object given at construction; QtDialogs forwards it to the free functions
 * that run the box. Answers come back as return values. WindowFileDialog also keeps the last
 * confirmed name between calls.
 */
#include "platform/dialogs.h"

#include "platform/file_dialogs.h"
#include "platform/message_dialogs.h"
#include "platform/title_bar.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

namespace velorn {

namespace {

class QtDialogs : public Dialogs {
public:
    void showError(QWidget* parent, const QString& text) override {
        // The qualification is needed: a bare showError would find this member first and call
        // itself without end. The same holds for the three methods below.
        velorn::showError(parent, text);
    }
    bool askYesNo(QWidget* parent, const QString& text) override {
        return velorn::askYesNo(parent, text);
    }
    Answer askYesNoCancel(QWidget* parent, const QString& text) override {
        return velorn::askYesNoCancel(parent, text);
    }
    void showMessage(QWidget* parent, const QString& text) override {
        velorn::showMessage(parent, text);
    }
    void showErrorReport(QWidget* parent, const QString& text) override {
        showErrorReportBox(parent, text);
    }
    std::optional<QString> chooseFile(QWidget* parent, FileKind kind, const QString& filter,
                                      const QString& offered) override {
        return runQtFileDialog(parent, kind, filter, offered);
    }
    bool choosePrinter(QWidget* parent, QPrinter& printer) override {
        QPrintDialog dialog(&printer, parent);
        // Made at each opening like the program's other dialogs; the choice of pages is
        // the whole text, so the dialog offers no range or selection.
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        keepFromMaximising(dialog);
        return dialog.exec() == QDialog::Accepted;
    }
};

} // namespace

Dialogs& Dialogs::qt() {
    // Built at the first call and shared by every caller after it.
    static QtDialogs dialogs;
    return dialogs;
}

void WindowMessages::showError(const std::string& text) {
    dialogs_.showError(parent_, QString::fromStdString(text));
}

bool WindowMessages::askYesNo(const std::string& text) {
    return dialogs_.askYesNo(parent_, QString::fromStdString(text));
}

Answer WindowMessages::askYesNoCancel(const std::string& text) {
    return dialogs_.askYesNoCancel(parent_, QString::fromStdString(text));
}

void WindowMessages::showMessage(const std::string& text) {
    dialogs_.showMessage(parent_, QString::fromStdString(text));
}

bool WindowFileDialog::execute() {
    const std::optional<QString> chosen = dialogs_.chooseFile(parent_, kind_, filter_, fileName_);
    if (!chosen)
        return false;
    // Reached only on confirmation, so a cancelled dialog leaves the earlier name to be offered
    // next time.
    fileName_ = *chosen;
    return true;
}

std::string WindowFileDialog::fileName() const {
    // Encoded as the file system expects names, not as message text.
    return QFile::encodeName(fileName_).toStdString();
}

} // namespace velorn
