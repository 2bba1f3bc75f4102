#include "ui/unit4.h"
#include "ui_unit4.h"

#include "cipher/file_cipher_job.h"
#include "platform/error_report.h"
#include "platform/event_loop_turn.h"
#include "platform/readable_colours.h"
#include "services/replace_question.h"
#include "ui/job_in_progress.h"

#include <QFile>
#include <QPointer>

using namespace velorn;

bool FileErrorFlag = false;
QString SwapBuffer;

namespace {

QString decodedName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

std::string encodedName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

} // namespace

TForm4::TForm4(QWidget* parent, Dialogs& dialogs)
    : ModalWindow(parent)
    , ui(std::make_unique<Ui::TForm4>())
    , SaveDialog1(dialogs, this, Dialogs::FileKind::Save, QStringLiteral("Všechny soubory|*.*"))
    , OpenDialog1(dialogs, this, Dialogs::FileKind::Open,
                  QStringLiteral("Textové soubory|*.txt|Všechny soubory|*.*"))
    , messages_(dialogs, this) {
    ui->setupUi(this);
    finishLayout(TitleButtons::CloseOnly, {ui->Label1, ui->Label2});
    // The names cannot be typed over, but must still be read.
    keepTextReadableWhenDisabled(*ui->Edit1);
    keepTextReadableWhenDisabled(*ui->Edit2);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TForm4::Button5Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
}

TForm4::~TForm4() = default;

void TForm4::showNew(QWidget* parent, Dialogs& dialogs) {
    // Held by a QPointer: the parent may take the window with it while it is shown.
    QPointer<TForm4> form = new TForm4(parent, dialogs);
    form->exec();
    delete form;
}

bool TForm4::event(QEvent* event) {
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
            FormActivate();
        }
        break;
    default:
        break;
    }
    return ModalWindow::event(event);
}

bool TForm4::jobRunning() const {
    return JobInProgress::running(*this);
}

void TForm4::reject() {
    if (JobInProgress::deferClose(*this))
        return;
    ModalWindow::reject();
}

void TForm4::Button1Click() {
    runGuarded(this, [this] {
        if (OpenDialog1.Execute())
            ui->Edit1->setText(decodedName(OpenDialog1.FileName()));
    });
}

void TForm4::Button2Click() {
    runGuarded(this, [this] {
        // A No to replacing an existing target is a cancelled dialog.
        if (SaveDialog1.Execute() && velorn::MayReplace(SaveDialog1.FileName(), messages_)) {
            confirmedTarget_ = decodedName(SaveDialog1.FileName());
            ui->Edit2->setText(confirmedTarget_);
        }
    });
}

void TForm4::Button5Click() {
    runGuarded(this, [this] {
        SwapBuffer = ui->Edit1->text();
        ui->Edit1->setText(ui->Edit2->text());
        ui->Edit2->setText(SwapBuffer);
    });
}

void TForm4::Button3Click() {
    startJob(true);
}

void TForm4::Button4Click() {
    startJob(false);
}

void TForm4::FormActivate() {
    runGuarded(this, [] { FileErrorFlag = false; });
}

std::string TForm4::sourceName() const {
    return encodedName(ui->Edit1->text());
}

std::string TForm4::targetName() const {
    return encodedName(ui->Edit2->text());
}

void TForm4::startJob(bool Encrypt) {
    QPointer<TForm4> self(this);
    runGuarded(this, [this, Encrypt] {
        if (velorn::FileNamesGiven(sourceName(), targetName(), messages_))
            CipherFile(Encrypt);
    });
    // A close asked for while the job ran, its question included, is carried out now,
    // after the error report if there was one.
    if (self && JobInProgress::takeDeferredClose(*this))
        reject();
}

void TForm4::CipherFile(bool Encrypt) {
    // The commands wait while the job runs: each line hands the event loop a turn, and a
    // second job or a new name in the middle of this one would only confuse.
    const QPointer<QWidget> focused = focusWidget();
    const JobInProgress job(*this, [this, focused](bool enabled) {
        for (QPushButton* button :
             {ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5})
            button->setEnabled(enabled);
        if (enabled && focused)
            focused->setFocus();
    });

    QtEventLoopTurn eventLoop;
    // A target that came by the swap was never asked about.
    const auto target = ui->Edit2->text() == confirmedTarget_ ? TargetName::ConfirmedInItsDialog
                                                              : TargetName::NotConfirmed;
    velorn::CipherFile(Encrypt, sourceName(), targetName(), FileErrorFlag,
                       velorn::JobServices{*ui->Gauge1, messages_, eventLoop}, target);
}
