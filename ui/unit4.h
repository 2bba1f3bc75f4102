#pragma once

#include "platform/dialogs.h"
#include "ui/modal_window.h"

#include <QString>

#include <memory>

namespace Ui {
class TForm4;
}

// The window classes keep their own names at the top level; what they use is the program's.

// Set when a line failed to be written during the current file cipher job; cleared at
// the job's end and when a file cipher window is activated. Shared by every window.
extern bool FileErrorFlag;
// Holds the source name while the two names change places; keeps it afterwards.
extern QString SwapBuffer;

// The file cipher window: the source and target names, chosen with the file dialogs or
// swapped, the encipher and decipher commands, and the job's gauge.
class TForm4 : public velorn::ModalWindow {
    Q_OBJECT

public:
    // Every message box and file dialog of the window goes through `dialogs`, which must
    // outlive the window.
    explicit TForm4(QWidget* parent = nullptr, velorn::Dialogs& dialogs = velorn::Dialogs::qt());
    ~TForm4() override;

    // Makes a new window and shows it modally until it closes.
    static void showNew(QWidget* parent, velorn::Dialogs& dialogs = velorn::Dialogs::qt());

    bool jobRunning() const;

public slots:
    // A close request waits while a job runs and is carried out when it has returned.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private slots:
    void Button1Click();
    void Button2Click();
    void Button5Click();
    void Button3Click();
    void Button4Click();
    void FormActivate();

private:
    void startJob(bool Encrypt);
    void CipherFile(bool Encrypt);
    std::string sourceName() const;
    std::string targetName() const;

    std::unique_ptr<Ui::TForm4> ui;
    velorn::WindowFileDialog SaveDialog1;
    velorn::WindowFileDialog OpenDialog1;
    velorn::WindowMessages messages_;
    // The last target name confirmed in the target's dialog, its replace question included.
    QString confirmedTarget_;
    bool activatePending_ = false;
};
