/*
 * Keeps block sums and maxima in step with the text, so that a line query descends a tree and then
 * scans one block. A load fills the per-block vectors directly and leaves the trees stale until
 * finishLoad. An edit calls touched before the bytes change and rechunk after; then the block
 * where the line running past the edit ends, found through blockOfLineAfter, needs refreshLongest.
 * Line lengths rely on each LF having a CR before it.
 */
#include "document/line_index.h"

#include <algorithm>

namespace velorn {

namespace {

constexpr std::int64_t Chunk = LineIndex::Chunk;

std::int64_t chunksFor(std::int64_t bytes) {
    return (bytes + Chunk - 1) / Chunk;
}

} // namespace

void MaxTree::build(const std::vector<std::int64_t>& leaves) {
    leaves_ = 1;
    while (leaves_ < leaves.size())
        leaves_ *= 2;
    // Node n has children 2n and 2n + 1, with the root at 1 and slot 0 unused. Three leaves get
    // four places, 4 to 7; the spare one holds -1, which can't win against a real length.
    tree_.assign(2 * leaves_, -1);
    std::copy(leaves.begin(), leaves.end(), tree_.begin() + static_cast<std::ptrdiff_t>(leaves_));
    for (std::size_t node = leaves_ - 1; node >= 1; --node)
        tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
}

void MaxTree::refresh(const std::vector<std::int64_t>& leaves, std::int64_t first,
                      std::int64_t last) {
    std::size_t low = leaves_ + static_cast<std::size_t>(first);
    std::size_t high = leaves_ + static_cast<std::size_t>(last);
    std::copy(leaves.begin() + first, leaves.begin() + last + 1,
              tree_.begin() + static_cast<std::ptrdiff_t>(low));
    // Climbs with both ends at once, mending the parents of the changed range on each level. For
    // leaves 1 to 2 of four, nodes 5 to 6 give parents 2 to 3, then the root.
    while (low > 1) {
        low /= 2;
        high /= 2;
        for (std::size_t node = low; node <= high; ++node)
            tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
    }
}

LineIndex::LineIndex(const GapBuffer& bytes)
    : bytes_(bytes)
    // One empty block: every position lies in a block.
    , lengths_(1, 0)
    , counts_(1, 0)
    , blockLongest_(1, -1) {
    buildTrees();
}

void LineIndex::appendLoaded(std::int64_t from, std::int64_t to) {
    const auto blocks = static_cast<std::size_t>(chunksFor(to));
    if (lengths_.size() < blocks) {
        lengths_.resize(blocks, 0);
        counts_.resize(blocks, 0);
        blockLongest_.resize(blocks, -1);
    }
    // Starts at the block holding `from`, which an earlier append may have left part full. Going
    // from 4000 to 9000 sets blocks 0, 1 and 2 to 4096, 4096 and 808 bytes.
    for (std::int64_t block = from / Chunk; block < chunksFor(to); ++block)
        lengths_[static_cast<std::size_t>(block)] =
            static_cast<std::int32_t>(std::min(Chunk, to - block * Chunk));
    bytes_.forEachLineEnd(from, to, [&](std::int64_t lineEnd) {
        const auto block = static_cast<std::size_t>(lineEnd / Chunk);
        ++counts_[block];
        ++lineEnds_;
        // The line counts for the block its LF is in, even if it began blocks earlier. The 1
        // leaves out the CR: in ab CR LF the LF is at 3, so the length is 3 - 1 - 0 = 2.
        blockLongest_[block] = std::max(blockLongest_[block], lineEnd - 1 - loadLineStart_);
        loadLineStart_ = lineEnd + 1;
        return true;
    });
}

void LineIndex::finishLoad() {
    blocks_ = static_cast<std::int64_t>(lengths_.size());
    buildTrees();
}

LineIndex::Touched LineIndex::touched(std::int64_t position, std::int64_t removed) const {
    const auto [first, start] = blockAt(position);
    const std::int64_t last = removed > 0 ? blockAt(position + removed - 1).first : first;
    return {first, last, start, blockStart(last) + blockLength(last)};
}

LineIndex::Rechunked LineIndex::rechunk(const Touched& touched, std::int64_t length) {
    const std::int64_t first = touched.first;
    const std::int64_t old = touched.last - first + 1;
    // The blocks stay one while they hold no more than two chunks, and are otherwise cut
    // into whole chunks again.
    std::int64_t count = 0;
    // Emptied blocks vanish, unless they were all there were: one empty block must stay for
    // blockAt to return.
    if (length == 0)
        count = old == blocks_ ? 1 : 0;
    else if (old == 1 && length <= 2 * Chunk)
        count = 1;
    else
        count = chunksFor(length);
    std::vector<std::int32_t> lengths(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        lengths[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(count == 1 ? length : std::min(Chunk, length - i * Chunk));
    std::vector<std::int32_t> counts(lengths.size());
    std::int64_t at = touched.start;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        counts[i] = static_cast<std::int32_t>(bytes_.countLineEnds(at, at + lengths[i]));
        at += lengths[i];
    }
    for (std::int64_t block = first; block <= touched.last; ++block)
        lineEnds_ -= counts_[static_cast<std::size_t>(block)];
    for (const std::int32_t c : counts)
        lineEnds_ += c;

    if (count == old) {
        for (std::int64_t i = 0; i < count; ++i) {
            const auto block = static_cast<std::size_t>(first + i);
            const auto index = static_cast<std::size_t>(i);
            // The trees take differences, so these must be worked out before the old values are
            // overwritten below.
            lengthTree_.add(first + i, lengths[index] - lengths_[block]);
            countTree_.add(first + i, counts[index] - counts_[block]);
            lengths_[block] = lengths[index];
            counts_[block] = counts[index];
        }
    } else {
        // The blocks change in number: the trees are built again, in step with the
        // blocks (a few a kilobyte), not with the bytes.
        const auto splice = [&](auto& leaves, const auto& fresh) {
            const auto begin = leaves.begin() + first;
            leaves.erase(begin, begin + old);
            leaves.insert(leaves.begin() + first, fresh.begin(), fresh.end());
        };
        splice(lengths_, lengths);
        splice(counts_, counts);
        // The -1 values hold the places until refreshLongest fills them in; it looks up line
        // starts through the trees, so those have to be rebuilt first.
        splice(blockLongest_, std::vector<std::int64_t>(lengths.size(), -1));
        blocks_ = static_cast<std::int64_t>(lengths_.size());
        buildTrees();
    }
    if (count > 0)
        refreshLongest(first, first + count - 1);
    return {first, old, count, touched.start};
}

std::int64_t LineIndex::blockOfLineAfter(std::int64_t editEnd) const {
    const std::int64_t next = lineEndsBefore(editEnd) + 1;
    return next <= lineEnds_ ? countTree_.search(next).first : -1;
}

void LineIndex::refreshLongest(std::int64_t first, std::int64_t last) {
    std::int64_t lineStart = -1;
    std::int64_t at = blockStart(first);
    for (std::int64_t block = first; block <= last; ++block) {
        auto& longest = blockLongest_[static_cast<std::size_t>(block)];
        longest = -1;
        bytes_.forEachLineEnd(at, at + blockLength(block), [&](std::int64_t lineEnd) {
            if (lineStart < 0)
                lineStart = startOfLine(lineEnd);
            longest = std::max(longest, lineEnd - 1 - lineStart);
            lineStart = lineEnd + 1;
            return true;
        });
        at += blockLength(block);
    }
    longest_.refresh(blockLongest_, first, last);
}

std::int64_t LineIndex::nthLineEnd(std::int64_t n) const {
    const auto [block, before] = countTree_.search(n);
    // The rank within the block. With 3 and 5 line ends in the first two blocks, n = 6 gives block
    // 1 with 3 before it, so its third LF is wanted.
    std::int64_t rank = n - before;
    const std::int64_t start = blockStart(block);
    std::int64_t found = -1;
    bytes_.forEachLineEnd(start, start + blockLength(block), [&](std::int64_t lineEnd) {
        if (--rank > 0)
            return true;
        found = lineEnd;
        return false;
    });
    return found;
}

std::int64_t LineIndex::lineEndsBefore(std::int64_t position) const {
    const auto [block, start] = blockAt(position);
    return countTree_.prefix(block) + bytes_.countLineEnds(start, position);
}

std::int64_t LineIndex::startOfLine(std::int64_t position) const {
    const std::int64_t line = lineEndsBefore(position);
    return line == 0 ? 0 : nthLineEnd(line) + 1;
}

std::pair<std::int64_t, std::int64_t> LineIndex::blockAt(std::int64_t position) const {
    // No byte lies at the end of the text, and a search for size + 1 would run past the last
    // block.
    if (position >= bytes_.size()) {
        const std::int64_t last = blocks_ - 1;
        return {last, bytes_.size() - blockLength(last)};
    }
    // The byte at `position` is number position + 1. With blocks of 4096, position 4095 looks for
    // 4096 and lands in block 0, while 4096 looks for 4097 and lands in block 1.
    return lengthTree_.search(position + 1);
}

void LineIndex::buildTrees() {
    lengthTree_.build(lengths_);
    countTree_.build(counts_);
    longest_.build(blockLongest_);
}

} // namespace velorn
