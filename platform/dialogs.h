#pragma once

#include "services/services.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>

class QPrinter;
class QWidget;

namespace velorn {

// The one seam for the program's message boxes and file dialogs. Every window takes it in
// its constructor, with no default, so a window made without one does not compile: the
// program hands over Qt's own (Dialogs::qt()), and tests one that answers as the test
// declares.
class Dialogs {
public:
    enum class FileKind { Open, Save };

    virtual ~Dialogs() = default;

    // The message dialogs, as message_dialogs.h describes them.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;
    virtual Answer askYesNoCancel(QWidget* parent, const QString& text) = 0;
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // The default error report's box, with its text as errorReportText() makes it.
    virtual void showErrorReport(QWidget* parent, const QString& text) = 0;
    // An open or save dialog with `filter` ("Name|*.ext|Name|*.*"), offering `offered`:
    // the confirmed full name, or nothing when it was cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent, FileKind kind, const QString& filter,
                                              const QString& offered) = 0;
    // The platform's print dialog over `printer`: whether it was confirmed, with the
    // printer (or the file) and its settings as chosen.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer) = 0;

    // Qt's own boxes and dialogs. Keeps no state.
    static Dialogs& qt();
};

// The seam's message boxes over one window, as the jobs and commands take them.
class WindowMessages : public Messages {
public:
    WindowMessages(Dialogs& dialogs, QWidget* parent)
        : dialogs_(dialogs)
        , parent_(parent) {}
    void showError(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    Answer askYesNoCancel(const std::string& text) override;
    void showMessage(const std::string& text) override;

private:
    Dialogs& dialogs_;
    QWidget* parent_;
};

// One open or save dialog of a window, as the commands take it: each execute() offers the
// name chosen last in it.
class WindowFileDialog : public FileDialog {
public:
    WindowFileDialog(Dialogs& dialogs, QWidget* parent, Dialogs::FileKind kind, QString filter)
        : dialogs_(dialogs)
        , parent_(parent)
        , kind_(kind)
        , filter_(std::move(filter)) {}
    bool execute() override;
    std::string fileName() const override;

private:
    Dialogs& dialogs_;
    QWidget* parent_;
    Dialogs::FileKind kind_;
    QString filter_;
    QString fileName_;
};

} // namespace velorn
