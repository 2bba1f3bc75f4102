#pragma once

#include "platform/dialogs.h"
#include "platform/event_loop_turn.h"
#include "platform/load_progress.h"
#include "platform/logout_inhibitor.h"
#include "session/editor_session.h"
#include "ui/job_in_progress.h"
#include "ui/memo_edit.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}
class QMenu;
class QMenuBar;
class QPrinter;
class QSessionManager;

namespace velorn {

class EdgeToolBar;
class FileCipherWindow;
class Gauge;

// The main window: the memo holding the document, the menu, the toolbar (hidden at
// start) and the gauge behind the memo. It only wires the commands: the document's, the
// editor text cipher job, the font and toolbar settings and the other windows.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Every message box and file dialog of the window and of the windows it opens goes
    // through `dialogs`, which must outlive the window.
    MainWindow(QWidget* parent, Dialogs& dialogs);
    ~MainWindow() override;

    EditorSession& session() { return *session_; }
    const EditorSession& session() const { return *session_; }
    // The start sequence (the splash and the reset after it) is over.
    bool startFinished() const { return startFinished_; }
    // The file to open once the start sequence is over, as Open would (the command
    // line's); an absolute name.
    void openAtStart(const std::string& name) { startFile_ = name; }
    bool cipherJobRunning() const { return session_->cipherJobRunning(); }
    // A cipher job or a load from a file is running: the commands are disabled.
    bool jobRunning() const { return jobs_.running(); }

    // The font dialog's own font and colour: the ones accepted last. Until then the
    // colour is the theme's window-text colour, as the memo's text is.
    QFont fontDialogFont() const { return fontDialogFont_; }
    QColor fontDialogColor() const {
        return fontDialogColor_.value_or(palette().color(QPalette::WindowText));
    }

    // How often at most a load turns the event loop: often enough for the window to stay
    // alive, seldom enough that repainting costs little. The turn object keeps the gap.
    static constexpr std::chrono::milliseconds LoadTurnGap{40};

    // The answer to the end of the user's session: the close query. Returns whether the
    // program may end; when it may, the window closes without asking again. During a
    // file cipher job it refuses where it may ask; otherwise it ends once the job has
    // returned.
    bool sessionEnding(bool mayAsk);
    // An end asked for from outside, with no one to answer (a signal): a load is called
    // off, a job ends first; a modified text is kept for the next start, and the program
    // ends with status 0. Nothing is asked.
    void endFromOutside();

    // For tests only: the least time between two event-loop turns of the editor cipher
    // job (zero: a turn at every line), so that they need no long job to look inside one.
    void setEventLoopTurnGap(std::chrono::milliseconds gap) { eventLoopTurn_.setMinimumGap(gap); }
    // For tests only: how long a print runs before its progress shows.
    void setPrintProgressDelay(std::chrono::milliseconds delay) { printProgressDelay_ = delay; }
    // For tests only: how long a load from a file runs before its progress shows.
    void setLoadProgressDelay(std::chrono::milliseconds delay) { loadProgress_.setDelay(delay); }
    // For tests only: the turn between the reads of a load.
    void setLoadTurn(std::shared_ptr<EventLoopTurn> turn);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void newDocument();
    void open();
    void print();
    void save();
    void saveAs();
    void toggleToolBar();
    void chooseFont();
    void encipherText();
    void decipherText();
    void openFileCipherWindow();
    void goToLine();
    void showAbout();
    void firstActivation();

private:
    void createActions();
    void connectHandlers();
    void fixClientSize();
    void guarded(const std::function<void()>& handler);
    bool mayClose();
    void cipherText(bool encrypt);
    void runWaitingClose(const std::function<void()>& command);
    void runFontDialog();
    void printText();
    void offerPdfBesideDocument(QPrinter& printer) const;
    void setCommandsEnabled(bool enabled);
    void onCommitDataRequest(QSessionManager& manager);
    FileCipherWindow* runningFileJob() const;
    bool endNowFromOutside();

    std::unique_ptr<Ui::MainWindow> ui;
    QMenuBar* mainMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    EdgeToolBar* toolBar_ = nullptr;
    Gauge* gauge_ = nullptr;
    MemoEdit* memo_ = nullptr;
    Dialogs& dialogs_;
    WindowFileDialog openDialog_;
    WindowFileDialog saveDialog_;
    WindowMessages messages_{dialogs_, this};
    QtEventLoopTurn eventLoopTurn_;
    DialogLoadProgress loadProgress_{*this};
    std::unique_ptr<MemoDisplay> memoDisplay_;
    std::unique_ptr<EditorSession> session_;
    LogoutInhibitor logoutInhibitor_;

    QFont fontDialogFont_;
    std::optional<QColor> fontDialogColor_;
    std::string startFile_;
    std::chrono::milliseconds printProgressDelay_{500};
    bool activated_ = false;
    bool startFinished_ = false;
    bool closeApproved_ = false;
    bool endAfterFileJob_ = false;
    bool endingFromOutside_ = false;
    // A close request that waited for a job is carried out once the event loop is back.
    WindowJobs jobs_{*this, [this] { QTimer::singleShot(0, this, &QWidget::close); }};
    // Held while a file loads. Last, so that it goes first when the window is deleted.
    std::optional<JobInProgress> loading_;
};

} // namespace velorn
