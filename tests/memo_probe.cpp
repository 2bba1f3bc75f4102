#include "tests/memo_probe.h"

#include "ui/memo_edit.h"
#include "ui/text_view.h"

namespace testing_support {

namespace {

class MemoEditProbe : public MemoProbe {
public:
    QWidget* widget() override { return &memo_; }
    void setBytes(const std::string& bytes) override {
        // Other bytes start a fresh history; the same bytes change nothing, so the text
        // is made fresh here first.
        memo_.replaceText(bytes == "\x01" ? "\x02" : "\x01");
        memo_.replaceText(bytes);
        memo_.setCaret(0);
    }
    std::string bytes() const override { return memo_.text(); }
    void setTextFont(const QFont& font) override { memo_.setFont(font); }
    double caretX(std::int64_t offset) const override {
        return static_cast<double>(memo_.textModel().xOf(offset)) / 64.0;
    }
    QImage painted() override {
        memo_.clearFocus();
        return memo_.viewport()->grab().toImage();
    }

private:
    velorn::MemoEdit memo_;
};

class TextViewProbe : public MemoProbe {
public:
    QWidget* widget() override { return &view_; }
    void setBytes(const std::string& bytes) override {
        // A load of other bytes starts a fresh history with the caret at the start; a
        // load of the same bytes changes nothing, so it is made fresh here as well.
        model_.load(std::string_view(bytes == "\x01" ? "\x02" : "\x01"));
        model_.load(bytes);
        view_.setCaret(0);
    }
    std::string bytes() const override { return model_.text(); }
    void setTextFont(const QFont& font) override { view_.setFont(font); }
    double caretX(std::int64_t offset) const override {
        return static_cast<double>(model_.xOf(offset)) / 64.0;
    }
    QImage painted() override {
        view_.clearFocus();
        return view_.viewport()->grab().toImage();
    }

private:
    velorn::TextModel model_;
    velorn::TextView view_{&model_};
};

} // namespace

std::unique_ptr<MemoProbe> makeMemoProbe() {
    return std::make_unique<MemoEditProbe>();
}

std::unique_ptr<MemoProbe> makeTextViewProbe() {
    return std::make_unique<TextViewProbe>();
}

} // namespace testing_support
