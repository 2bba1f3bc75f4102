#pragma once

#include "document/selection.h"
#include "document/text_model.h"
#include "ui/byte_glyphs.h"

#include <QFont>
#include <QPalette>
#include <QString>

#include <cstdint>

class QPainter;

namespace velorn {

// Draws the lines of a view: the bytes on screen only, in runs between the bytes that
// draw nothing, each run at the pen's place that the advances give; the selection, the
// soft hyphen at a line's end, the room a pre-edit takes, and underline and strike-out
// over whole lines.
class LinePainter {
public:
    // What the lines are drawn with besides the text and the glyphs.
    struct View {
        // The view's font as set: its underline and strike-out are drawn over the lines.
        QFont font;
        QPalette palette;
        // The horizontal scroll, in the glyphs' units.
        std::int64_t scrollX = 0;
        // The viewport's x and y of the text's start.
        int margin = 0;
        Selection selection;
        // The input method's text in progress, shown at the caret.
        QString preedit;
    };

    LinePainter(const TextModel& model, const ByteGlyphs& glyphs, View view);

    // Draws the part of `line` between the viewport's x `left` and `right`, its top at `top`.
    void paint(QPainter& painter, std::int64_t line, int top, int left, int right) const;

private:
    const TextModel& model_;
    const ByteGlyphs& glyphs_;
    View view_;
};

} // namespace velorn
