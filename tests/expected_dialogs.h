#pragma once

#include "platform/dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <string>

class ModalAnswerer;

// The seam as the window tests fill it: the message boxes are Qt's own, so a test sees
// what a user sees and answers them through its ModalAnswerer; each file dialog is
// declared beforehand, in order, with its answer.
class ExpectedDialogs : public velorn::Dialogs {
public:
    void ShowError(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    velorn::Answer AskYesNoCancel(QWidget* parent, const QString& text) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowErrorReport(QWidget* parent, const QString& text) override;
    std::optional<QString> chooseFile(QWidget* parent, FileKind kind, const QString& filter,
                                      const QString& offered) override;

    // The next file dialog is of `kind` and is confirmed with `name`, or cancelled.
    void expect(FileKind kind, const std::optional<std::string>& name);
    void expectOpen(const std::optional<std::string>& name) { expect(FileKind::Open, name); }
    void expectSave(const std::optional<std::string>& name) { expect(FileKind::Save, name); }
    // The next file dialog is Qt's own of `kind`, answered through the ModalAnswerer.
    void expectQt(FileKind kind);

    std::size_t pending() const { return expected_.size(); }

    int opened = 0;
    int saved = 0;
    // File dialogs that nobody declared or that came as the other kind; each cancelled.
    QStringList unexpected;

private:
    struct Expected {
        FileKind kind;
        std::optional<QString> name;
        bool qt = false;
    };
    std::deque<Expected> expected_;
};

// For a fixture's cleanup: waits a little for windows still to come, then fails the
// running test on any modal window or file dialog that nobody expected or that is still
// pending. Does nothing more when the test has failed already.
void failOnUndeclared(ModalAnswerer& answerer, const ExpectedDialogs& dialogs);
