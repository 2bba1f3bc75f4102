#include "ui/main_window.h"

#include "platform/error_report.h"
#include "platform/readable_colours.h"
#include "platform/title_bar.h"
#include "ui/about_window.h"
#include "ui/edge_tool_bar.h"
#include "ui/file_cipher_window.h"
#include "ui/font_dialog.h"
#include "ui/go_to_line_window.h"
#include "ui/memo_edit.h"
#include "ui/search_bar.h"
#include "ui/splash_window.h"
#include "ui/text_printing.h"
#include "ui/windows1250.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QTimer>

#include <utility>

namespace velorn {

namespace {

constexpr QSize ClientSize{582, 431};

// The print's texts.
const char16_t* const PrintProgress = u"Tisk: strana %1";
constexpr const char* PrintToFileFailed = "Chyba při tisku do souboru ";
constexpr const char* PrintOnPrinterFailed = "Chyba při tisku na tiskárně ";
constexpr int PrintProgressSteps = 1000;

} // namespace

MainWindow::MainWindow(QWidget* parent, Dialogs& dialogs)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , dialogs_(dialogs)
    , openDialog_(dialogs, this, Dialogs::FileKind::Open,
                  QStringLiteral("Textové soubory|*.txt|Všechny typy|*.*"))
    , saveDialog_(dialogs, this, Dialogs::FileKind::Save, QStringLiteral("Textový soubor|*.txt"))
    , fontDialogFont_(QStringLiteral("MS Sans Serif"), 8) {
    ui->setupUi(this);
    // The handles the tests and assistive technology find, named here for what they are.
    mainMenu_ = ui->MainMenu1;
    fileMenu_ = ui->Soubor1;
    editMenu_ = ui->pravy1;
    toolBar_ = ui->ToolBar1;
    gauge_ = ui->Gauge1;
    memo_ = ui->Memo1;
    setTitleButtons(*this, TitleButtons::MinMaxClose);
    setFixedBackground(*ui->ClientArea, Qt::white);
    // The menu bar keeps the system's menu font, as menus do everywhere; the window's
    // own font is for the memo.
    mainMenu_->setFont(QApplication::font(mainMenu_));

    // While a file loads, the commands are held as during the editor cipher job.
    memoDisplay_ = std::make_unique<MemoDisplay>(*memo_, [this](bool loading) {
        if (loading)
            loading_.emplace(jobs_, [this](bool enabled) { setCommandsEnabled(enabled); });
        else
            loading_.reset();
    });
    // A long Open turns the event loop between the pieces of the file.
    session_ = std::make_unique<EditorSession>(
        EditorServices{openDialog_, saveDialog_, messages_, *gauge_, eventLoopTurn_,
                       std::make_shared<QtEventLoopTurn>(LoadTurnGap), loadProgress_, *memoDisplay_,
                       &windows1250Byte});
    memo_->showText(session_->text());
    session_->keepRecoveryRecord();
    // A logout waits for the question while there is something to lose.
    session_->setModifiedListener([this](bool modified) {
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        logoutInhibitor_.setHeld(modified, x11 ? static_cast<std::uint32_t>(winId()) : 0);
    });
    // Once the edit that found it is over.
    session_->setRecordFailureListener([this](const std::string& text) {
        QTimer::singleShot(0, this, [this, text] { messages_.showError(text); });
    });

    // Along the bottom, below the memo; hidden until a find asks for it. While the editor
    // cipher job hides the memo, it stays at the bottom, clear of the gauge.
    searchBar_ = new SearchBar(
        *memo_, jobs_, [this](bool enabled) { setCommandsEnabled(enabled); }, ui->ClientArea);
    ui->ClientLayout->addWidget(searchBar_, 0, Qt::AlignBottom);

    createActions();
    connectHandlers();
    fixClientSize();
}

MainWindow::~MainWindow() = default;

void MainWindow::setLoadTurn(std::shared_ptr<EventLoopTurn> turn) {
    session_->text().setLoadTurn(std::move(turn));
}

// One action per command, on its menu and, for seven of them, on the toolbar too. The
// action keeps the menu item's name; its toolbar button is named apart.
void MainWindow::createActions() {
    // The commands' keys are named here, not taken from the platform's standard keys, which
    // differ between desktops (some have none for Save As or Replace, GNOME's Find Next takes
    // Ctrl+G as well); no key has two actions.
    const auto command = [this](const char* name, const QString& text,
                                const QKeySequence& key = {}) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        return action;
    };
    QAction* newAction = command("Nov1", QStringLiteral("&Nový"), Qt::CTRL | Qt::Key_N);
    QAction* openAction = command("Otevt1", QStringLiteral("&Otevřít"), Qt::CTRL | Qt::Key_O);
    QAction* printAction = command("Tisk1", QStringLiteral("&Tisk"), Qt::CTRL | Qt::Key_P);
    QAction* saveAction = command("Uloit1", QStringLiteral("&Uložit"), Qt::CTRL | Qt::Key_S);
    QAction* saveAsAction =
        command("Uloitjako1", QStringLiteral("Uložit &jako"), Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    QAction* closeAction = command("Zavt1", QStringLiteral("&Zavřít"), Qt::CTRL | Qt::Key_Q);
    QAction* toolBarAction = command("Panelnstroj1", QStringLiteral("Panel &nástrojů"));
    QAction* fontAction = command("Psmo1", QStringLiteral("&Písmo"));
    QAction* encipherAction = command("Zaifrovat1", QStringLiteral("&Zašifrovat"));
    QAction* decipherAction = command("Deifrovat1", QStringLiteral("&Dešifrovat"));
    QAction* fileCipherAction =
        command("Spusitifrovnvelkchsoubor1", QStringLiteral("Šifrování &velkých souborů"));
    QAction* findAction = command("Hledat1", QStringLiteral("&Hledat…"), Qt::CTRL | Qt::Key_F);
    QAction* findNextAction = command("Najtdal1", QStringLiteral("Na&jít další"), Qt::Key_F3);
    QAction* findPreviousAction =
        command("Najtpedchoz1", QStringLiteral("Najít před&chozí"), Qt::SHIFT | Qt::Key_F3);
    QAction* replaceAction =
        command("Nahradit1", QStringLiteral("Nah&radit…"), Qt::CTRL | Qt::Key_H);
    QAction* goToLineAction =
        command("Pejtnadek1", QStringLiteral("Př&ejít na řádek…"), Qt::CTRL | Qt::Key_G);
    QAction* aboutAction = command("About1", QStringLiteral("&About ..."));

    connect(newAction, &QAction::triggered, this, &MainWindow::newDocument);
    connect(openAction, &QAction::triggered, this, &MainWindow::open);
    connect(printAction, &QAction::triggered, this, &MainWindow::print);
    connect(saveAction, &QAction::triggered, this, &MainWindow::save);
    connect(saveAsAction, &QAction::triggered, this, &MainWindow::saveAs);
    // The close query runs in closeEvent, as for every other way of closing.
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    connect(toolBarAction, &QAction::triggered, this, &MainWindow::toggleToolBar);
    connect(fontAction, &QAction::triggered, this, &MainWindow::chooseFont);
    connect(encipherAction, &QAction::triggered, this, &MainWindow::encipherText);
    connect(decipherAction, &QAction::triggered, this, &MainWindow::decipherText);
    connect(fileCipherAction, &QAction::triggered, this, &MainWindow::openFileCipherWindow);
    connect(findAction, &QAction::triggered, this, &MainWindow::openFind);
    connect(findNextAction, &QAction::triggered, this, &MainWindow::findAgain);
    connect(findPreviousAction, &QAction::triggered, this, &MainWindow::findAgainBackward);
    connect(replaceAction, &QAction::triggered, this, &MainWindow::openReplace);
    connect(goToLineAction, &QAction::triggered, this, &MainWindow::goToLine);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);

    fileMenu_->addActions(
        {newAction, openAction, printAction, saveAction, saveAsAction, closeAction});
    editMenu_->addActions({toolBarAction, fontAction, encipherAction, decipherAction,
                           fileCipherAction, findAction, findNextAction, findPreviousAction,
                           replaceAction, goToLineAction});
    mainMenu_->addAction(aboutAction);

    // Each button's name is a handle of its own, given here beside its command: a new
    // button renames none of the others.
    struct Button {
        QAction* action;
        const char* picture;
        const char* name;
    };
    const Button buttons[] = {
        {openAction, "open", "ToolButton1"},         {saveAction, "save", "ToolButton2"},
        {printAction, "print", "ToolButton3"},       {newAction, "new", "ToolButton4"},
        {encipherAction, "encipher", "ToolButton5"}, {decipherAction, "decipher", "ToolButton6"},
        {fontAction, "font", "ToolButton7"},
    };
    for (const Button& button : buttons)
        toolBar_->addCommand(
            button.action,
            QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(button.picture))),
            QLatin1String(button.name));
}

void MainWindow::connectHandlers() {
    // An edit that found no memory left the text as it was; the user hears why, in the
    // default error report, as after an Open that found none.
    connect(memo_, &TextView::editFailed, this,
            [this](const QString& reason) { showErrorReport(this, reason, dialogs_); });
    connect(searchBar_, &SearchBar::editFailed, this,
            [this](const QString& reason) { showErrorReport(this, reason, dialogs_); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MainWindow::onCommitDataRequest);
}

// The client area is 582 x 431 below the menu bar. The window can be maximised
// everywhere, so its size is a minimum, not a fixed size: a maximum equal to it makes
// window managers refuse to maximise, and Wayland compositors end the program when they
// maximise it all the same. So the border can be dragged to a larger size, never a
// smaller one (see setTitleButtons).
void MainWindow::fixClientSize() {
    QSize normal(ClientSize.width(),
                 ClientSize.height() + mainMenu_->heightForWidth(ClientSize.width()));
    if (normal.height() < ClientSize.height())
        normal.setHeight(ClientSize.height() + mainMenu_->sizeHint().height());
    setMinimumSize(normal);
    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, normal,
                                        screen->availableGeometry()));
    else
        resize(normal);
}

void MainWindow::guarded(const std::function<void()>& handler) {
    runGuarded(this, handler, dialogs_);
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The start sequence runs on the first activation only, after the activation itself
    // has been dealt with; later activations (after a modal window, a dialog, another
    // program) leave it alone.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        QMetaObject::invokeMethod(this, &MainWindow::firstActivation, Qt::QueuedConnection);
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (endAfterFileJob_ && runningFileJob()) {
        // The end of the session waits for the file cipher job; it is carried out once
        // the job's window has closed (see openFileCipherWindow).
        event->ignore();
        return;
    }
    if (endingFromOutside_) {
        event->setAccepted(endNowFromOutside());
        return;
    }
    if (closeApproved_) {
        event->accept();
        return;
    }
    if (jobs_.deferClose()) {
        // Carried out once the job has returned (see runWaitingClose).
        event->ignore();
        return;
    }
    bool allowed = false;
    guarded([&] { allowed = mayClose(); });
    event->setAccepted(allowed);
}

bool MainWindow::mayClose() {
    return session_->mayClose();
}

void MainWindow::onCommitDataRequest(QSessionManager& manager) {
    if (!sessionEnding(manager.allowsInteraction()))
        manager.cancel();
}

FileCipherWindow* MainWindow::runningFileJob() const {
    const auto windows = findChildren<FileCipherWindow*>();
    for (FileCipherWindow* window : windows) {
        if (window->jobRunning())
            return window;
    }
    return nullptr;
}

bool MainWindow::sessionEnding(bool mayAsk) {
    // A running job cannot be waited for here, and a question cannot be asked without
    // leave: refuse rather than lose the text.
    if (jobRunning())
        return false;
    // Without leave to ask, the text is kept for the next start and the session ends;
    // only a text that could not be kept refuses.
    if (!mayAsk && session_->keepUnsavedText())
        return false;
    if (FileCipherWindow* fileJob = runningFileJob()) {
        // Called off where the session allows it. Where it does not, the program ends as
        // asked, but only once the job has returned, so the target is never cut short.
        if (mayAsk)
            return false;
        closeApproved_ = true;
        endAfterFileJob_ = true;
        fileJob->close();
        return true;
    }
    bool allowed = true;
    if (mayAsk)
        guarded([&] { allowed = mayClose(); });
    if (allowed) {
        closeApproved_ = true;
        close();
    }
    return allowed;
}

void MainWindow::endFromOutside() {
    // A window already closed has nothing left to keep: the Quit event of the last
    // window's close comes here too.
    if (!isVisible() || std::exchange(endingFromOutside_, true))
        return;
    // The load's own "Zrušit": the text stays as it was before the Open. A cipher job
    // stops after its line: the editor's leaves the text as it was, a file job's target
    // is reported incomplete and its source kept.
    loadProgress_.callOff();
    eventLoopTurn_.callOffJob();
    searchBar_->callOff();
    if (FileCipherWindow* fileJob = runningFileJob())
        fileJob->callOffJob();
    // A question up meanwhile, or one that comes before the end, has no one to answer
    // it: it goes as by Esc, which keeps everything as it was (a load's UTF-8 question
    // calls the load off; the erase question keeps the source).
    auto* questions = new QTimer(this);
    connect(questions, &QTimer::timeout, this, [] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            question->close();
    });
    questions->start(10);
    close();
}

// Ends the program once nothing runs: a job or a load (called off by now) returns first,
// and the close comes again. Then a modified text is kept and the program ends with 0.
// Returns whether the window closes now.
bool MainWindow::endNowFromOutside() {
    if (jobs_.deferClose())
        return false;
    if (FileCipherWindow* fileJob = runningFileJob()) {
        endAfterFileJob_ = true;
        fileJob->close();
        return false;
    }
    if (const sysfile::Error error = session_->keepUnsavedText())
        // No one is there to see a box: the terminal or the journal hears of it.
        qWarning("velorn-editor: the unsaved text could not be written to the state folder "
                 "(error %d); its record in the runtime folder stays until the session ends",
                 error.code);
    QCoreApplication::exit(0);
    return true;
}

void MainWindow::firstActivation() {
    guarded([this] {
        SplashWindow::showNew(this, dialogs_);
        session_->activationReset();
    });
    // The text a run that ended unexpectedly left, before the command line's file.
    if (!endingFromOutside_)
        guarded([this] { session_->offerRecovery(); });
    startFinished_ = true;
    if (startFile_.empty() || endingFromOutside_)
        return;
    // After the reset, so the file is bound and unmodified as after Otevřít; the load may
    // turn the event loop like any Open, and a recovered text is asked about first.
    const std::string name = std::exchange(startFile_, {});
    runWaitingClose([this, &name] { session_->open(name); });
}

void MainWindow::newDocument() {
    guarded([this] { session_->newDocument(); });
}

void MainWindow::open() {
    runWaitingClose([this] { session_->open(); });
}

void MainWindow::print() {
    runWaitingClose([this] { printText(); });
}

void MainWindow::save() {
    guarded([this] { session_->save(); });
}

void MainWindow::saveAs() {
    guarded([this] { session_->saveAs(); });
}

void MainWindow::toggleToolBar() {
    guarded([this] { toolBar_->setHidden(!toolBar_->isHidden()); });
}

void MainWindow::chooseFont() {
    guarded([this] { runFontDialog(); });
}

void MainWindow::encipherText() {
    cipherText(true);
}

void MainWindow::decipherText() {
    cipherText(false);
}

void MainWindow::openFileCipherWindow() {
    guarded([this] { FileCipherWindow::showNew(this, dialogs_); });
    // The end of the session waited for the job of that window.
    if (endAfterFileJob_)
        close();
}

void MainWindow::openFind() {
    guarded([this] { searchBar_->openFind(); });
}

void MainWindow::openReplace() {
    guarded([this] { searchBar_->openReplace(); });
}

void MainWindow::findAgain() {
    guarded([this] { searchBar_->findAgain(); });
}

void MainWindow::findAgainBackward() {
    guarded([this] { searchBar_->findAgainBackward(); });
}

void MainWindow::goToLine() {
    guarded([this] {
        const TextModel& text = memo_->textModel();
        const auto line = GoToLineWindow::ask(this, text.lineCount(), text.lineOf(memo_->caret()));
        // The caret at the line's start, the selection gone, and the line in view.
        if (line)
            memo_->setCaret(text.lineStart(*line));
    });
}

void MainWindow::showAbout() {
    guarded([this] { AboutWindow::showNew(this, dialogs_); });
}

void MainWindow::runFontDialog() {
    FontColorDialog dialog(this);
    dialog.setCurrent(fontDialogFont_, fontDialogColor());
    if (dialog.exec() != QDialog::Accepted)
        return;
    fontDialogFont_ = dialog.selectedFont();
    fontDialogColor_ = dialog.selectedColor();
    // Only the memo takes the font; the window and the other controls keep theirs.
    memo_->setFont(fontDialogFont_);
    QPalette text = memo_->palette();
    text.setColor(QPalette::Text, *fontDialogColor_);
    memo_->setPalette(text);
}

// The memo's text through the platform's print dialog. A long print turns the event loop
// between its pages and shows its progress, with a button that calls it off; the commands
// are held and the memo read-only meanwhile, so the text stays as it was.
void MainWindow::printText() {
    QPrinter printer(QPrinter::HighResolution);
    TextPrinting::setUpPage(printer);
    offerPdfBesideDocument(printer);
    if (!dialogs_.choosePrinter(this, printer))
        return;
    const JobInProgress job(jobs_, [this](bool enabled) { setCommandsEnabled(enabled); });
    const auto keepReadOnly =
        qScopeGuard([this, wasReadOnly = memo_->isReadOnly()] { memo_->setReadOnly(wasReadOnly); });
    memo_->setReadOnly(true);

    const TextModel& text = memo_->textModel();
    const std::int64_t total = text.size();
    QProgressDialog progress(this);
    setUpProgressDialog(progress, QString::fromUtf16(PrintProgress).arg(1), printProgressDelay_,
                        PrintProgressSteps);

    const TextPrinting printing(memo_->font(), fontDialogColor_);
    const auto outcome = printing.print(text, printer, [&](int page, std::int64_t printed) {
        // The page after the one just finished is being printed.
        progress.setLabelText(QString::fromUtf16(PrintProgress).arg(page + 1));
        if (total > 0)
            progress.setValue(static_cast<int>(printed * PrintProgressSteps / total));
        eventLoopTurn_.turn();
        return !progress.wasCanceled();
    });
    progress.reset();
    if (outcome != TextPrinting::Outcome::Failed)
        return;
    if (!printer.outputFileName().isEmpty())
        messages_.showError(PrintToFileFailed +
                            QFile::encodeName(printer.outputFileName()).toStdString());
    else
        messages_.showError(PrintOnPrinterFailed + printer.printerName().toStdString());
}

// The print dialog's "Tisk do souboru (PDF)" offers the document's own folder and name,
// with ".pdf" for its extension. Qt's dialog would put the document's name under the
// current or the home folder (a full path doubled), so the whole path goes in as the
// output file's name; the format goes back to the printer's own, so that an installed
// printer stays the first choice.
void MainWindow::offerPdfBesideDocument(QPrinter& printer) const {
    const std::string& bound = session_->boundFile();
    if (bound.empty())
        return;
    const QFileInfo document(QFile::decodeName(QByteArray::fromStdString(bound)));
    printer.setDocName(document.fileName());
    printer.setOutputFileName(
        document.absoluteDir().filePath(document.completeBaseName() + QStringLiteral(".pdf")));
    printer.setOutputFormat(QPrinter::NativeFormat);
}

// The editor text cipher job. The event loop runs between its lines: the commands stay
// disabled meanwhile.
void MainWindow::cipherText(bool encrypt) {
    runWaitingClose([this, encrypt] {
        const JobInProgress job(jobs_, [this](bool enabled) { setCommandsEnabled(enabled); });
        session_->cipherText(encrypt);
    });
}

// Runs a command that turns the event loop (a cipher job, a load): a close request that
// comes meanwhile waits until the command has returned, and the window may be deleted
// under it.
void MainWindow::runWaitingClose(const std::function<void()>& command) {
    jobs_.run([&] {
        guarded([&] {
            try {
                command();
            } catch (const LoadAbandoned&) {
                // The window went away with the memo; nothing of it is left to report to.
            }
        });
    });
}

void MainWindow::setCommandsEnabled(bool enabled) {
    // Disabling the menu bar's own items also stops their Alt access keys, and the keys of
    // the items under them: Qt holds those with their menu.
    const auto items = mainMenu_->actions();
    for (QAction* item : items)
        item->setEnabled(enabled);
    toolBar_->setEnabled(enabled);
    searchBar_->setCommandsEnabled(enabled);
}

} // namespace velorn
