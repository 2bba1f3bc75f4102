#include "document/text_model.h"

#include "document/line_ends.h"
#include "document/memory_budget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace velorn {

namespace {

constexpr std::int64_t Chunk = TextModel::ChunkSize;
// The least room a buffer leaves for edits, and the share of the text it adds on growth.
constexpr std::int64_t MinimumGap = std::int64_t{1} << 16;
constexpr std::int64_t GrowthShare = 8;
// Bytes read from a source at a time.
constexpr std::size_t ReadSize = std::size_t{1} << 18;
// Bytes handed to a sink at a time.
constexpr std::int64_t WriteSize = std::int64_t{1} << 20;

// The buffer is malloc'ed so that realloc can grow it where it lies: a large block is
// remapped, not copied, so a load that outgrows its first guess never holds two copies.
struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char, Free>;

// What a run of bytes does to the pen: without a tab it moves it by `a`; with one it
// moves it by `a`, on to the next tab stop, and by `b` (the tabs after the first stay in
// `b`, which starts at a stop). Runs join in order, so a tree of them gives the width of
// any stretch of a line.
struct Shift {
    bool tab = false;
    std::int64_t a = 0;
    std::int64_t b = 0;
};

std::int64_t chunksFor(std::int64_t capacity) {
    return (capacity + Chunk - 1) / Chunk;
}

} // namespace

// The bytes with a gap at the edit point, and the line index over blocks of the text.
// The blocks are spans of the text, not of the buffer: the gap moves through them without
// changing one, so a jump between far places costs the bytes it copies and nothing else.
// A block covers up to 2 * Chunk bytes; an edit counts again only the blocks it touches,
// and splits them back into whole chunks when one grows past that.
class TextModel::Buffer {
public:
    Buffer(std::int64_t capacity, const ByteAdvances* advances)
        : advances_(advances ? *advances : ByteAdvances{})
        , unit_(!advances) {
        allocate(std::max(capacity, MinimumGap));
    }

    void setAdvances(const ByteAdvances* advances) {
        advances_ = advances ? *advances : ByteAdvances{};
        unit_ = !advances;
        buildWidths();
    }
    bool unitAdvances() const { return unit_; }

    std::int64_t size() const { return capacity_ - gap(); }
    std::int64_t lineEnds() const { return lineEnds_; }

    // The text as at most two spans, in order.
    template <typename Visit> void forEachPiece(Visit&& visit) const {
        if (gapStart_ > 0)
            visit(std::string_view(data_.get(), static_cast<std::size_t>(gapStart_)));
        if (gapEnd_ < capacity_)
            visit(std::string_view(data_.get() + gapEnd_,
                                   static_cast<std::size_t>(capacity_ - gapEnd_)));
    }

    char at(std::int64_t position) const { return data_.get()[physical(position)]; }

    void copy(std::int64_t position, std::int64_t length, char* out) const {
        const std::int64_t before = std::clamp(gapStart_ - position, std::int64_t{0}, length);
        std::memcpy(out, data_.get() + position, static_cast<std::size_t>(before));
        std::memcpy(out + before, data_.get() + physical(position + before),
                    static_cast<std::size_t>(length - before));
    }

    // Appends at the end during a load, counting the line ends as they come. The load's
    // blocks are whole chunks of the text, the last one filling.
    void append(std::string_view bytes) {
        const auto length = static_cast<std::int64_t>(bytes.size());
        if (length == 0)
            return;
        if (gap() < length)
            grow(length);
        std::memcpy(data_.get() + gapStart_, bytes.data(), bytes.size());
        const std::int64_t from = gapStart_;
        gapStart_ += length;
        const auto blocks = static_cast<std::size_t>(chunksFor(gapStart_));
        if (lengths_.size() < blocks) {
            lengths_.resize(blocks, 0);
            counts_.resize(blocks, 0);
            blockLongest_.resize(blocks, -1);
            if (!unit_) {
                shifts_.resize(blocks, Shift{});
                blockWidest_.resize(blocks, -1);
            }
        }
        for (std::int64_t block = from / Chunk; block < chunksFor(gapStart_); ++block)
            lengths_[static_cast<std::size_t>(block)] =
                static_cast<std::int32_t>(std::min(Chunk, gapStart_ - block * Chunk));
        countLineEnds(from, gapStart_);
        // The widths in the same pass, while the bytes are at hand: the end of the load
        // then costs in step with the blocks, not with the bytes.
        if (!unit_)
            for (std::int64_t at = from; at < gapStart_;) {
                const std::int64_t end = std::min(gapStart_, (at / Chunk + 1) * Chunk);
                countWidths(at / Chunk, at, end);
                at = end;
            }
    }

    // The load is over: the trees are built over the counts.
    void finishLoad() {
        blocks_ = static_cast<std::int64_t>(lengths_.size());
        buildTrees();
        if (unit_)
            buildWidths();
        else
            buildWidthTrees();
    }

    // Replaces `removed` bytes at `position` with `inserted`.
    void replace(std::int64_t position, std::int64_t removed, std::string_view inserted) {
        const auto length = static_cast<std::int64_t>(inserted.size());
        if (gap() + removed < length)
            grow(length - removed);
        const auto [first, spanStart] = blockAt(position);
        const std::int64_t last = removed > 0 ? blockAt(position + removed - 1).first : first;
        const std::int64_t spanEnd = blockStart(last) + blockLength(last);
        moveGap(position);
        gapEnd_ += removed;
        if (length > 0)
            std::memcpy(data_.get() + gapStart_, inserted.data(), inserted.size());
        gapStart_ += length;
        rechunk(first, last, spanStart, spanEnd - spanStart - removed + length);
        // The line that runs on past the edit changed its length where its end lies.
        const std::int64_t next = lineEndsBefore(position + length) + 1;
        if (next <= lineEnds_) {
            const std::int64_t block = search(fenwick_, next).first;
            refreshLines(block, block);
        }
    }

    // The width of the bytes [from, to), all of one line, from its start.
    std::int64_t widthBetween(std::int64_t from, std::int64_t to) const {
        if (from >= to)
            return 0;
        const auto [first, firstStart] = blockAt(from);
        const auto [last, lastStart] = blockAt(to - 1);
        std::int64_t x = 0;
        const auto scan = [&](std::int64_t spanFrom, std::int64_t spanTo) {
            forEachLogical(spanFrom, spanTo, [&](const char* p, const char* end, std::int64_t) {
                for (; p != end; ++p)
                    x = step(x, static_cast<unsigned char>(*p));
            });
        };
        if (first == last) {
            scan(from, to);
            return x;
        }
        scan(from, firstStart + blockLength(first));
        if (first + 1 < last)
            x = apply(shiftOf(first + 1, last - 1), x);
        scan(lastStart, to);
        return x;
    }

    // The widest line that ends with a line end.
    std::int64_t widestEndedLine() const { return widest_.empty() ? -1 : widest_[1]; }

    // The position of the n-th line end's LF, n from 1.
    std::int64_t nthLineEnd(std::int64_t n) const {
        const auto [block, before] = search(fenwick_, n);
        std::int64_t rank = n - before;
        const std::int64_t start = blockStart(block);
        std::int64_t found = -1;
        forEachLogical(start, start + blockLength(block),
                       [&](const char* p, const char* end, std::int64_t logicalStart) {
                           for (const char* from = p; found < 0;) {
                               const auto* lf = static_cast<const char*>(
                                   std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
                               if (!lf)
                                   break;
                               if (--rank == 0)
                                   found = logicalStart + (lf - p);
                               from = lf + 1;
                           }
                       });
        return found;
    }

    // How many line ends lie before `position`.
    std::int64_t lineEndsBefore(std::int64_t position) const {
        const auto [block, start] = blockAt(position);
        std::int64_t count = prefix(fenwick_, block);
        forEachLogical(start, position, [&](const char* p, const char* end, std::int64_t) {
            count += std::count(p, end, '\n');
        });
        return count;
    }

    // The longest line that ends with a line end.
    std::int64_t longestEndedLine() const { return longest_.empty() ? -1 : longest_[1]; }

    bool operator==(const Buffer& other) const {
        if (size() != other.size())
            return false;
        std::vector<std::string_view> mine;
        std::vector<std::string_view> theirs;
        forEachPiece([&](std::string_view piece) { mine.push_back(piece); });
        other.forEachPiece([&](std::string_view piece) { theirs.push_back(piece); });
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < mine.size() && j < theirs.size()) {
            const std::size_t common = std::min(mine[i].size(), theirs[j].size());
            if (mine[i].substr(0, common) != theirs[j].substr(0, common))
                return false;
            mine[i].remove_prefix(common);
            theirs[j].remove_prefix(common);
            i += mine[i].empty() ? 1 : 0;
            j += theirs[j].empty() ? 1 : 0;
        }
        return true;
    }

private:
    std::int64_t gap() const { return gapEnd_ - gapStart_; }
    std::int64_t physical(std::int64_t position) const {
        return position < gapStart_ ? position : position + gap();
    }
    std::int64_t blockLength(std::int64_t block) const {
        return lengths_[static_cast<std::size_t>(block)];
    }

    void allocate(std::int64_t capacity) {
        data_.reset(static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity))));
        if (!data_)
            throw std::bad_alloc();
        capacity_ = capacity;
        gapStart_ = 0;
        gapEnd_ = capacity;
        // One empty block: every position lies in a block.
        lengths_.assign(1, 0);
        counts_.assign(1, 0);
        blockLongest_.assign(1, -1);
        blocks_ = 1;
        lineEnds_ = 0;
        loadLineStart_ = 0;
        buildTrees();
        buildWidths();
    }

    // Calls `visit(begin, end, position)` for the pieces of the text's [from, to) in
    // order, `position` being where each piece starts in the text.
    template <typename Visit>
    void forEachLogical(std::int64_t from, std::int64_t to, Visit&& visit) const {
        const char* const base = data_.get();
        if (from < std::min(to, gapStart_))
            visit(base + from, base + std::min(to, gapStart_), from);
        const std::int64_t after = std::max(from, gapStart_);
        if (after < to)
            visit(base + after + gap(), base + to + gap(), after);
    }

    // The block that holds the byte at `position` (the last block for the end of the
    // text), and where it starts.
    std::pair<std::int64_t, std::int64_t> blockAt(std::int64_t position) const {
        if (position >= size()) {
            const std::int64_t last = blocks_ - 1;
            return {last, size() - blockLength(last)};
        }
        return search(lengthTree_, position + 1);
    }
    std::int64_t blockStart(std::int64_t block) const { return prefix(lengthTree_, block); }

    // In a Fenwick tree: the block where the sum reaches `rank` (at least 1), and the sum
    // of the blocks before it.
    std::pair<std::int64_t, std::int64_t> search(const std::vector<std::int64_t>& tree,
                                                 std::int64_t rank) const {
        std::int64_t block = 0;
        std::int64_t before = 0;
        for (std::int64_t step = topBit_; step > 0; step >>= 1) {
            const std::int64_t next = block + step;
            if (next <= blocks_ && before + tree[static_cast<std::size_t>(next)] < rank) {
                block = next;
                before += tree[static_cast<std::size_t>(next)];
            }
        }
        return {block, before};
    }
    // The sum of blocks [0, block).
    static std::int64_t prefix(const std::vector<std::int64_t>& tree, std::int64_t block) {
        std::int64_t sum = 0;
        for (auto i = static_cast<std::size_t>(block); i > 0; i -= i & (~i + 1))
            sum += tree[i];
        return sum;
    }
    void add(std::vector<std::int64_t>& tree, std::int64_t block, std::int64_t delta) const {
        for (auto i = static_cast<std::size_t>(block + 1); i <= static_cast<std::size_t>(blocks_);
             i += i & (~i + 1))
            tree[i] += delta;
    }
    template <typename Leaf>
    static void buildFenwick(std::vector<std::int64_t>& tree, const std::vector<Leaf>& leaves) {
        const std::size_t n = leaves.size();
        tree.assign(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            tree[i] += leaves[i - 1];
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n)
                tree[parent] += tree[i];
        }
    }

    // Counts the line ends of the text's [from, to), which follow all counted before, into
    // the load's blocks, with the lengths of the lines they end.
    void countLineEnds(std::int64_t from, std::int64_t to) {
        const char* const base = data_.get();
        for (const char* p = base + from;;) {
            const auto* lf = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(base + to - p)));
            if (!lf)
                break;
            const std::int64_t lineEnd = lf - base;
            const auto block = static_cast<std::size_t>(lineEnd / Chunk);
            ++counts_[block];
            ++lineEnds_;
            blockLongest_[block] = std::max(blockLongest_[block], lineEnd - 1 - loadLineStart_);
            loadLineStart_ = lineEnd + 1;
            p = lf + 1;
        }
    }

    // A bigger buffer, with room for `extra` more bytes and then some. The text after the
    // gap moves; the blocks, being spans of the text, stay as they are.
    void grow(std::int64_t extra) {
        const std::int64_t text = size();
        const std::int64_t capacity = text + extra + std::max(MinimumGap, text / GrowthShare);
        char* const grown =
            static_cast<char*>(std::realloc(data_.get(), static_cast<std::size_t>(capacity)));
        if (!grown)
            throw std::bad_alloc();
        static_cast<void>(data_.release());
        data_.reset(grown);
        const std::int64_t after = capacity_ - gapEnd_;
        std::memmove(grown + capacity - after, grown + gapEnd_, static_cast<std::size_t>(after));
        gapEnd_ = capacity - after;
        capacity_ = capacity;
    }

    // Moves the gap to `position`: a copy of the bytes between, and nothing more.
    void moveGap(std::int64_t position) {
        char* const base = data_.get();
        if (position < gapStart_) {
            const std::int64_t moved = gapStart_ - position;
            std::memmove(base + gapEnd_ - moved, base + position, static_cast<std::size_t>(moved));
            gapStart_ -= moved;
            gapEnd_ -= moved;
        } else if (position > gapStart_) {
            const std::int64_t moved = position - gapStart_;
            std::memmove(base + gapStart_, base + gapEnd_, static_cast<std::size_t>(moved));
            gapStart_ += moved;
            gapEnd_ += moved;
        }
    }

    // The blocks [first, last], which start at `start`, now hold `length` bytes: they
    // stay one block while that is no more than two chunks, and are otherwise cut into
    // whole chunks again. Their counts are made afresh.
    void rechunk(std::int64_t first, std::int64_t last, std::int64_t start, std::int64_t length) {
        const std::int64_t old = last - first + 1;
        std::int64_t count = 0;
        if (length == 0)
            count = old == blocks_ ? 1 : 0;
        else if (old == 1 && length <= 2 * Chunk)
            count = 1;
        else
            count = chunksFor(length);
        std::vector<std::int32_t> lengths(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i)
            lengths[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(
                count == 1 ? length : std::min(Chunk, length - i * Chunk));
        std::vector<std::int32_t> counts(lengths.size());
        std::int64_t at = start;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            forEachLogical(at, at + lengths[i], [&](const char* p, const char* end, std::int64_t) {
                counts[i] += static_cast<std::int32_t>(std::count(p, end, '\n'));
            });
            at += lengths[i];
        }
        for (std::int64_t block = first; block <= last; ++block)
            lineEnds_ -= counts_[static_cast<std::size_t>(block)];
        for (const std::int32_t c : counts)
            lineEnds_ += c;

        if (count == old) {
            for (std::int64_t i = 0; i < count; ++i) {
                const auto block = static_cast<std::size_t>(first + i);
                const auto index = static_cast<std::size_t>(i);
                add(lengthTree_, first + i, lengths[index] - lengths_[block]);
                add(fenwick_, first + i, counts[index] - counts_[block]);
                lengths_[block] = lengths[index];
                counts_[block] = counts[index];
            }
            if (!unit_) {
                at = start;
                for (std::int64_t block = first; block <= last; ++block) {
                    refreshShift(block, at);
                    at += blockLength(block);
                }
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
            splice(blockLongest_, std::vector<std::int64_t>(lengths.size(), -1));
            blocks_ = static_cast<std::int64_t>(lengths_.size());
            buildTrees();
            if (!unit_) {
                std::vector<Shift> shifts(lengths.size());
                at = start;
                for (std::size_t i = 0; i < lengths.size(); ++i) {
                    forEachLogical(at, at + lengths[i],
                                   [&](const char* p, const char* end, std::int64_t) {
                                       for (; p != end; ++p)
                                           extend(shifts[i], static_cast<unsigned char>(*p));
                                   });
                    at += lengths[i];
                }
                splice(shifts_, shifts);
                splice(blockWidest_, std::vector<std::int64_t>(lengths.size(), -1));
                buildWidthTrees();
            }
        }
        if (count > 0)
            refreshLines(first, first + count - 1);
    }

    void buildTrees() {
        buildFenwick(lengthTree_, lengths_);
        buildFenwick(fenwick_, counts_);
        topBit_ = 1;
        while (topBit_ * 2 <= blocks_)
            topBit_ *= 2;
        maxLeaves_ = 1;
        while (maxLeaves_ < static_cast<std::size_t>(blocks_))
            maxLeaves_ *= 2;
        buildMaxTree(longest_, blockLongest_);
    }

    // A max-tree over the blocks' leaves (root 1), its leaves a power of two in number so
    // that all lie at one depth and a refresh can mend it level by level.
    void buildMaxTree(std::vector<std::int64_t>& tree,
                      const std::vector<std::int64_t>& leaves) const {
        tree.assign(2 * maxLeaves_, -1);
        std::copy(leaves.begin(), leaves.end(),
                  tree.begin() + static_cast<std::ptrdiff_t>(maxLeaves_));
        for (std::size_t node = maxLeaves_ - 1; node >= 1; --node)
            tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
    }

    // Copies the leaves [first, last] into a max-tree over the blocks (root 1), then
    // mends their ancestors level by level.
    void refreshMaxTree(std::vector<std::int64_t>& tree, const std::vector<std::int64_t>& leaves,
                        std::int64_t first, std::int64_t last) const {
        std::size_t low = maxLeaves_ + static_cast<std::size_t>(first);
        std::size_t high = maxLeaves_ + static_cast<std::size_t>(last);
        std::copy(leaves.begin() + first, leaves.begin() + last + 1,
                  tree.begin() + static_cast<std::ptrdiff_t>(low));
        while (low > 1) {
            low /= 2;
            high /= 2;
            for (std::size_t node = low; node <= high; ++node)
                tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
        }
    }

    // The start of the line that holds `position`.
    std::int64_t startOfLine(std::int64_t position) const {
        const std::int64_t line = lineEndsBefore(position);
        return line == 0 ? 0 : nthLineEnd(line) + 1;
    }

    // The longest lines ending in blocks [first, last], found again.
    void refreshLongest(std::int64_t first, std::int64_t last) {
        std::int64_t lineStart = -1;
        std::int64_t at = blockStart(first);
        for (std::int64_t block = first; block <= last; ++block) {
            auto& longest = blockLongest_[static_cast<std::size_t>(block)];
            longest = -1;
            forEachLogical(at, at + blockLength(block),
                           [&](const char* p, const char* end, std::int64_t logicalStart) {
                               for (const char* from = p;;) {
                                   const auto* lf = static_cast<const char*>(std::memchr(
                                       from, '\n', static_cast<std::size_t>(end - from)));
                                   if (!lf)
                                       break;
                                   const std::int64_t lineEnd = logicalStart + (lf - p);
                                   if (lineStart < 0)
                                       lineStart = startOfLine(lineEnd);
                                   longest = std::max(longest, lineEnd - 1 - lineStart);
                                   lineStart = lineEnd + 1;
                                   from = lf + 1;
                               }
                           });
            at += blockLength(block);
        }
        refreshMaxTree(longest_, blockLongest_, first, last);
    }

    void refreshLines(std::int64_t first, std::int64_t last) {
        refreshLongest(first, last);
        if (!unit_)
            refreshWidest(first, last);
    }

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
    // `first`, then `then`. A stop plus what follows it: the stop is a multiple of the
    // distance, so the next stop lies as far beyond it as from 0.
    Shift join(const Shift& first, const Shift& then) const {
        if (!then.tab)
            return first.tab ? Shift{true, first.a, first.b + then.a}
                             : Shift{false, first.a + then.a, 0};
        if (!first.tab)
            return {true, first.a + then.a, then.b};
        return {true, first.a, stop(first.b + then.a) + then.b};
    }
    void extend(Shift& shift, unsigned char byte) const {
        if (isTab(byte)) {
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

    // What blocks [first, last] do to the pen, in order.
    Shift shiftOf(std::int64_t first, std::int64_t last) const {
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

    // What the block starting at `start` does to the pen, counted again.
    void refreshShift(std::int64_t block, std::int64_t start) {
        Shift shift;
        forEachLogical(start, start + blockLength(block),
                       [&](const char* p, const char* end, std::int64_t) {
                           for (; p != end; ++p)
                               extend(shift, static_cast<unsigned char>(*p));
                       });
        shifts_[static_cast<std::size_t>(block)] = shift;
        auto node = shiftLeaves_ + static_cast<std::size_t>(block);
        shiftTree_[node] = shift;
        for (node /= 2; node >= 1; node /= 2)
            shiftTree_[node] = join(shiftTree_[2 * node], shiftTree_[2 * node + 1]);
    }

    // The widest lines ending in blocks [first, last], found again.
    void refreshWidest(std::int64_t first, std::int64_t last) {
        bool started = false;
        std::int64_t x = 0;
        std::int64_t at = blockStart(first);
        for (std::int64_t block = first; block <= last; ++block) {
            auto& widest = blockWidest_[static_cast<std::size_t>(block)];
            widest = -1;
            forEachLogical(at, at + blockLength(block),
                           [&](const char* p, const char* end, std::int64_t logicalStart) {
                               for (const char* byte = p; byte != end; ++byte) {
                                   const auto value = static_cast<unsigned char>(*byte);
                                   if (value != '\n') {
                                       x = step(x, value);
                                       continue;
                                   }
                                   if (!started) {
                                       const std::int64_t lineEnd = logicalStart + (byte - p);
                                       x = widthBetween(startOfLine(lineEnd), lineEnd - 1);
                                       started = true;
                                   }
                                   widest = std::max(widest, x);
                                   x = 0;
                               }
                           });
            at += blockLength(block);
        }
        refreshMaxTree(widest_, blockWidest_, first, last);
    }

    // The widths counted over the whole text, once the advances are not all 1.
    void buildWidths() {
        shifts_.clear();
        blockWidest_.clear();
        pen_ = 0;
        if (unit_) {
            shifts_.shrink_to_fit();
            blockWidest_.shrink_to_fit();
            shiftTree_.clear();
            widest_.clear();
            return;
        }
        shifts_.resize(lengths_.size(), Shift{});
        blockWidest_.resize(lengths_.size(), -1);
        std::int64_t at = 0;
        for (std::size_t block = 0; block < lengths_.size(); ++block) {
            countWidths(static_cast<std::int64_t>(block), at, at + lengths_[block]);
            at += lengths_[block];
        }
        buildWidthTrees();
    }

    // Adds the text's [from, to), which follows all counted before, to what its block does
    // to the pen and to the widest line ending in it.
    void countWidths(std::int64_t block, std::int64_t from, std::int64_t to) {
        Shift& shift = shifts_[static_cast<std::size_t>(block)];
        std::int64_t& widest = blockWidest_[static_cast<std::size_t>(block)];
        forEachLogical(from, to, [&](const char* p, const char* end, std::int64_t) {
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

    // The trees over the counted blocks.
    void buildWidthTrees() {
        shiftLeaves_ = 1;
        while (shiftLeaves_ < shifts_.size())
            shiftLeaves_ *= 2;
        shiftTree_.assign(2 * shiftLeaves_, Shift{});
        std::copy(shifts_.begin(), shifts_.end(),
                  shiftTree_.begin() + static_cast<std::ptrdiff_t>(shiftLeaves_));
        for (std::size_t node = shiftLeaves_ - 1; node >= 1; --node)
            shiftTree_[node] = join(shiftTree_[2 * node], shiftTree_[2 * node + 1]);
        buildMaxTree(widest_, blockWidest_);
    }

    Bytes data_;
    std::int64_t capacity_ = 0;
    std::int64_t gapStart_ = 0;
    std::int64_t gapEnd_ = 0;
    // The blocks, at least one; the greatest power of two up to their number.
    std::int64_t blocks_ = 1;
    std::int64_t topBit_ = 1;
    std::int64_t lineEnds_ = 0;
    // Where the line still open at the end of a load began.
    std::int64_t loadLineStart_ = 0;
    // Per block: its bytes, its line ends, and the longest line ending in it (-1: none).
    std::vector<std::int32_t> lengths_;
    std::vector<std::int32_t> counts_;
    std::vector<std::int64_t> blockLongest_;
    // Fenwick trees over lengths_ and counts_ (from 1), and a max-tree over blockLongest_
    // (root 1).
    std::vector<std::int64_t> lengthTree_;
    std::vector<std::int64_t> fenwick_;
    std::vector<std::int64_t> longest_;
    std::size_t maxLeaves_ = 1;
    // The widths, kept only once advances are set: per block what it does to the pen (with
    // a tree over a power of two of leaves, in order) and its widest line ending in it.
    ByteAdvances advances_;
    bool unit_ = true;
    std::vector<Shift> shifts_;
    std::size_t shiftLeaves_ = 1;
    std::vector<Shift> shiftTree_;
    std::vector<std::int64_t> blockWidest_;
    std::vector<std::int64_t> widest_;
    // While the widths are counted: the pen in the line.
    std::int64_t pen_ = 0;
};

TextModel::TextModel()
    : buffer_(std::make_unique<Buffer>(0, nullptr)) {}

TextModel::~TextModel() = default;

bool TextModel::load(ByteSource& source, std::int64_t sizeHint) {
    auto loaded = std::make_unique<Buffer>(sizeHint + sizeHint / 32 + MinimumGap, advances_.get());
    std::unique_ptr<char[]> read(new char[ReadSize]);
    LineEndNormaliser normaliser;
    std::string piece;
    for (;;) {
        const std::size_t got = source.read(read.get(), ReadSize);
        piece.clear();
        if (got == 0) {
            normaliser.finish(piece);
            loaded->append(piece);
            if (loaded->size() >= capacity_)
                throw textExceedsCapacity();
            break;
        }
        normaliser.feed(std::string_view(read.get(), got), piece);
        loaded->append(piece);
        if (loaded->size() >= capacity_)
            throw textExceedsCapacity();
    }
    loaded->finishLoad();
    if (*loaded == *buffer_)
        return false;
    notifyBefore();
    const std::int64_t before = size();
    buffer_ = std::move(loaded);
    history_.clear();
    done_ = 0;
    notify({0, before, size(), true, {}});
    return true;
}

bool TextModel::load(std::string_view bytes) {
    class Source : public ByteSource {
    public:
        explicit Source(std::string_view bytes)
            : bytes_(bytes) {}
        std::size_t read(char* into, std::size_t capacity) override {
            const std::size_t size = std::min(capacity, bytes_.size());
            std::memcpy(into, bytes_.data(), size);
            bytes_.remove_prefix(size);
            return size;
        }

    private:
        std::string_view bytes_;
    } source(bytes);
    return load(source, static_cast<std::int64_t>(bytes.size()));
}

void TextModel::save(ByteSink& sink) const {
    buffer_->forEachPiece([&sink](std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t size = std::min(piece.size(), static_cast<std::size_t>(WriteSize));
            sink.write(piece.substr(0, size));
            piece.remove_prefix(size);
        }
    });
}

void TextModel::save(ByteSink& sink, std::int64_t position, std::int64_t length) const {
    std::int64_t at = 0;
    const std::int64_t end = position + length;
    buffer_->forEachPiece([&](std::string_view piece) {
        const auto pieceEnd = at + static_cast<std::int64_t>(piece.size());
        const std::int64_t from = std::max(at, position);
        const std::int64_t to = std::min(pieceEnd, end);
        for (std::int64_t done = from; done < to;) {
            const std::int64_t size = std::min(to - done, WriteSize);
            sink.write(
                piece.substr(static_cast<std::size_t>(done - at), static_cast<std::size_t>(size)));
            done += size;
        }
        at = pieceEnd;
    });
}

std::int64_t TextModel::size() const {
    return buffer_->size();
}

char TextModel::byteAt(std::int64_t position) const {
    if (position < 0 || position >= size())
        throw std::out_of_range("no byte at this position");
    return buffer_->at(position);
}

std::string TextModel::bytes(std::int64_t position, std::int64_t length) const {
    position = std::clamp(position, std::int64_t{0}, size());
    length = std::clamp(length, std::int64_t{0}, size() - position);
    std::string result(static_cast<std::size_t>(length), '\0');
    buffer_->copy(position, length, result.data());
    return result;
}

std::int64_t TextModel::lineCount() const {
    return buffer_->lineEnds() + 1;
}

std::int64_t TextModel::lineStart(std::int64_t line) const {
    if (line < 0 || line >= lineCount())
        throw std::out_of_range("no such line");
    return line == 0 ? 0 : buffer_->nthLineEnd(line) + 1;
}

std::int64_t TextModel::lineLength(std::int64_t line) const {
    const std::int64_t start = lineStart(line);
    const std::int64_t end = line + 1 < lineCount() ? buffer_->nthLineEnd(line + 1) - 1 : size();
    return end - start;
}

std::int64_t TextModel::lineOf(std::int64_t position) const {
    if (position < 0 || position > size())
        throw std::out_of_range("position outside the text");
    return buffer_->lineEndsBefore(position);
}

std::int64_t TextModel::longestLine() const {
    return std::max(buffer_->longestEndedLine(), lineLength(lineCount() - 1));
}

void TextModel::setAdvances(const ByteAdvances& advances) {
    const bool negative =
        advances.tabStop < 0 || std::any_of(advances.advance.begin(), advances.advance.end(),
                                            [](std::int64_t a) { return a < 0; });
    if (negative)
        throw std::invalid_argument("an advance below 0");
    advances_ = std::make_unique<ByteAdvances>(advances);
    buffer_->setAdvances(advances_.get());
}

std::int64_t TextModel::lineWidth(std::int64_t line) const {
    if (buffer_->unitAdvances())
        return lineLength(line);
    const std::int64_t start = lineStart(line);
    return buffer_->widthBetween(start, start + lineLength(line));
}

std::int64_t TextModel::xOf(std::int64_t position) const {
    const std::int64_t start = lineStart(lineOf(position));
    if (buffer_->unitAdvances())
        return position - start;
    return buffer_->widthBetween(start, position);
}

std::int64_t TextModel::widestLine() const {
    if (buffer_->unitAdvances())
        return longestLine();
    return std::max(buffer_->widestEndedLine(), lineWidth(lineCount() - 1));
}

void TextModel::checkRange(std::int64_t position, std::int64_t length) const {
    const std::int64_t end = position + length;
    if (position < 0 || length < 0 || end > size())
        throw std::out_of_range("range outside the text");
    const auto splits = [this](std::int64_t at) {
        return at > 0 && at < size() && buffer_->at(at - 1) == '\r' && buffer_->at(at) == '\n';
    };
    if (splits(position) || splits(end))
        throw std::out_of_range("range splits a line end");
}

std::int64_t TextModel::insert(std::int64_t position, std::string_view bytes, EditKind kind) {
    return replace(position, 0, bytes, kind);
}

void TextModel::remove(std::int64_t position, std::int64_t length, EditKind kind) {
    replace(position, length, {}, kind);
}

std::int64_t TextModel::replace(std::int64_t position, std::int64_t length, std::string_view bytes,
                                EditKind kind) {
    checkRange(position, length);
    const bool plain = bytes.find_first_of("\r\n") == std::string_view::npos;
    std::string inserted = plain ? std::string(bytes) : normaliseLineEnds(bytes);
    if (length == 0 && inserted.empty())
        return 0;
    const auto insertedLength = static_cast<std::int64_t>(inserted.size());
    if (insertedLength - length >= capacity_ - size())
        throw textExceedsCapacity();
    std::string removed = this->bytes(position, length);
    notifyBefore();
    buffer_->replace(position, length, inserted);
    record({position, std::move(removed), std::move(inserted)}, kind);
    // The operation lies last in the last step done, merged or not.
    notify(
        {position, length, insertedLength, false, history_[done_ - 1].operations.back().removed});
    return insertedLength;
}

void TextModel::record(Operation operation, EditKind kind) {
    if (std::exchange(joinNext_, false) && done_ > 0 && done_ == history_.size()) {
        Step& last = history_[done_ - 1];
        last.operations.push_back(std::move(operation));
        last.open = false;
        return;
    }
    if (kind != EditKind::Other && done_ > 0 && done_ == history_.size() &&
        history_[done_ - 1].open) {
        Step& last = history_[done_ - 1];
        const Operation& before = last.operations.back();
        const auto insertedEnd =
            before.position + static_cast<std::int64_t>(before.inserted.size());
        const auto removedEnd =
            operation.position + static_cast<std::int64_t>(operation.removed.size());
        const bool deletion = operation.inserted.empty() && before.inserted.empty();
        const bool continues =
            kind == EditKind::Typing
                ? operation.removed.empty() && !before.inserted.empty() &&
                      operation.position == insertedEnd
                : deletion && last.deleting &&
                      (operation.position == before.position || removedEnd == before.position);
        if (continues) {
            last.operations.push_back(std::move(operation));
            return;
        }
    }
    history_.resize(done_);
    history_.push_back(
        {{std::move(operation)}, kind != EditKind::Other, kind == EditKind::Deleting});
    done_ = history_.size();
}

void TextModel::closeUndoStep() {
    if (done_ > 0)
        history_[done_ - 1].open = false;
}

bool TextModel::canUndo() const {
    return done_ > 0;
}

bool TextModel::canRedo() const {
    return done_ < history_.size();
}

int TextModel::undoSteps() const {
    return static_cast<int>(done_);
}

bool TextModel::undo() {
    if (!canUndo())
        return false;
    applyAndNotify(history_[--done_].operations, false);
    return true;
}

bool TextModel::redo() {
    if (!canRedo())
        return false;
    applyAndNotify(history_[done_++].operations, true);
    return true;
}

void TextModel::applyAndNotify(const std::vector<Operation>& operations, bool forward) {
    // The change is the span between the bytes before all operations and those after all
    // of them that none touched; the sizes alone find it, before anything is applied.
    const std::int64_t sizeBefore = size();
    std::int64_t start = sizeBefore;
    std::int64_t tail = sizeBefore;
    std::int64_t sizeNow = sizeBefore;
    const auto each = [&](const auto& one) {
        if (forward) {
            for (const Operation& operation : operations)
                one(operation.position, operation.removed, operation.inserted);
        } else {
            for (auto it = operations.rbegin(); it != operations.rend(); ++it)
                one(it->position, it->inserted, it->removed);
        }
    };
    each([&](std::int64_t position, const std::string& removed, const std::string& inserted) {
        const auto removedLength = static_cast<std::int64_t>(removed.size());
        start = std::min(start, position);
        tail = std::min(tail, sizeNow - position - removedLength);
        sizeNow += static_cast<std::int64_t>(inserted.size()) - removedLength;
    });
    const std::string removedBytes = bytes(start, sizeBefore - start - tail);
    notifyBefore();
    each([&](std::int64_t position, const std::string& removed, const std::string& inserted) {
        buffer_->replace(position, static_cast<std::int64_t>(removed.size()), inserted);
    });
    notify({start, sizeBefore - start - tail, size() - start - tail, false, removedBytes});
}

TextModel::ListenerId TextModel::addChangeListener(ChangeListener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

TextModel::ListenerId TextModel::addBeforeChangeListener(std::function<void()> listener) {
    beforeListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void TextModel::removeChangeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    std::erase_if(beforeListeners_, [id](const auto& entry) { return entry.first == id; });
}

void TextModel::notifyBefore() const {
    for (const auto& entry : beforeListeners_)
        entry.second();
}

void TextModel::notify(const TextChange& change) const {
    for (const auto& entry : listeners_)
        entry.second(change);
}

} // namespace velorn
