#include "ui/unit1.h"

#include "platform/error_report.h"
#include "platform/readable_colours.h"
#include "platform/title_bar.h"
#include "ui/edge_tool_bar.h"
#include "ui/font_dialog.h"
#include "ui/memo_edit.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"
#include "ui_unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QTimer>

using namespace velorn;

namespace {

constexpr QSize ClientSize{582, 431};

} // namespace

TForm1::TForm1(QWidget* parent, Dialogs& dialogs)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , dialogs_(dialogs)
    , OpenDialog1(dialogs, this, Dialogs::FileKind::Open,
                  QStringLiteral("Textové soubory|*.txt|Všechny typy|*.*"))
    , SaveDialog1(dialogs, this, Dialogs::FileKind::Save, QStringLiteral("Textový soubor|*.txt"))
    , fontDialogFont_(QStringLiteral("MS Sans Serif"), 8) {
    ui->setupUi(this);
    setTitleButtons(*this, TitleButtons::MinMaxClose);
    setFixedBackground(*ui->ClientArea, Qt::white);
    // The menu bar keeps the system's menu font, as menus do everywhere; the window's
    // own font is for the memo.
    ui->MainMenu1->setFont(QApplication::font(ui->MainMenu1));

    document_ = std::make_unique<Document>(*ui->Memo1, OpenDialog1, SaveDialog1, messages_);
    cipherJob_ = std::make_unique<velorn::TextCipherJob>(
        *ui->Memo1, document_->ErrorFlag,
        velorn::JobServices{*ui->Gauge1, messages_, eventLoopTurn_});

    // A long Open turns the event loop between the pieces of the file.
    ui->Memo1->setEventLoopTurn(std::make_shared<QtEventLoopTurn>());

    connectHandlers();
    fixClientSize();
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers() {
    connect(ui->Nov1, &QAction::triggered, this, &TForm1::Nov1Click);
    connect(ui->ToolButton4, &QAction::triggered, this, &TForm1::ToolButton4Click);
    connect(ui->Otevt1, &QAction::triggered, this, &TForm1::Otevt1Click);
    connect(ui->ToolButton1, &QAction::triggered, this, &TForm1::ToolButton1Click);
    connect(ui->Uloit1, &QAction::triggered, this, &TForm1::Uloit1Click);
    connect(ui->ToolButton2, &QAction::triggered, this, &TForm1::ToolButton2Click);
    connect(ui->Uloitjako1, &QAction::triggered, this, &TForm1::Uloitjako1Click);
    connect(ui->Zavt1, &QAction::triggered, this, &TForm1::Zavt1Click);
    connect(ui->Panelnstroj1, &QAction::triggered, this, &TForm1::Panelnstroj1Click);
    connect(ui->Psmo1, &QAction::triggered, this, &TForm1::Psmo1Click);
    connect(ui->ToolButton7, &QAction::triggered, this, &TForm1::ToolButton7Click);
    connect(ui->Zaifrovat1, &QAction::triggered, this, &TForm1::Zaifrovat1Click);
    connect(ui->ToolButton5, &QAction::triggered, this, &TForm1::ToolButton5Click);
    connect(ui->Deifrovat1, &QAction::triggered, this, &TForm1::Deifrovat1Click);
    connect(ui->ToolButton6, &QAction::triggered, this, &TForm1::ToolButton6Click);
    connect(ui->Spusitifrovnvelkchsoubor1, &QAction::triggered, this,
            &TForm1::Spusitifrovnvelkchsoubor1Click);
    connect(ui->About1, &QAction::triggered, this, &TForm1::About1Click);
    // "&Tisk" (Tisk1) and ToolButton3 have no handler.
    connect(ui->Memo1, &MemoEdit::textReallyChanged, this, &TForm1::Memo1Change);
    // While a file loads, the commands are held as during the editor cipher job.
    connect(ui->Memo1, &MemoEdit::loadRunning, this, [this](bool running) {
        if (running)
            loading_.emplace(*this, [this](bool enabled) { setCommandsEnabled(enabled); });
        else
            loading_.reset();
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::onCommitDataRequest);
}

// The client area is 582 x 431 below the menu bar. The window can be maximised
// everywhere, so its size is a minimum, not a fixed size: a maximum equal to it makes
// window managers refuse to maximise, and Wayland compositors end the program when they
// maximise it all the same. So the border can be dragged to a larger size, never a
// smaller one (see setTitleButtons).
void TForm1::fixClientSize() {
    QSize normal(ClientSize.width(),
                 ClientSize.height() + ui->MainMenu1->heightForWidth(ClientSize.width()));
    if (normal.height() < ClientSize.height())
        normal.setHeight(ClientSize.height() + ui->MainMenu1->sizeHint().height());
    setMinimumSize(normal);
    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, normal,
                                        screen->availableGeometry()));
    else
        resize(normal);
}

void TForm1::guarded(const std::function<void()>& handler) {
    runGuarded(this, handler, dialogs_);
}

bool TForm1::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The start sequence runs on the first activation only, after the activation itself
    // has been dealt with; later activations (after a modal window, a dialog, another
    // program) leave it alone.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        QMetaObject::invokeMethod(this, &TForm1::FormActivate, Qt::QueuedConnection);
    }
    return handled;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (endAfterFileJob_ && runningFileJob()) {
        // The end of the session waits for the file cipher job; it is carried out once
        // the job's window has closed (see Spusitifrovnvelkchsoubor1Click).
        event->ignore();
        return;
    }
    if (closeApproved_) {
        event->accept();
        return;
    }
    if (JobInProgress::deferClose(*this)) {
        // Carried out once the job has returned (see runWaitingClose).
        event->ignore();
        return;
    }
    bool allowed = false;
    guarded([&] { allowed = FormCloseQuery(); });
    event->setAccepted(allowed);
}

bool TForm1::FormCloseQuery() {
    return document_->FormCloseQuery();
}

void TForm1::onCommitDataRequest(QSessionManager& manager) {
    if (!sessionEnding(manager.allowsInteraction()))
        manager.cancel();
}

TForm4* TForm1::runningFileJob() const {
    const auto windows = findChildren<TForm4*>();
    for (TForm4* window : windows) {
        if (JobInProgress::running(*window))
            return window;
    }
    return nullptr;
}

bool TForm1::sessionEnding(bool mayAsk) {
    // A running job cannot be waited for here, and a question cannot be asked without
    // leave: refuse rather than lose the text.
    if (jobRunning())
        return false;
    if (TForm4* fileJob = runningFileJob()) {
        // Called off where the session allows it. Where it does not, the program ends as
        // asked, but only once the job has returned, so the target is never cut short.
        if (mayAsk || document_->Modified)
            return false;
        closeApproved_ = true;
        endAfterFileJob_ = true;
        fileJob->close();
        return true;
    }
    bool allowed = false;
    if (mayAsk)
        guarded([&] { allowed = FormCloseQuery(); });
    else
        allowed = !document_->Modified;
    if (allowed) {
        closeApproved_ = true;
        close();
    }
    return allowed;
}

void TForm1::FormActivate() {
    guarded([this] {
        TForm3::showNew(this);
        document_->ActivationReset();
    });
}

void TForm1::Memo1Change() {
    guarded([this] { document_->Memo1Change(); });
}

void TForm1::Nov1Click() {
    guarded([this] { document_->NewWithPrompt(); });
}

void TForm1::ToolButton4Click() {
    guarded([this] { document_->NewWithPrompt(); });
}

void TForm1::Otevt1Click() {
    runWaitingClose([this] { document_->OpenWithPrompt(); });
}

void TForm1::ToolButton1Click() {
    runWaitingClose([this] { document_->OpenWithPrompt(); });
}

void TForm1::Uloit1Click() {
    guarded([this] { document_->Save(); });
}

void TForm1::ToolButton2Click() {
    guarded([this] { document_->Save(); });
}

void TForm1::Uloitjako1Click() {
    guarded([this] { document_->SaveAs(); });
}

void TForm1::Zavt1Click() {
    // The close query runs in closeEvent, as for every other way of closing.
    close();
}

void TForm1::Panelnstroj1Click() {
    guarded([this] { ui->ToolBar1->setHidden(!ui->ToolBar1->isHidden()); });
}

void TForm1::Psmo1Click() {
    guarded([this] { chooseFont(); });
}

void TForm1::ToolButton7Click() {
    guarded([this] { chooseFont(); });
}

void TForm1::Zaifrovat1Click() {
    CipherText(true);
}

void TForm1::ToolButton5Click() {
    CipherText(true);
}

void TForm1::Deifrovat1Click() {
    CipherText(false);
}

void TForm1::ToolButton6Click() {
    CipherText(false);
}

void TForm1::Spusitifrovnvelkchsoubor1Click() {
    guarded([this] { TForm4::showNew(this, dialogs_); });
    // The end of the session waited for the job of that window.
    if (endAfterFileJob_)
        close();
}

void TForm1::About1Click() {
    guarded([this] { TForm2::showNew(this); });
}

void TForm1::chooseFont() {
    FontColorDialog FontDialog1(this);
    FontDialog1.setCurrent(fontDialogFont_, fontDialogColor());
    if (FontDialog1.exec() != QDialog::Accepted)
        return;
    fontDialogFont_ = FontDialog1.selectedFont();
    fontDialogColor_ = FontDialog1.selectedColor();
    // Only the memo takes the font; the window and the other controls keep theirs.
    ui->Memo1->setFont(fontDialogFont_);
    QPalette text = ui->Memo1->palette();
    text.setColor(QPalette::Text, *fontDialogColor_);
    ui->Memo1->setPalette(text);
}

// The editor text cipher job. The event loop runs between its lines: the commands stay
// disabled meanwhile.
void TForm1::CipherText(bool Encrypt) {
    runWaitingClose([this, Encrypt] {
        const JobInProgress job(*this, [this](bool enabled) { setCommandsEnabled(enabled); });
        cipherJob_->CipherText(Encrypt);
    });
}

bool TForm1::jobRunning() const {
    return JobInProgress::running(*this);
}

// Runs a command that turns the event loop (a cipher job, a load): a close request that
// comes meanwhile waits until the command has returned, and the window may be deleted
// under it.
void TForm1::runWaitingClose(const std::function<void()>& command) {
    const QPointer<TForm1> self(this);
    guarded([&] {
        try {
            command();
        } catch (const MemoEdit::Abandoned&) {
            // The window went away with the memo; nothing of it is left to report to.
        }
    });
    if (self && JobInProgress::takeDeferredClose(*this))
        QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::setCommandsEnabled(bool enabled) {
    // Disabling the menu bar's own items also stops their Alt access keys.
    const auto items = ui->MainMenu1->actions();
    for (QAction* item : items)
        item->setEnabled(enabled);
    ui->ToolBar1->setEnabled(enabled);
}
