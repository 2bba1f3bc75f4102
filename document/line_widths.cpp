/*
 * Measures lines by moving a pen over their bytes, and boils each block down to a shift that can
 * be joined with its neighbours', so that a long line is measured without reading its middle. A
 * load or the constructor runs the pen through the text once and builds the trees last. After an
 * edit, the index must have rechunked first; follow then renews the shifts, and refreshWidest
 * comes after it, since it measures through the shift tree.
 */
#include "document/line_widths.h"

#include <algorithm>

namespace velorn {

LineWidths::LineWidths(const GapBuffer& bytes, const LineIndex& lines, const ByteAdvances& advances)
    : bytes_(bytes)
    , lines_(lines)
    , advances_(advances) {
    const auto blocks = static_cast<std::size_t>(lines_.blocks());
    shifts_.resize(blocks, Shift{});
    blockWidest_.resize(blocks, -1);
    std::int64_t at = 0;
    // The blocks go in text order because pen_ carries a line's width over from one block into the
    // next.
    for (std::int64_t block = 0; block < lines_.blocks(); ++block) {
        countWidths(block, at, at + lines_.blockLength(block));
        at += lines_.blockLength(block);
    }
    buildTrees();
}

void LineWidths::appendLoaded(std::int64_t from, std::int64_t to) {
    constexpr std::int64_t Chunk = LineIndex::Chunk;
    const auto blocks = static_cast<std::size_t>((to + Chunk - 1) / Chunk);
    if (shifts_.size() < blocks) {
        shifts_.resize(blocks, Shift{});
        blockWidest_.resize(blocks, -1);
    }
    // The widths in the same pass as the line ends, while the bytes are at hand: the end
    // of the load then costs in step with the blocks, not with the bytes.
    for (std::int64_t at = from; at < to;) {
        // Cuts the range at chunk borders, so each piece belongs to one block: 4000 to 9000 is
        // counted as 4000 to 4096, then to 8192, then to 9000.
        const std::int64_t end = std::min(to, (at / Chunk + 1) * Chunk);
        countWidths(at / Chunk, at, end);
        at = end;
    }
}

void LineWidths::finishLoad() {
    buildTrees();
}

void LineWidths::follow(const LineIndex::Rechunked& blocks) {
    std::int64_t at = blocks.start;
    // With the same number of blocks, each one mends its own path to the root; otherwise later
    // leaves may move and the trees are rebuilt whole.
    if (blocks.count == blocks.old) {
        for (std::int64_t block = blocks.first; block < blocks.first + blocks.count; ++block) {
            refreshShift(block, at);
            at += lines_.blockLength(block);
        }
        return;
    }
    std::vector<Shift> shifts(static_cast<std::size_t>(blocks.count));
    for (std::int64_t i = 0; i < blocks.count; ++i) {
        const std::int64_t length = lines_.blockLength(blocks.first + i);
        shifts[static_cast<std::size_t>(i)] = shiftBetween(at, at + length);
        at += length;
    }
    const auto splice = [&](auto& leaves, const auto& fresh) {
        const auto begin = leaves.begin() + blocks.first;
        leaves.erase(begin, begin + blocks.old);
        leaves.insert(leaves.begin() + blocks.first, fresh.begin(), fresh.end());
    };
    splice(shifts_, shifts);
    // These stay at -1 until refreshWidest is called for the new blocks.
    splice(blockWidest_, std::vector<std::int64_t>(shifts.size(), -1));
    buildTrees();
}

void LineWidths::refreshWidest(std::int64_t first, std::int64_t last) {
    bool started = false;
    std::int64_t x = 0;
    std::int64_t at = lines_.blockStart(first);
    for (std::int64_t block = first; block <= last; ++block) {
        auto& widest = blockWidest_[static_cast<std::size_t>(block)];
        widest = -1;
        bytes_.forEachSpan(at, at + lines_.blockLength(block),
                           [&](const char* p, const char* end, std::int64_t logicalStart) {
                               for (const char* byte = p; byte != end; ++byte) {
                                   const auto value = static_cast<unsigned char>(*byte);
                                   if (value != '\n') {
                                       x = step(x, value);
                                       continue;
                                   }
                                   // The first line may have begun before block `first`, so x,
                                   // started at 0 there, can lack its beginning and is replaced by
                                   // a full measurement up to the CR. Later lines start inside the
                                   // range, and x holds their whole width.
                                   if (!started) {
                                       const std::int64_t lineEnd = logicalStart + (byte - p);
                                       x = widthBetween(lines_.startOfLine(lineEnd), lineEnd - 1);
                                       started = true;
                                   }
                                   widest = std::max(widest, x);
                                   x = 0;
                               }
                           });
        at += lines_.blockLength(block);
    }
    widest_.refresh(blockWidest_, first, last);
}

std::int64_t LineWidths::widthBetween(std::int64_t from, std::int64_t to) const {
    if (from >= to)
        return 0;
    const auto [first, firstStart] = lines_.blockAt(from);
    const auto [last, lastStart] = lines_.blockAt(to - 1);
    std::int64_t x = 0;
    const auto scan = [&](std::int64_t spanFrom, std::int64_t spanTo) {
        bytes_.forEachSpan(spanFrom, spanTo, [&](const char* p, const char* end, std::int64_t) {
            for (; p != end; ++p)
                x = step(x, static_cast<unsigned char>(*p));
        });
    };
    if (first == last) {
        scan(from, to);
        return x;
    }
    // The two end blocks are read byte by byte, the whole blocks between them applied as one
    // shift. Tab stops depend on the pen, so the three parts must go in this order.
    scan(from, firstStart + lines_.blockLength(first));
    if (first + 1 < last)
        x = apply(shiftOf(first + 1, last - 1), x);
    scan(lastStart, to);
    return x;
}

// `first`, then `then`. A stop plus what follows it: the stop is a multiple of the
// distance, so the next stop lies as far beyond it as from 0.
LineWidths::Shift LineWidths::join(const Shift& first, const Shift& then) const {
    if (!then.tab)
        return first.tab ? Shift{true, first.a, first.b + then.a}
                         : Shift{false, first.a + then.a, 0};
    if (!first.tab)
        return {true, first.a + then.a, then.b};
    // With stops every 40, joining a = 10, b = 5 with a = 20, b = 7 gives a = 10 and b = stop(25)
    // + 7 = 47. From 0 the pen goes to 40, 45, 65, 80 and 87, and the joined shift gives 40 + 47
    // as well.
    return {true, first.a, stop(first.b + then.a) + then.b};
}

void LineWidths::extend(Shift& shift, unsigned char byte) const {
    if (isTab(byte)) {
        // The first tab lands on a stop that depends on the pen, unknown here, so it is just
        // flagged. Later tabs are measured from that stop and can be worked out at once.
        if (shift.tab)
            shift.b = stop(shift.b);
        else
            shift = {true, shift.a, 0};
    } else if (shift.tab) {
        shift.b += advanceOf(byte);
    } else {
        shift.a += advanceOf(byte);
    }
}

LineWidths::Shift LineWidths::shiftBetween(std::int64_t from, std::int64_t to) const {
    Shift shift;
    bytes_.forEachSpan(from, to, [&](const char* p, const char* end, std::int64_t) {
        for (; p != end; ++p)
            extend(shift, static_cast<unsigned char>(*p));
    });
    return shift;
}

LineWidths::Shift LineWidths::shiftOf(std::int64_t first, std::int64_t last) const {
    // Joining depends on order, so nodes from the low side go after `left` and those from the high
    // side before `right`. For blocks 1 to 3 of four, `left` takes leaf 5 and then node 3, which
    // covers blocks 2 and 3.
    Shift left;
    Shift right;
    auto low = shiftLeaves_ + static_cast<std::size_t>(first);
    auto high = shiftLeaves_ + static_cast<std::size_t>(last) + 1;
    for (; low < high; low /= 2, high /= 2) {
        if (low & 1)
            left = join(left, shiftTree_[low++]);
        if (high & 1)
            right = join(shiftTree_[--high], right);
    }
    return join(left, right);
}

void LineWidths::refreshShift(std::int64_t block, std::int64_t start) {
    const Shift shift = shiftBetween(start, start + lines_.blockLength(block));
    shifts_[static_cast<std::size_t>(block)] = shift;
    auto node = shiftLeaves_ + static_cast<std::size_t>(block);
    shiftTree_[node] = shift;
    for (node /= 2; node >= 1; node /= 2)
        shiftTree_[node] = join(shiftTree_[2 * node], shiftTree_[2 * node + 1]);
}

// Adds the text's [from, to), which follows all counted before, to what its block does to
// the pen and to the widest line ending in it.
void LineWidths::countWidths(std::int64_t block, std::int64_t from, std::int64_t to) {
    Shift& shift = shifts_[static_cast<std::size_t>(block)];
    std::int64_t& widest = blockWidest_[static_cast<std::size_t>(block)];
    bytes_.forEachSpan(from, to, [&](const char* p, const char* end, std::int64_t) {
        for (; p != end; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            extend(shift, byte);
            if (byte == '\n') {
                widest = std::max(widest, pen_);
                pen_ = 0;
            } else {
                pen_ = step(pen_, byte);
            }
        }
    });
}

void LineWidths::buildTrees() {
    shiftLeaves_ = 1;
    while (shiftLeaves_ < shifts_.size())
        shiftLeaves_ *= 2;
    // An empty Shift leaves the pen where it is, so the padding leaves change nothing in the
    // joins.
    shiftTree_.assign(2 * shiftLeaves_, Shift{});
    std::copy(shifts_.begin(), shifts_.end(),
              shiftTree_.begin() + static_cast<std::ptrdiff_t>(shiftLeaves_));
    for (std::size_t node = shiftLeaves_ - 1; node >= 1; --node)
        shiftTree_[node] = join(shiftTree_[2 * node], shiftTree_[2 * node + 1]);
    widest_.build(blockWidest_);
}

} // namespace velorn
