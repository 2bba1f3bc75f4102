#include "platform/load_progress.h"

#include "platform/application_title.h"
#include "platform/title_bar.h"

#include <algorithm>

namespace velorn {

namespace {

constexpr int Steps = 1000;
const char16_t* const Label = u"Načítání souboru…";
const char16_t* const CancelLabel = u"Zrušit";

} // namespace

void setUpProgressDialog(QProgressDialog& dialog, const QString& label,
                         std::chrono::milliseconds delay, int steps) {
    keepFromMaximising(dialog);
    dialog.setLabelText(label);
    dialog.setCancelButtonText(QString::fromUtf16(CancelLabel));
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(static_cast<int>(delay.count()));
    dialog.setRange(0, steps);
    dialog.setValue(0);
}

DialogLoadProgress::~DialogLoadProgress() {
    end();
}

void DialogLoadProgress::begin(std::int64_t total) {
    end();
    total_ = total;
    held_ = false;
    dialog_ = new QProgressDialog(&window_);
    // As every other box of the program; else the window manager shows the binary's name.
    dialog_->setWindowTitle(applicationTitle());
    // Its "Zrušit" is there for a binary file opened by mistake.
    setUpProgressDialog(*dialog_, QString::fromUtf16(Label), delay_, Steps);
}

void DialogLoadProgress::advance(std::int64_t done) {
    if (dialog_ && total_ > 0)
        dialog_->setValue(static_cast<int>(std::min(done, total_) * Steps / total_));
}

// A dialog not shown yet would come up over the question at 0 %: its count starts again
// once the question is answered. One already shown stays.
void DialogLoadProgress::pause() {
    held_ = dialog_ && !dialog_->isVisible();
    if (held_)
        dialog_->reset();
}

void DialogLoadProgress::resume() {
    if (held_ && dialog_)
        dialog_->setValue(0);
    held_ = false;
}

bool DialogLoadProgress::cancelled() const {
    return dialog_ && dialog_->wasCanceled();
}

void DialogLoadProgress::callOff() {
    if (dialog_)
        dialog_->cancel();
}

void DialogLoadProgress::end() {
    delete dialog_.data();
}

} // namespace velorn
