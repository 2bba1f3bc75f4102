#pragma once

#include "cipher/text_cipher_job.h"
#include "document/document.h"
#include "platform/dialogs.h"
#include "platform/event_loop_turn.h"
#include "ui/job_in_progress.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}
class QSessionManager;
class TForm4;

// The window classes keep their own names at the top level; what they use is the program's.

// The main window: the memo holding the document, the menu, the toolbar (hidden at
// start) and the gauge behind the memo. It only wires the commands: the document's, the
// editor text cipher job, the font and toolbar settings and the other windows.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Every message box and file dialog of the window and of the windows it opens goes
    // through `dialogs`, which must outlive the window.
    explicit TForm1(QWidget* parent = nullptr, velorn::Dialogs& dialogs = velorn::Dialogs::qt());
    ~TForm1() override;

    velorn::Document& document() { return *document_; }
    bool cipherJobRunning() const { return cipherJob_->isRunning(); }
    // A cipher job or a load from a file is running: the commands are disabled.
    bool jobRunning() const;

    // The font dialog's own font and colour: the ones accepted last. Until then the
    // colour is the theme's window-text colour, as the memo's text is.
    QFont fontDialogFont() const { return fontDialogFont_; }
    QColor fontDialogColor() const {
        return fontDialogColor_.value_or(palette().color(QPalette::WindowText));
    }

    // The answer to the end of the user's session: the close query. Returns whether the
    // program may end; when it may, the window closes without asking again. During a
    // file cipher job it refuses where it may ask; otherwise it ends once the job has
    // returned.
    bool sessionEnding(bool mayAsk);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Nov1Click();
    void ToolButton4Click();
    void Otevt1Click();
    void ToolButton1Click();
    void Uloit1Click();
    void ToolButton2Click();
    void Uloitjako1Click();
    void Zavt1Click();
    void Panelnstroj1Click();
    void Psmo1Click();
    void ToolButton7Click();
    void Zaifrovat1Click();
    void ToolButton5Click();
    void Deifrovat1Click();
    void ToolButton6Click();
    void Spusitifrovnvelkchsoubor1Click();
    void About1Click();
    void FormActivate();
    void Memo1Change();

private:
    void connectHandlers();
    void fixClientSize();
    void guarded(const std::function<void()>& handler);
    bool FormCloseQuery();
    void CipherText(bool Encrypt);
    void runWaitingClose(const std::function<void()>& command);
    void chooseFont();
    void setCommandsEnabled(bool enabled);
    void onCommitDataRequest(QSessionManager& manager);
    TForm4* runningFileJob() const;

    std::unique_ptr<Ui::TForm1> ui;
    velorn::Dialogs& dialogs_;
    velorn::WindowFileDialog OpenDialog1;
    velorn::WindowFileDialog SaveDialog1;
    velorn::WindowMessages messages_{dialogs_, this};
    velorn::QtEventLoopTurn eventLoopTurn_;
    std::unique_ptr<velorn::Document> document_;
    std::unique_ptr<velorn::TextCipherJob> cipherJob_;

    QFont fontDialogFont_;
    std::optional<QColor> fontDialogColor_;
    bool activated_ = false;
    bool closeApproved_ = false;
    bool endAfterFileJob_ = false;
    // Held while a file loads. Last, so that it goes first when the window is deleted.
    std::optional<velorn::JobInProgress> loading_;
};
