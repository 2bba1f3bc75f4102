#pragma once

#include "document/memo_text.h"
#include "ui/text_view.h"

#include <functional>
#include <memory>

namespace velorn {

// The memo: the view of the editor's text, with the Windows-1250 rules of the editor. Text
// from anywhere that the table cannot hold turns into '?' as it enters; copies carry the
// raw bytes as well, so every byte survives a copy and a paste. It keeps no wrapping,
// scrolls both ways, and Tab moves the focus. A memo made on its own holds a text of its
// own until it is given the editor's, as Qt's text edits hold a document.
class MemoEdit : public TextView {
    Q_OBJECT

public:
    explicit MemoEdit(QWidget* parent = nullptr);
    ~MemoEdit() override;
    MemoEdit(const MemoEdit&) = delete;
    MemoEdit& operator=(const MemoEdit&) = delete;

    // Shows `text`; the memo's own text goes. The memo holds the text's model for as long
    // as it shows it, whichever of the two goes first.
    void showText(MemoText& text);
    MemoText& memoText() { return *text_; }
    const MemoText& memoText() const { return *text_; }

    // Shorthands for the text shown. text() builds the whole text anew at each call, for
    // the tests and the benchmarks; the program reads the model, which keeps no copy.
    std::string text() const { return text_->model().text(); }
    void replaceText(const std::string& bytes) { text_->replaceText(bytes); }
    const TextModel& textModel() const { return text_->model(); }

signals:
    // Every real change of the text shown: the user's edits, and loads and replacements
    // that differ.
    void textReallyChanged();

private:
    std::unique_ptr<MemoText> ownText_;
    MemoText* text_ = nullptr;
    std::shared_ptr<TextModel> shownModel_;
};

// The memo as the editor's display: hidden while the editor job works, read-only while a
// file loads. `loadingChanged` hears of a load's start and end (the window holds its
// commands meanwhile).
class MemoDisplay : public TextDisplay {
public:
    explicit MemoDisplay(MemoEdit& memo, std::function<void(bool)> loadingChanged = {})
        : memo_(memo)
        , loadingChanged_(std::move(loadingChanged)) {}

    void setTextVisible(bool visible) override { memo_.setVisible(visible); }
    void setLoading(bool loading) override;

private:
    MemoEdit& memo_;
    std::function<void(bool)> loadingChanged_;
    bool wasReadOnly_ = false;
};

} // namespace velorn
