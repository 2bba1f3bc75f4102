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
    , ui(std::make_unique<Ui::FileCipherWindow>())
    , dialogs_(dialogs)
    , saveDialog_(dialogs, this, Dialogs::FileKind::Save, QStringLiteral("Všechny soubory|*.*"))
    , openDialog_(dialogs, this, Dialogs::FileKind::Open,
                  QStringLiteral("Textové soubory|*.txt|Všechny soubory|*.*"))
    , messages_(dialogs, this) {
    ui->setupUi(this);
    finishLayout(TitleButtons::CloseOnly, {ui->Label1, ui->Label2});
    // The names cannot be typed over, but must still be read.
    keepTextReadableWhenDisabled(*ui->Edit1);
    keepTextReadableWhenDisabled(*ui->Edit2);

    connect(ui->Button1, &QPushButton::clicked, this, &FileCipherWindow::chooseSource);
    connect(ui->Button2, &QPushButton::clicked, this, &FileCipherWindow::chooseTarget);
    connect(ui->Button5, &QPushButton::clicked, this, &FileCipherWindow::swapNames);
    connect(ui->Button3, &QPushButton::clicked, this, &FileCipherWindow::encipher);
    connect(ui->Button4, &QPushButton::clicked, this, &FileCipherWindow::decipher);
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

bool FileCipherWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // A window restored from minimised gets a show event of the system's: no new
        // showing, and no reason to forget a failed write of the running job.
        if (!event->spontaneous())
            activatePending_ = true;
        break;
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
        if (openDialog_.Execute())
            ui->Edit1->setText(decodedName(openDialog_.FileName()));
    });
}

void FileCipherWindow::chooseTarget() {
    guarded([this] {
        // A No to replacing an existing target is a cancelled dialog.
        if (saveDialog_.Execute() && MayReplace(saveDialog_.FileName(), messages_)) {
            confirmedTarget_ = decodedName(saveDialog_.FileName());
            ui->Edit2->setText(confirmedTarget_);
        }
    });
}

void FileCipherWindow::swapNames() {
    guarded([this] {
        const QString source = ui->Edit1->text();
        ui->Edit1->setText(ui->Edit2->text());
        ui->Edit2->setText(source);
    });
}

void FileCipherWindow::encipher() {
    startJob(true);
}

void FileCipherWindow::decipher() {
    startJob(false);
}

void FileCipherWindow::clearFileErrorFlag() {
    guarded([this] { fileErrorFlag_ = false; });
}

std::string FileCipherWindow::sourceName() const {
    return encodedName(ui->Edit1->text());
}

std::string FileCipherWindow::targetName() const {
    return encodedName(ui->Edit2->text());
}

// A close asked for while the job ran, its question included, is carried out once the
// job has returned, after the error report if there was one.
void FileCipherWindow::startJob(bool encrypt) {
    jobs_.run([this, encrypt] {
        guarded([this, encrypt] {
            if (FileNamesGiven(sourceName(), targetName(), messages_))
                cipherFile(encrypt);
        });
    });
}

void FileCipherWindow::cipherFile(bool encrypt) {
    // The commands wait while the job runs: each line hands the event loop a turn, and a
    // second job or a new name in the middle of this one would only confuse.
    const QPointer<QWidget> focused = focusWidget();
    const JobInProgress job(jobs_, [this, focused](bool enabled) {
        for (QPushButton* button :
             {ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5})
            button->setEnabled(enabled);
        if (enabled && focused)
            focused->setFocus();
    });

    QtEventLoopTurn eventLoop(eventLoopTurnGap_);
    // A target that came by the swap was never asked about.
    const auto target = ui->Edit2->text() == confirmedTarget_ ? TargetName::ConfirmedInItsDialog
                                                              : TargetName::NotConfirmed;
    CipherFile(encrypt, sourceName(), targetName(), fileErrorFlag_,
               JobServices{*ui->Gauge1, messages_, eventLoop}, target);
}

} // namespace velorn
