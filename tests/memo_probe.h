#pragma once

// The few things the behaviour tests read from the memo, kept apart from how the memo
// holds them, so that the same tests hold any memo to the same behaviour.
#include <QFont>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace testing_support {

class MemoProbe {
public:
    virtual ~MemoProbe() = default;
    // The widget that takes the keys.
    virtual QWidget* widget() = 0;
    // Replaces the whole text, as a load does: a fresh history, the caret at the start.
    virtual void setBytes(const std::string& bytes) = 0;
    virtual std::string bytes() const = 0;
    virtual void setTextFont(const QFont& font) = 0;
    // The caret's x at a byte offset, from the start of the offset's line, in pixels.
    virtual double caretX(std::int64_t offset) const = 0;
    // The text area as it paints now, without the caret.
    virtual QImage painted() = 0;
};

// The memo as the main window holds it.
std::unique_ptr<MemoProbe> makeMemoProbe();
// The memo's own view over a text model that the probe holds.
std::unique_ptr<MemoProbe> makeTextViewProbe();

} // namespace testing_support
