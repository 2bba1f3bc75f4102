/*
 * Draws one line of text in two stages: it first collects runs of shown text with their places,
 * then draws them once, or twice in different colours when part of the line is selected. The model
 * tells where a byte stands, and the glyphs tell what it shows and how far it advances. Horizontal
 * places stay 64-bit integers, Sub of them to a pixel, until they are turned into viewport
 * coordinates. Runs that aren't boxed use the font already set on the painter, so the caller sets
 * the text font before painting.
 */
#include "ui/line_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velorn {

namespace {

constexpr std::int64_t Sub = ByteGlyphs::Sub;
constexpr unsigned char SoftHyphen = ByteGlyphs::SoftHyphen;
// The bytes read at a time while a line is drawn.
constexpr std::int64_t PaintPiece = 512;

} // namespace

// The model and the glyphs are held by reference and must outlive the painter; the view is its own
// copy.
LinePainter::LinePainter(const TextModel& model, const ByteGlyphs& glyphs, View view)
    : model_(model)
    , glyphs_(glyphs)
    , view_(std::move(view)) {}

void LinePainter::paint(QPainter& painter, std::int64_t line, int top, int left, int right) const {
    const std::int64_t start = model_.lineStart(line);
    const std::int64_t length = model_.lineLength(line);
    const std::int64_t end = start + length;
    const std::int64_t sx = view_.scrollX;
    const int margin = view_.margin;
    const std::int64_t leftX = sx + std::int64_t{left - margin} * Sub;
    // The right pixel belongs to the area, so its far edge is one more: with margin 4, no scroll
    // and right 19, rightX is 16 * Sub.
    const std::int64_t rightX = sx + std::int64_t{right + 1 - margin} * Sub;
    const auto toViewport = [sx, margin](std::int64_t x) { return margin + double(x - sx) / Sub; };
    const qreal baseline = top + glyphs_.ascent();

    // The first byte that reaches into the area.
    std::int64_t position = start;
    {
        std::int64_t high = end;
        while (position < high) {
            // The middle rounds up, or two neighbouring candidates would loop forever. With five
            // bytes 10 units wide and leftX 25, the tries are 3 (30, too far), 1 and 2, and the
            // search ends at byte 2, which starts at 20.
            const std::int64_t middle = position + (high - position + 1) / 2;
            if (model_.xOf(middle) <= leftX)
                position = middle;
            else
                high = middle - 1;
        }
    }
    std::int64_t x = model_.xOf(position);
    struct Run {
        QPointF at;
        QString text;
        bool boxed = false;
    };
    std::vector<Run> runs;
    Run run;
    const auto flush = [&] {
        if (!run.text.isEmpty())
            runs.push_back(std::move(run));
        run = Run{};
    };
    // The input method's text in progress pushes the rest of the caret's line aside.
    const bool preeditHere =
        !view_.preedit.isEmpty() && model_.lineOf(view_.selection.caret) == line;
    const std::int64_t preeditWidth =
        preeditHere
            ? std::llround(QFontMetricsF(glyphs_.textFont()).horizontalAdvance(view_.preedit) * Sub)
            : 0;
    // The pen itself stays in the model's coordinates; the shift is added only to compare or
    // place. With the caret at byte 12 and a width of 300, byte 11 stays put and byte 12 moves
    // from 510 to 810.
    const auto shifted = [&](std::int64_t at, std::int64_t pen) {
        return preeditHere && at >= view_.selection.caret ? pen + preeditWidth : pen;
    };
    while (position < end && shifted(position, x) < rightX) {
        const std::string piece = model_.bytes(position, std::min(PaintPiece, end - position));
        for (const char ch : piece) {
            // This leaves only the inner loop; the outer condition makes the same test and ends
            // the reading.
            if (shifted(position, x) >= rightX)
                break;
            // A run is drawn in one go, so it must be cut here to leave the gap at the caret.
            if (preeditHere && position == view_.selection.caret)
                flush();
            const auto byte = static_cast<unsigned char>(ch);
            const QString& shown = glyphs_.shown(byte);
            if (shown.isEmpty()) {
                flush();
            } else if (glyphs_.boxed(byte)) {
                flush();
                // A box has a font of its own, so it can't join a run.
                runs.push_back({QPointF(toViewport(shifted(position, x)), baseline), shown, true});
            } else {
                if (run.text.isEmpty())
                    run.at = QPointF(toViewport(shifted(position, x)), baseline);
                run.text += shown;
            }
            // A tab's stop as the model counts it, the one place of that rule.
            x = byte == '\t' ? model_.xOf(position + 1) : x + glyphs_.advance(byte);
            ++position;
        }
    }
    flush();
    // Taken from the model, since the loop may have stopped before the line's end.
    const std::int64_t lineEndX = model_.lineWidth(line) + preeditWidth;
    // A soft hyphen shows as a hyphen at the end of a line only.
    if (length > 0 && lineEndX >= leftX && lineEndX < rightX &&
        static_cast<unsigned char>(model_.byteAt(end - 1)) == SoftHyphen)
        runs.push_back({QPointF(toViewport(lineEndX), baseline), QStringLiteral("-")});

    // The selection: its part of the line, and a space's width for a line end within it.
    const std::int64_t selFrom = view_.selection.from();
    const std::int64_t selTo = view_.selection.to();
    const bool hasLineEnd = line + 1 < model_.lineCount();
    QRectF selected;
    // A selection that starts at the line's end still counts, for the line end itself: with bytes
    // 10 to 15 exclusive, 15 to 17 marks just the space's width, while 5 to 10 marks nothing here.
    if (selFrom < selTo && selFrom <= end && selTo > start && (selTo > end ? hasLineEnd : true)) {
        const std::int64_t x1 = model_.xOf(std::max(selFrom, start));
        const std::int64_t x2 = selTo > end ? lineEndX + glyphs_.advance(' ') : model_.xOf(selTo);
        const double from = std::max<double>(toViewport(x1), left - 1);
        const double to = std::min<double>(toViewport(x2), right + 1);
        if (to > from)
            selected = QRectF(from, top, to - from, glyphs_.lineHeight());
    }

    const QColor text = view_.palette.color(QPalette::Text);
    // Text and bars take the painter's current pen, so the same runs serve both colours.
    const auto drawRuns = [&] {
        for (const Run& each : runs) {
            if (each.boxed) {
                painter.setFont(glyphs_.boxFont());
                painter.drawText(each.at, each.text);
                painter.setFont(glyphs_.textFont());
            } else {
                painter.drawText(each.at, each.text);
            }
        }
        const QFont& shownFont = view_.font;
        if (!shownFont.underline() && !shownFont.strikeOut())
            return;
        const QFontMetricsF metrics(glyphs_.textFont());
        // One bar spans the line's visible part, gaps between runs included.
        const double from = std::max<double>(toViewport(0), left - 1);
        const double to = std::min<double>(toViewport(lineEndX), right + 1);
        if (to <= from)
            return;
        const double thickness = std::max(1.0, metrics.lineWidth());
        if (shownFont.underline())
            painter.fillRect(QRectF(from, baseline + metrics.underlinePos(), to - from, thickness),
                             painter.pen().color());
        if (shownFont.strikeOut())
            painter.fillRect(QRectF(from, baseline - metrics.strikeOutPos(), to - from, thickness),
                             painter.pen().color());
    };
    painter.setPen(text);
    if (selected.isEmpty()) {
        drawRuns();
        return;
    }
    painter.save();
    QRegion outside(QRect(left, top, right - left + 1, glyphs_.lineHeight()));
    // The selection is rounded outwards to whole pixels: from 10.4 to 20.6 it takes out pixels 10
    // to 20, so the ordinary colour stays off partly covered edges.
    outside -= QRegion(selected.toAlignedRect());
    painter.setClipRegion(outside);
    drawRuns();
    painter.setClipRect(selected);
    painter.fillRect(selected, view_.palette.color(QPalette::Highlight));
    painter.setPen(view_.palette.color(QPalette::HighlightedText));
    // A glyph that straddles the selection's edge was clipped in the first pass and gets its other
    // part here.
    drawRuns();
    painter.restore();
}

} // namespace velorn
