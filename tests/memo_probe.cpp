#include "tests/memo_probe.h"

#include "ui/memo_edit.h"
#include "ui/text_view.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace testing_support {

namespace {

class MemoEditProbe : public MemoProbe {
public:
    QWidget* widget() override { return &memo_; }
    void setBytes(const std::string& bytes) override {
        memo_.replaceText(bytes);
        memo_.document()->clearUndoRedoStacks();
        memo_.moveCursor(QTextCursor::Start);
    }
    std::string bytes() const override { return memo_.text(); }
    void setTextFont(const QFont& font) override { memo_.setFont(font); }
    double caretX(std::int64_t offset) const override {
        // The document counts a line break (CR LF in the bytes) as one position.
        const std::string& text = memo_.text();
        std::int64_t position = 0;
        for (std::int64_t at = 0; at < offset; ++at)
            if (text[static_cast<std::size_t>(at)] != '\n')
                ++position;
        const QTextBlock block = memo_.document()->findBlock(static_cast<int>(position));
        const int inBlock = static_cast<int>(position) - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(inBlock);
        return line.isValid() ? line.cursorToX(inBlock) : 0.0;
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
