/*
 * Points a text view at an editor text, sharing ownership of the model while it is shown, and
 * brackets a file load with read-only mode.
 */
#include "ui/memo_edit.h"

#include "ui/windows1250.h"

namespace velorn {

MemoEdit::MemoEdit(QWidget* parent)
    : TextView(nullptr, parent)
    , ownText_(std::make_unique<MemoText>(&windows1250Byte)) {
    connect(this, &TextView::textChanged, this, &MemoEdit::textReallyChanged);
    showText(*ownText_);
}

MemoEdit::~MemoEdit() {
    // The view lets go of the model while it still holds it.
    setModel(nullptr);
}

void MemoEdit::showText(MemoText& text) {
    text_ = &text;
    shownModel_ = text.sharedModel();
    setModel(shownModel_.get());
    if (&text != ownText_.get())
        ownText_.reset();
}

void MemoDisplay::setLoading(bool loading) {
    if (loading) {
        wasReadOnly_ = memo_.isReadOnly();
        memo_.setReadOnly(true);
    }
    // The callback runs while the memo is read-only, at the start and at the end of a load alike.
    if (loadingChanged_)
        loadingChanged_(loading);
    if (!loading)
        memo_.setReadOnly(wasReadOnly_);
}

} // namespace velorn
