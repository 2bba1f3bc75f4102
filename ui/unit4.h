#pragma once

#include "platform/file_dialogs.h"
#include "platform/message_dialogs.h"
#include "ui/modal_window.h"

#include <QString>

#include <memory>

namespace Ui {
class TForm4;
}

// The window classes keep their own names at the top level; what they use is the program's.
using velorn::MessageDialogs;
using velorn::ModalWindow;
using velorn::QtFileDialog;

// Set when a line failed to be written during the current file cipher job; cleared at
// the job's end and when a file cipher window is activated. Shared by every window.
extern bool FileErrorFlag;
// Holds the source name while the two names change places; keeps it afterwards.
extern QString SwapBuffer;

// The file cipher window: the source and target names, chosen with the file dialogs or
// swapped, the encipher and decipher commands, and the job's gauge.
class TForm4 : public ModalWindow {
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    // Makes a new window and shows it modally until it closes.
    static void showNew(QWidget* parent);

    // Puts other dialogs in the place of Qt's file dialogs (tests answer them this way).
    // They must outlive the window.
    void setFileDialogs(velorn::FileDialog& openDialog, velorn::FileDialog& saveDialog);

    bool jobRunning() const { return jobRunning_; }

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
    QtFileDialog SaveDialog1;
    QtFileDialog OpenDialog1;
    velorn::FileDialog* saveDialog_ = &SaveDialog1;
    velorn::FileDialog* openDialog_ = &OpenDialog1;
    MessageDialogs messages_{this};
    bool activatePending_ = false;
    bool jobRunning_ = false;
    bool closeRequested_ = false;
};
