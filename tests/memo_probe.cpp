#include "tests/memo_probe.h"

#include "ui/memo_edit.h"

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

} // namespace

std::unique_ptr<MemoProbe> makeMemoProbe() {
    return std::make_unique<MemoEditProbe>();
}

} // namespace testing_support
