#include "document/text_model.h"

#include "document/memo_lines.h"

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

// The bytes with a gap at the edit point, and the line index over its chunks. The chunks
// are fixed spans of the buffer itself, so bytes that do not move keep their chunk and an
// edit touches only the chunks of the bytes it moves or changes.
class TextModel::Buffer {
public:
    Buffer(std::int64_t capacity, const ByteAdvances* advances, bool loading)
        : advances_(advances ? *advances : ByteAdvances{})
        , unit_(!advances)
        , loading_(loading) {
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

    // Appends at the end during a load, counting the line ends as they come.
    void append(std::string_view bytes) {
        const auto length = static_cast<std::int64_t>(bytes.size());
        if (length == 0)
            return;
        if (gap() < length)
            grow(length);
        std::memcpy(data_.get() + gapStart_, bytes.data(), bytes.size());
        gapStart_ += length;
        countLineEnds(gapStart_ - length, gapStart_, loadLineStart_);
        // The widths in the same pass, while the bytes are at hand: the end of the load
        // then costs in step with the chunks, not with the bytes.
        if (!unit_)
            countWidths(gapStart_ - length, gapStart_);
    }

    // The load is over: the trees are built over the counts.
    void finishLoad() {
        loading_ = false;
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
        moveGap(position);
        std::vector<std::int64_t> dirty;
        addChunks(dirty, gapEnd_, gapEnd_ + removed);
        gapEnd_ += removed;
        if (length > 0)
            std::memcpy(data_.get() + gapStart_, inserted.data(), inserted.size());
        addChunks(dirty, gapStart_, gapStart_ + length);
        gapStart_ += length;
        refresh(dirty);
        // The line that runs on past the edit changed its length where its end lies.
        const std::int64_t next = lineEndsBefore(position + length) + 1;
        if (next <= lineEnds_) {
            const std::int64_t chunk = physical(nthLineEnd(next)) / Chunk;
            refreshLines(chunk, chunk);
        }
    }

    // The width of the bytes [from, to), all of one line, from its start.
    std::int64_t widthBetween(std::int64_t from, std::int64_t to) const {
        if (from >= to)
            return 0;
        const std::int64_t begin = from < gapStart_ ? from : from + gap();
        const std::int64_t end = to <= gapStart_ ? to : to + gap();
        const std::int64_t first = begin / Chunk;
        const std::int64_t last = (end - 1) / Chunk;
        std::int64_t x = 0;
        const auto scan = [&](std::int64_t spanFrom, std::int64_t spanTo) {
            forEachSpan(spanFrom, spanTo, [&](std::int64_t f, std::int64_t t) {
                for (const char* p = data_.get() + f; p != data_.get() + t; ++p)
                    x = step(x, static_cast<unsigned char>(*p));
            });
        };
        if (first == last) {
            scan(begin, end);
            return x;
        }
        scan(begin, (first + 1) * Chunk);
        if (first + 1 < last)
            x = apply(shiftOf(first + 1, last - 1), x);
        scan(last * Chunk, end);
        return x;
    }

    // The widest line that ends with a line end.
    std::int64_t widestEndedLine() const { return widest_.empty() ? -1 : widest_[1]; }

    // The logical position of the n-th line end's LF, n from 1.
    std::int64_t nthLineEnd(std::int64_t n) const {
        std::int64_t chunk = 0;
        std::int64_t rank = n;
        for (std::int64_t step = topBit_; step > 0; step >>= 1) {
            const std::int64_t next = chunk + step;
            if (next <= chunks_ && fenwick_[static_cast<std::size_t>(next)] < rank) {
                chunk = next;
                rank -= fenwick_[static_cast<std::size_t>(next)];
            }
        }
        std::int64_t found = -1;
        forEachSpan(chunk * Chunk, std::min((chunk + 1) * Chunk, capacity_),
                    [&](std::int64_t from, std::int64_t to) {
                        for (const char* p = data_.get() + from; found < 0;) {
                            const auto* lf = static_cast<const char*>(std::memchr(
                                p, '\n', static_cast<std::size_t>(data_.get() + to - p)));
                            if (!lf)
                                break;
                            if (--rank == 0)
                                found = logical(lf - data_.get());
                            p = lf + 1;
                        }
                    });
        return found;
    }

    // How many line ends lie before `position`.
    std::int64_t lineEndsBefore(std::int64_t position) const {
        const std::int64_t boundary = position <= gapStart_ ? position : position + gap();
        const std::int64_t chunk = boundary / Chunk;
        std::int64_t count = prefix(chunk);
        forEachSpan(chunk * Chunk, boundary, [&](std::int64_t from, std::int64_t to) {
            count += std::count(data_.get() + from, data_.get() + to, '\n');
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
    std::int64_t logical(std::int64_t at) const { return at < gapStart_ ? at : at - gap(); }

    void allocate(std::int64_t capacity) {
        data_.reset(static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity))));
        if (!data_)
            throw std::bad_alloc();
        capacity_ = capacity;
        gapStart_ = 0;
        gapEnd_ = capacity;
        chunks_ = chunksFor(capacity);
        counts_.assign(static_cast<std::size_t>(chunks_), 0);
        chunkLongest_.assign(static_cast<std::size_t>(chunks_), -1);
        lineEnds_ = 0;
        loadLineStart_ = 0;
        buildTrees();
    }

    // Calls `visit(from, to)` for the parts of the buffer's [from, to) outside the gap.
    template <typename Visit>
    void forEachSpan(std::int64_t from, std::int64_t to, Visit&& visit) const {
        if (from < std::min(to, gapStart_))
            visit(from, std::min(to, gapStart_));
        if (std::max(from, gapEnd_) < to)
            visit(std::max(from, gapEnd_), to);
    }

    // Counts the line ends of the buffer's [from, to), all of it text, into their chunks,
    // with the lengths of the lines they end. `lineStart` is where the line running into
    // it began, and is moved on.
    void countLineEnds(std::int64_t from, std::int64_t to, std::int64_t& lineStart) {
        const char* const base = data_.get();
        for (const char* p = base + from;;) {
            const auto* lf = static_cast<const char*>(
                std::memchr(p, '\n', static_cast<std::size_t>(base + to - p)));
            if (!lf)
                break;
            const std::int64_t at = lf - base;
            const auto chunk = static_cast<std::size_t>(at / Chunk);
            ++counts_[chunk];
            ++lineEnds_;
            const std::int64_t lineEnd = logical(at);
            chunkLongest_[chunk] = std::max(chunkLongest_[chunk], lineEnd - 1 - lineStart);
            lineStart = lineEnd + 1;
            p = lf + 1;
        }
    }

    // A bigger buffer, with room for `extra` more bytes and then some. Text after the gap
    // moves, and the index is counted again; with the gap at the end (a load, typing at
    // the end) nothing moves and the counts stay.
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
        chunks_ = chunksFor(capacity);
        if (after == 0) {
            counts_.resize(static_cast<std::size_t>(chunks_), 0);
            chunkLongest_.resize(static_cast<std::size_t>(chunks_), -1);
            buildTrees();
            if (!loading_)
                buildWidths();
            return;
        }
        counts_.assign(static_cast<std::size_t>(chunks_), 0);
        chunkLongest_.assign(static_cast<std::size_t>(chunks_), -1);
        lineEnds_ = 0;
        std::int64_t lineStart = 0;
        forEachSpan(0, capacity_, [&](std::int64_t from, std::int64_t to) {
            countLineEnds(from, to, lineStart);
        });
        loadLineStart_ = lineStart;
        buildTrees();
        if (!loading_)
            buildWidths();
    }

    void buildTrees() {
        const auto n = static_cast<std::size_t>(chunks_);
        fenwick_.assign(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            fenwick_[i] += counts_[i - 1];
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n)
                fenwick_[parent] += fenwick_[i];
        }
        topBit_ = 1;
        while (topBit_ * 2 <= chunks_)
            topBit_ *= 2;
        maxLeaves_ = 1;
        while (maxLeaves_ < n)
            maxLeaves_ *= 2;
        buildMaxTree(longest_, chunkLongest_);
    }

    // A max-tree over the chunks' leaves (root 1), its leaves a power of two in number so
    // that all lie at one depth and a refresh can mend it level by level.
    void buildMaxTree(std::vector<std::int64_t>& tree,
                      const std::vector<std::int64_t>& leaves) const {
        tree.assign(2 * maxLeaves_, -1);
        std::copy(leaves.begin(), leaves.end(),
                  tree.begin() + static_cast<std::ptrdiff_t>(maxLeaves_));
        for (std::size_t node = maxLeaves_ - 1; node >= 1; --node)
            tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
    }

    // The line ends in chunks [0, chunk).
    std::int64_t prefix(std::int64_t chunk) const {
        std::int64_t sum = 0;
        for (auto i = static_cast<std::size_t>(chunk); i > 0; i -= i & (~i + 1))
            sum += fenwick_[i];
        return sum;
    }

    // Moves the gap to `position`; the bytes it passes change chunks.
    void moveGap(std::int64_t position) {
        std::vector<std::int64_t> dirty;
        if (position < gapStart_) {
            const std::int64_t moved = gapStart_ - position;
            std::memmove(data_.get() + gapEnd_ - moved, data_.get() + position,
                         static_cast<std::size_t>(moved));
            addChunks(dirty, position, gapStart_);
            addChunks(dirty, gapEnd_ - moved, gapEnd_);
            gapStart_ -= moved;
            gapEnd_ -= moved;
        } else if (position > gapStart_) {
            const std::int64_t moved = position - gapStart_;
            std::memmove(data_.get() + gapStart_, data_.get() + gapEnd_,
                         static_cast<std::size_t>(moved));
            addChunks(dirty, gapStart_, gapStart_ + moved);
            addChunks(dirty, gapEnd_, gapEnd_ + moved);
            gapStart_ += moved;
            gapEnd_ += moved;
        }
        refresh(dirty);
    }

    static void addChunks(std::vector<std::int64_t>& dirty, std::int64_t from, std::int64_t to) {
        if (from >= to)
            return;
        for (std::int64_t chunk = from / Chunk; chunk <= (to - 1) / Chunk; ++chunk)
            if (dirty.empty() || dirty.back() != chunk)
                dirty.push_back(chunk);
    }

    // Counts the chunks' line ends again, then their longest lines, which need the counts
    // of all chunks to be right.
    void refresh(std::vector<std::int64_t>& dirty) {
        std::sort(dirty.begin(), dirty.end());
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
        for (const std::int64_t chunk : dirty) {
            std::int64_t count = 0;
            forEachSpan(chunk * Chunk, std::min((chunk + 1) * Chunk, capacity_),
                        [&](std::int64_t from, std::int64_t to) {
                            count += std::count(data_.get() + from, data_.get() + to, '\n');
                        });
            const std::int64_t delta = count - counts_[static_cast<std::size_t>(chunk)];
            if (delta == 0)
                continue;
            counts_[static_cast<std::size_t>(chunk)] = static_cast<std::int32_t>(count);
            lineEnds_ += delta;
            for (auto i = static_cast<std::size_t>(chunk + 1);
                 i <= static_cast<std::size_t>(chunks_); i += i & (~i + 1))
                fenwick_[i] += delta;
        }
        if (!unit_)
            for (const std::int64_t chunk : dirty)
                refreshShift(chunk);
        // Runs of neighbouring chunks in one pass, with one look-up for the line running in.
        for (std::size_t first = 0; first < dirty.size();) {
            std::size_t last = first;
            while (last + 1 < dirty.size() && dirty[last + 1] == dirty[last] + 1)
                ++last;
            refreshLines(dirty[first], dirty[last]);
            first = last + 1;
        }
    }

    // The longest lines ending in chunks [first, last], found again.
    // Copies the leaves [first, last] into a max-tree over the chunks (root 1), then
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

    void refreshLongest(std::int64_t first, std::int64_t last) {
        std::fill(chunkLongest_.begin() + first, chunkLongest_.begin() + last + 1, -1);
        std::int64_t lineStart = -1;
        forEachSpan(first * Chunk, std::min((last + 1) * Chunk, capacity_),
                    [&](std::int64_t from, std::int64_t to) {
                        const char* const base = data_.get();
                        for (const char* p = base + from;;) {
                            const auto* lf = static_cast<const char*>(
                                std::memchr(p, '\n', static_cast<std::size_t>(base + to - p)));
                            if (!lf)
                                break;
                            const std::int64_t lineEnd = logical(lf - base);
                            if (lineStart < 0) {
                                const std::int64_t line = lineEndsBefore(lineEnd);
                                lineStart = line == 0 ? 0 : nthLineEnd(line) + 1;
                            }
                            auto& longest =
                                chunkLongest_[static_cast<std::size_t>((lf - base) / Chunk)];
                            longest = std::max(longest, lineEnd - 1 - lineStart);
                            lineStart = lineEnd + 1;
                            p = lf + 1;
                        }
                    });
        refreshMaxTree(longest_, chunkLongest_, first, last);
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

    // What chunks [first, last] do to the pen, in order.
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

    void refreshShift(std::int64_t chunk) {
        Shift shift;
        forEachSpan(chunk * Chunk, std::min((chunk + 1) * Chunk, capacity_),
                    [&](std::int64_t from, std::int64_t to) {
                        for (const char* p = data_.get() + from; p != data_.get() + to; ++p)
                            extend(shift, static_cast<unsigned char>(*p));
                    });
        auto node = shiftLeaves_ + static_cast<std::size_t>(chunk);
        shiftTree_[node] = shift;
        for (node /= 2; node >= 1; node /= 2)
            shiftTree_[node] = join(shiftTree_[2 * node], shiftTree_[2 * node + 1]);
    }

    // The widest lines ending in chunks [first, last], found again.
    void refreshWidest(std::int64_t first, std::int64_t last) {
        std::fill(chunkWidest_.begin() + first, chunkWidest_.begin() + last + 1, -1);
        bool started = false;
        std::int64_t x = 0;
        forEachSpan(first * Chunk, std::min((last + 1) * Chunk, capacity_),
                    [&](std::int64_t from, std::int64_t to) {
                        for (std::int64_t at = from; at < to; ++at) {
                            const auto byte = static_cast<unsigned char>(data_.get()[at]);
                            if (byte != '\n') {
                                x = step(x, byte);
                                continue;
                            }
                            if (!started) {
                                const std::int64_t lineEnd = logical(at);
                                const std::int64_t line = lineEndsBefore(lineEnd);
                                const std::int64_t start = line == 0 ? 0 : nthLineEnd(line) + 1;
                                x = widthBetween(start, lineEnd - 1);
                                started = true;
                            }
                            auto& widest = chunkWidest_[static_cast<std::size_t>(at / Chunk)];
                            widest = std::max(widest, x);
                            x = 0;
                        }
                    });
        refreshMaxTree(widest_, chunkWidest_, first, last);
    }

    // The widths counted over the whole text, once the advances are not all 1.
    void buildWidths() {
        chunkShifts_.clear();
        chunkWidest_.clear();
        pen_ = 0;
        if (unit_) {
            shiftTree_.clear();
            widest_.clear();
            return;
        }
        forEachSpan(0, capacity_,
                    [this](std::int64_t from, std::int64_t to) { countWidths(from, to); });
        buildWidthTrees();
    }

    // Adds the bytes [from, to) of the buffer, which follow those counted before, to what
    // their chunks do to the pen and to the widest line ending in each.
    void countWidths(std::int64_t from, std::int64_t to) {
        const auto needed = static_cast<std::size_t>(chunksFor(to));
        if (chunkShifts_.size() < needed) {
            chunkShifts_.resize(needed, Shift{});
            chunkWidest_.resize(needed, -1);
        }
        const char* const data = data_.get();
        for (std::int64_t at = from; at < to;) {
            const auto chunk = static_cast<std::size_t>(at / Chunk);
            const std::int64_t end = std::min(to, (at / Chunk + 1) * Chunk);
            Shift& shift = chunkShifts_[chunk];
            std::int64_t& widest = chunkWidest_[chunk];
            for (; at < end; ++at) {
                const auto byte = static_cast<unsigned char>(data[at]);
                extend(shift, byte);
                if (byte == '\n') {
                    widest = std::max(widest, pen_);
                    pen_ = 0;
                } else {
                    pen_ = step(pen_, byte);
                }
            }
        }
    }

    // The trees over the counted chunks; the chunks' pen moves live on in the tree only.
    void buildWidthTrees() {
        const auto n = static_cast<std::size_t>(chunks_);
        chunkShifts_.resize(n, Shift{});
        chunkWidest_.resize(n, -1);
        shiftLeaves_ = 1;
        while (shiftLeaves_ < n)
            shiftLeaves_ *= 2;
        shiftTree_.assign(2 * shiftLeaves_, Shift{});
        std::copy(chunkShifts_.begin(), chunkShifts_.end(),
                  shiftTree_.begin() + static_cast<std::ptrdiff_t>(shiftLeaves_));
        chunkShifts_.clear();
        chunkShifts_.shrink_to_fit();
        for (std::size_t node = shiftLeaves_ - 1; node >= 1; --node)
            shiftTree_[node] = join(shiftTree_[2 * node], shiftTree_[2 * node + 1]);
        buildMaxTree(widest_, chunkWidest_);
    }

    Bytes data_;
    std::int64_t capacity_ = 0;
    std::int64_t gapStart_ = 0;
    std::int64_t gapEnd_ = 0;
    std::int64_t chunks_ = 0;
    std::int64_t topBit_ = 1;
    std::int64_t lineEnds_ = 0;
    // Where the line still open at the end of a load began.
    std::int64_t loadLineStart_ = 0;
    // Per chunk: its line ends, and the longest line ending in it (-1: none).
    std::vector<std::int32_t> counts_;
    std::vector<std::int64_t> chunkLongest_;
    // A Fenwick tree over counts_ (from 1), and a max-tree over chunkLongest_ (root 1).
    std::vector<std::int64_t> fenwick_;
    std::vector<std::int64_t> longest_;
    std::size_t maxLeaves_ = 1;
    // The widths, kept only once advances are set: per chunk what it does to the pen (a
    // tree over a power of two of leaves, in order) and its widest line ending in it.
    ByteAdvances advances_;
    bool unit_ = true;
    // A load counts the widths once at its end.
    bool loading_ = false;
    std::size_t shiftLeaves_ = 1;
    std::vector<Shift> shiftTree_;
    std::vector<std::int64_t> chunkWidest_;
    std::vector<std::int64_t> widest_;
    // While the widths are counted: each chunk's pen moves, and the pen in the line.
    std::vector<Shift> chunkShifts_;
    std::int64_t pen_ = 0;
};

TextModel::TextModel()
    : buffer_(std::make_unique<Buffer>(0, nullptr, false)) {}

TextModel::~TextModel() = default;

bool TextModel::load(ByteSource& source, std::int64_t sizeHint) {
    auto loaded =
        std::make_unique<Buffer>(sizeHint + sizeHint / 32 + MinimumGap, advances_.get(), true);
    std::unique_ptr<char[]> read(new char[ReadSize]);
    LineEndNormaliser normaliser;
    std::string piece;
    for (;;) {
        const std::size_t got = source.read(read.get(), ReadSize);
        piece.clear();
        if (got == 0) {
            normaliser.finish(piece);
            loaded->append(piece);
            break;
        }
        normaliser.feed(std::string_view(read.get(), got), piece);
        loaded->append(piece);
    }
    loaded->finishLoad();
    if (*loaded == *buffer_)
        return false;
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
    std::string removed = this->bytes(position, length);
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
    each([&](std::int64_t position, const std::string& removed, const std::string& inserted) {
        buffer_->replace(position, static_cast<std::int64_t>(removed.size()), inserted);
    });
    notify({start, sizeBefore - start - tail, size() - start - tail, false, removedBytes});
}

TextModel::ListenerId TextModel::addChangeListener(ChangeListener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void TextModel::removeChangeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TextModel::notify(const TextChange& change) const {
    for (const auto& entry : listeners_)
        entry.second(change);
}

} // namespace velorn
