#pragma once

#include "document/byte_advances.h"
#include "document/gap_buffer.h"
#include "document/line_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velorn {

// The widths of the lines under one set of advances, over the line index's blocks: per
// block what it does to the pen (a tree of those gives the width of any stretch of a
// line) and the widest line ending in it (a max-tree of those gives the widest line). It
// keeps its own copy of the advances it is given, and follows the index's blocks as the
// model tells it.
class LineWidths {
public:
    // Counts the widths of the whole text; `bytes` and `lines` must outlive it.
    LineWidths(const GapBuffer& bytes, const LineIndex& lines, const ByteAdvances& advances);
    LineWidths(const LineWidths&) = delete;
    LineWidths& operator=(const LineWidths&) = delete;

    const ByteAdvances& advances() const { return advances_; }

    // During a load, after the index has counted them: the text's [from, to) were
    // appended. Then the trees are built at its end.
    void appendLoaded(std::int64_t from, std::int64_t to);
    void finishLoad();
    // After the index rechunked an edit's blocks: what they do to the pen, counted again.
    void follow(const LineIndex::Rechunked& blocks);
    // The widest lines ending in blocks [first, last], found again.
    void refreshWidest(std::int64_t first, std::int64_t last);

    // The width of the bytes [from, to), all of one line, from its start.
    std::int64_t widthBetween(std::int64_t from, std::int64_t to) const;
    // The widest line that ends with a line end (-1: none).
    std::int64_t widestEndedLine() const { return widest_.greatest(); }

    // What a run of bytes does to the pen: without a tab it moves it by `a`; with one it
    // moves it by `a`, on to the next tab stop, and by `b` (the tabs after the first stay
    // in `b`, which starts at a stop). Runs join in order.
    struct Shift {
        bool tab = false;
        std::int64_t a = 0;
        std::int64_t b = 0;
    };

private:
    std::int64_t stop(std::int64_t x) const {
        return (x / advances_.tabStop + 1) * advances_.tabStop;
    }
    bool isTab(unsigned char byte) const { return byte == '\t' && advances_.tabStop > 0; }
    std::int64_t advanceOf(unsigned char byte) const {
        return byte == '\r' || byte == '\n' ? 0 : advances_.advance[byte];
    }
    // The pen after `byte`.
    std::int64_t step(std::int64_t x, unsigned char byte) const {
        return isTab(byte) ? stop(x) : x + advanceOf(byte);
    }
    std::int64_t apply(const Shift& shift, std::int64_t x) const {
        return shift.tab ? stop(x + shift.a) + shift.b : x + shift.a;
    }
    Shift join(const Shift& first, const Shift& then) const;
    void extend(Shift& shift, unsigned char byte) const;
    // What the text's [from, to) does to the pen.
    Shift shiftBetween(std::int64_t from, std::int64_t to) const;
    // What blocks [first, last] do to the pen, in order.
    Shift shiftOf(std::int64_t first, std::int64_t last) const;
    void refreshShift(std::int64_t block, std::int64_t start);
    void countWidths(std::int64_t block, std::int64_t from, std::int64_t to);
    void buildTrees();

    const GapBuffer& bytes_;
    const LineIndex& lines_;
    const ByteAdvances advances_;
    std::vector<Shift> shifts_;
    // A tree over the shifts, a power of two of leaves, in order.
    std::size_t shiftLeaves_ = 1;
    std::vector<Shift> shiftTree_;
    std::vector<std::int64_t> blockWidest_;
    MaxTree widest_;
    // While the widths are counted: the pen in the line.
    std::int64_t pen_ = 0;
};

} // namespace velorn
