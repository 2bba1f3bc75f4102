#pragma once

#include "document/gap_buffer.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velorn {

// Sums over blocks, from block 0, in O(log n).
class FenwickTree {
public:
    template <typename Leaf> void build(const std::vector<Leaf>& leaves) {
        const std::size_t n = leaves.size();
        tree_.assign(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            tree_[i] += leaves[i - 1];
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n)
                tree_[parent] += tree_[i];
        }
        blocks_ = static_cast<std::int64_t>(n);
        topBit_ = 1;
        while (topBit_ * 2 <= blocks_)
            topBit_ *= 2;
    }
    // The sum of blocks [0, block).
    std::int64_t prefix(std::int64_t block) const {
        std::int64_t sum = 0;
        for (auto i = static_cast<std::size_t>(block); i > 0; i -= i & (~i + 1))
            sum += tree_[i];
        return sum;
    }
    void add(std::int64_t block, std::int64_t delta) {
        for (auto i = static_cast<std::size_t>(block + 1); i <= static_cast<std::size_t>(blocks_);
             i += i & (~i + 1))
            tree_[i] += delta;
    }
    // The block where the sum reaches `rank` (at least 1), and the sum of the blocks
    // before it.
    std::pair<std::int64_t, std::int64_t> search(std::int64_t rank) const {
        std::int64_t block = 0;
        std::int64_t before = 0;
        for (std::int64_t step = topBit_; step > 0; step >>= 1) {
            const std::int64_t next = block + step;
            if (next <= blocks_ && before + tree_[static_cast<std::size_t>(next)] < rank) {
                block = next;
                before += tree_[static_cast<std::size_t>(next)];
            }
        }
        return {block, before};
    }

private:
    std::vector<std::int64_t> tree_;
    std::int64_t blocks_ = 0;
    // The greatest power of two up to the number of blocks.
    std::int64_t topBit_ = 1;
};

// The greatest of the blocks' values (-1: none), its leaves a power of two in number so
// that all lie at one depth and a refresh can mend it level by level.
class MaxTree {
public:
    void build(const std::vector<std::int64_t>& leaves);
    // The leaves [first, last] changed.
    void refresh(const std::vector<std::int64_t>& leaves, std::int64_t first, std::int64_t last);
    std::int64_t greatest() const { return tree_[1]; }

private:
    std::vector<std::int64_t> tree_{-1, -1};
    std::size_t leaves_ = 1;
};

// Maps lines to offsets and back over blocks of the text: Fenwick trees of each block's
// length and line-end count, and a max-tree of the longest line ending in each. The
// blocks are spans of the text, not of the buffer, so moving the gap changes none. A
// block covers up to 2 * Chunk bytes; an edit counts again only the blocks it touches,
// and cuts them back into whole chunks when one grows past that.
class LineIndex {
public:
    // The bytes of text that one count of line ends covers.
    static constexpr std::int64_t Chunk = 4096;

    // The blocks an edit touches, and where they start and end in the text before it.
    struct Touched {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::int64_t start = 0;
        std::int64_t end = 0;
    };
    // What an edit did to the blocks: the `old` blocks from `first` are now `count`
    // blocks, which start at `start`.
    struct Rechunked {
        std::int64_t first = 0;
        std::int64_t old = 0;
        std::int64_t count = 0;
        std::int64_t start = 0;
    };

    // An index over `bytes`, which it reads and must outlive it; the text must be empty.
    explicit LineIndex(const GapBuffer& bytes);
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    // During a load: the text's [from, to) were appended. The load's blocks are whole
    // chunks of the text, the last one filling.
    void appendLoaded(std::int64_t from, std::int64_t to);
    // The load is over: the trees are built over the counts.
    void finishLoad();

    // Before an edit of `removed` bytes at `position`: the blocks it touches.
    Touched touched(std::int64_t position, std::int64_t removed) const;
    // After it: the touched blocks now hold `length` bytes. They are counted again, and
    // their longest lines found again; so is the line that runs on past `editEnd`, the end
    // of the bytes inserted, whose end lies in the block returned last (-1: none).
    Rechunked rechunk(const Touched& touched, std::int64_t length);
    std::int64_t blockOfLineAfter(std::int64_t editEnd) const;
    // The longest lines ending in blocks [first, last], found again.
    void refreshLongest(std::int64_t first, std::int64_t last);

    std::int64_t lineEnds() const { return lineEnds_; }
    // The position of the n-th line end's LF, n from 1.
    std::int64_t nthLineEnd(std::int64_t n) const;
    // How many line ends lie before `position`.
    std::int64_t lineEndsBefore(std::int64_t position) const;
    // The start of the line that holds `position`.
    std::int64_t startOfLine(std::int64_t position) const;
    // The longest line that ends with a line end (-1: none).
    std::int64_t longestEndedLine() const { return longest_.greatest(); }

    std::int64_t blocks() const { return blocks_; }
    std::int64_t blockLength(std::int64_t block) const {
        return lengths_[static_cast<std::size_t>(block)];
    }
    std::int64_t blockStart(std::int64_t block) const { return lengthTree_.prefix(block); }
    // The block that holds the byte at `position` (the last block for the end of the
    // text), and where it starts.
    std::pair<std::int64_t, std::int64_t> blockAt(std::int64_t position) const;

private:
    void buildTrees();

    const GapBuffer& bytes_;
    // The blocks, at least one.
    std::int64_t blocks_ = 1;
    std::int64_t lineEnds_ = 0;
    // Where the line still open at the end of a load began.
    std::int64_t loadLineStart_ = 0;
    // Per block: its bytes, its line ends, and the longest line ending in it (-1: none).
    std::vector<std::int32_t> lengths_;
    std::vector<std::int32_t> counts_;
    std::vector<std::int64_t> blockLongest_;
    FenwickTree lengthTree_;
    FenwickTree countTree_;
    MaxTree longest_;
};

} // namespace velorn
