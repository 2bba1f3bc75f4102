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
    void ShowError(QWidget* parent, const QString& text) override {
        velorn::ShowError(parent, text);
    }
    bool AskYesNo(QWidget* parent, const QString& text) override {
        return velorn::AskYesNo(parent, text);
    }
    Answer AskYesNoCancel(QWidget* parent, const QString& text) override {
        return velorn::AskYesNoCancel(parent, text);
    }
    void ShowMessage(QWidget* parent, const QString& text) override {
        velorn::ShowMessage(parent, text);
    }
    void ShowErrorReport(QWidget* parent, const QString& text) override {
        velorn::ShowErrorReport(parent, text);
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
    static QtDialogs dialogs;
    return dialogs;
}

void WindowMessages::ShowError(const std::string& text) {
    dialogs_.ShowError(parent_, QString::fromStdString(text));
}

bool WindowMessages::AskYesNo(const std::string& text) {
    return dialogs_.AskYesNo(parent_, QString::fromStdString(text));
}

Answer WindowMessages::AskYesNoCancel(const std::string& text) {
    return dialogs_.AskYesNoCancel(parent_, QString::fromStdString(text));
}

void WindowMessages::ShowMessage(const std::string& text) {
    dialogs_.ShowMessage(parent_, QString::fromStdString(text));
}

bool WindowFileDialog::Execute() {
    const std::optional<QString> chosen = dialogs_.chooseFile(parent_, kind_, filter_, fileName_);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}

std::string WindowFileDialog::FileName() const {
    return QFile::encodeName(fileName_).toStdString();
}

} // namespace velorn
