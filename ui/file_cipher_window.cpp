#include "ui/file_cipher_window.h"
#include "ui_file_cipher_window.h"

#include "cipher/file_cipher_job.h"
#include "platform/error_report.h"
#include "platform/event_loop_turn.h"
#include "platform/readable_colours.h"
#include "services/replace_question.h"
#include "ui/job_in_progress.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>

namespace velorn {

namespace {

QString decodedName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string encodedName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

} // namespace

FileCipherWindow::FileCipherWindow(QWidget* parent, Dialogs& dialogs)
    : ModalWindow(parent)
    , dialogs_(dialogs)
    , saveDialog_(dialogs, this, Dialogs::FileKind::Save, QStringLiteral("Všechny soubory|*.*"))
    , openDialog_(dialogs, this, Dialogs::FileKind::Open,
                  QStringLiteral("Textové soubory|*.txt|Všechny soubory|*.*"))
    , messages_(dialogs, this) {
    Ui::FileCipherWindow ui;
    ui.setupUi(this);
    // The handles the tests and assistive technology find, named here for what they are.
    QLabel* const sourceCaption = ui.Label1;
    QLabel* const targetCaption = ui.Label2;
    sourceEdit_ = ui.Edit1;
    targetEdit_ = ui.Edit2;
    chooseSourceButton_ = ui.Button1;
    chooseTargetButton_ = ui.Button2;
    encipherButton_ = ui.Button3;
    decipherButton_ = ui.Button4;
    swapButton_ = ui.Button5;
    gauge_ = ui.Gauge1;

    finishLayout(TitleButtons::CloseOnly, {sourceCaption, targetCaption});
    // The names cannot be typed over, but must still be read.
    keepTextReadableWhenDisabled(*sourceEdit_);
    keepTextReadableWhenDisabled(*targetEdit_);

    connect(chooseSourceButton_, &QPushButton::clicked, this, &FileCipherWindow::chooseSource);
    connect(chooseTargetButton_, &QPushButton::clicked, this, &FileCipherWindow::chooseTarget);
    connect(swapButton_, &QPushButton::clicked, this, &FileCipherWindow::swapNames);
    connect(encipherButton_, &QPushButton::clicked, this, &FileCipherWindow::encipher);
    connect(decipherButton_, &QPushButton::clicked, this, &FileCipherWindow::decipher);
}

FileCipherWindow::~FileCipherWindow() = default;

void FileCipherWindow::guarded(const std::function<void()>& handler) {
    runGuarded(this, handler, dialogs_);
}

void FileCipherWindow::showNew(QWidget* parent, Dialogs& dialogs) {
    // Held by a QPointer: the parent may take the window with it while it is shown.
    QPointer<FileCipherWindow> form = new FileCipherWindow(parent, dialogs);
    form->exec();
    delete form;
}

void FileCipherWindow::setVisible(bool visible) {
    // A new showing is one from hidden. A window restored from minimised is no new
    // showing, and no reason to forget a failed write of the running job, though Qt 6.8
    // sends it a show event of its own (showNormal() on a minimised window).
    if (visible && !isVisible())
        activatePending_ = true;
    ModalWindow::setVisible(visible);
}

bool FileCipherWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Once per showing: the window is active again after each of its message boxes
        // and dialogs, which must not clear the flag in the middle of a job.
        if (activatePending_) {
            activatePending_ = false;
            clearFileErrorFlag();
        }
        break;
    default:
        break;
    }
    return ModalWindow::event(event);
}

void FileCipherWindow::reject() {
    if (jobs_.deferClose())
        return;
    ModalWindow::reject();
}

void FileCipherWindow::chooseSource() {
    guarded([this] {
        if (openDialog_.execute())
            sourceEdit_->setText(decodedName(openDialog_.fileName()));
    });
}

void FileCipherWindow::chooseTarget() {
    guarded([this] {
        // A No to replacing an existing target is a cancelled dialog.
        if (saveDialog_.execute() && mayReplace(saveDialog_.fileName(), messages_)) {
            confirmedTarget_ = decodedName(saveDialog_.fileName());
            targetEdit_->setText(confirmedTarget_);
        }
    });
}

void FileCipherWindow::swapNames() {
    guarded([this] {
        const QString source = sourceEdit_->text();
        sourceEdit_->setText(targetEdit_->text());
        targetEdit_->setText(source);
    });
}

void FileCipherWindow::encipher() {
    startJob(true);
}

void FileCipherWindow::decipher() {
    startJob(false);
}

void FileCipherWindow::clearFileErrorFlag() {
    guarded([this] { fileErrorFlag_.clear(); });
}

std::string FileCipherWindow::sourceName() const {
    return encodedName(sourceEdit_->text());
}

std::string FileCipherWindow::targetName() const {
    return encodedName(targetEdit_->text());
}

// A close asked for while the job ran, its question included, is carried out once the
// job has returned, after the error report if there was one.
void FileCipherWindow::startJob(bool encrypt) {
    jobs_.run([this, encrypt] {
        guarded([this, encrypt] {
            if (fileNamesGiven(sourceName(), targetName(), messages_))
                runCipherJob(encrypt);
        });
    });
}

void FileCipherWindow::runCipherJob(bool encrypt) {
    // The commands wait while the job runs: each line hands the event loop a turn, and a
    // second job or a new name in the middle of this one would only confuse.
    const QPointer<QWidget> focused = focusWidget();
    const JobInProgress job(jobs_, [this, focused](bool enabled) {
        for (QPushButton* button : {chooseSourceButton_, chooseTargetButton_, encipherButton_,
                                    decipherButton_, swapButton_})
            button->setEnabled(enabled);
        if (enabled && focused)
            focused->setFocus();
    });

    QtEventLoopTurn eventLoop(eventLoopTurnGap_);
    jobTurn_ = &eventLoop;
    const auto forget = qScopeGuard([this] { jobTurn_ = nullptr; });
    // A target that came by the swap was never asked about.
    const auto target = targetEdit_->text() == confirmedTarget_ ? TargetName::ConfirmedInItsDialog
                                                                : TargetName::NotConfirmed;
    cipherFile(encrypt, sourceName(), targetName(), fileErrorFlag_,
               JobServices{*gauge_, messages_, eventLoop}, target);
}

} // namespace velorn
