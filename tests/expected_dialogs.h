#pragma once

#include "platform/dialogs.h"
#include "tests/modal_answerer.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <string>

// The seam as the window tests fill it: the message boxes are Qt's own, so a test sees
// what a user sees and answers them through its ModalAnswerer; each file dialog is
// declared beforehand, in order, with its answer.
class ExpectedDialogs : public velorn::Dialogs {
public:
    void showError(QWidget* parent, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
    velorn::Answer askYesNoCancel(QWidget* parent, const QString& text) override;
    void showMessage(QWidget* parent, const QString& text) override;
    void showErrorReport(QWidget* parent, const QString& text) override;
    std::optional<QString> chooseFile(QWidget* parent, FileKind kind, const QString& filter,
                                      const QString& offered) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;

    // The next file dialog is of `kind` and is confirmed with `name`, or cancelled.
    void expect(FileKind kind, const std::optional<std::string>& name);
    void expectOpen(const std::optional<std::string>& name) { expect(FileKind::Open, name); }
    void expectSave(const std::optional<std::string>& name) { expect(FileKind::Save, name); }
    // The next file dialog is Qt's own of `kind`, answered through the ModalAnswerer.
    void expectQt(FileKind kind);

    // The next print dialog prints to the PDF file `pdf`, or is cancelled; or is Qt's own,
    // answered through the ModalAnswerer.
    void expectPrint(const std::optional<QString>& pdf) { printers_.push_back({pdf, false}); }
    void expectQtPrint() { printers_.push_back({std::nullopt, true}); }

    std::size_t pending() const { return expected_.size(); }
    std::size_t pendingPrints() const { return printers_.size(); }

    int opened = 0;
    int saved = 0;
    int printed = 0;
    // File dialogs that nobody declared or that came as the other kind; each cancelled.
    QStringList unexpected;

private:
    struct Expected {
        FileKind kind;
        std::optional<QString> name;
        bool qt = false;
    };
    std::deque<Expected> expected_;
    struct ExpectedPrint {
        std::optional<QString> pdf;
        bool qt = false;
    };
    std::deque<ExpectedPrint> printers_;
};

// What a window test declares: the seam it gives the window, whose file dialogs answer as
// declared, and the answerer of the modal windows that come, boxes among them. Made before
// the window (in init() or a test's fixture) and checked after the window went (in
// cleanup(), the fixture's destructor, or at the test's end).
struct DeclaredDialogs {
    DeclaredDialogs() = default;
    DeclaredDialogs(const DeclaredDialogs&) = delete;
    DeclaredDialogs& operator=(const DeclaredDialogs&) = delete;

    // Waits up to `waitMs` for declared windows still to come, then names each box or
    // dialog that nobody declared, that came as another kind, or that never came.
    QStringList problems(int waitMs = 2000);
    // Fails the running test on any of problems(); does nothing more when it has failed
    // already.
    void check();
    // Leaves every modal window but a message box or a file dialog to the test: for tests
    // whose subject is itself such a window (the splash, About).
    void watchBoxesOnly();

    ExpectedDialogs dialogs;
    ModalAnswerer answerer;
};
