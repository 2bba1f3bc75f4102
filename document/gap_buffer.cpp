/*
 * Keeps text in one malloc block with a movable hole, so edits near the last one move few bytes.
 * An edit goes through replace(), which enlarges the block if needed, brings the hole to the
 * position and then shrinks or widens it. Readers must step over the hole, so they work on the
 * text before and after it separately.
 */
#include "document/gap_buffer.h"

#include <new>
#include <vector>

namespace velorn {

namespace {

// The share of the text a buffer adds when it grows.
constexpr std::int64_t GrowthShare = 8;

} // namespace

GapBuffer::GapBuffer(std::int64_t capacity) {
    capacity = std::max(capacity, MinimumGap);
    data_.reset(static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity))));
    if (!data_)
        throw std::bad_alloc();
    capacity_ = capacity;
    gapEnd_ = capacity;
}

// With the gap at 10, copying 5 bytes from 7 takes 3 before the gap and 2 after it.
void GapBuffer::copy(std::int64_t position, std::int64_t length, char* out) const {
    const std::int64_t before = std::clamp(gapStart_ - position, std::int64_t{0}, length);
    std::memcpy(out, data_.get() + position, static_cast<std::size_t>(before));
    std::memcpy(out + before, data_.get() + physical(position + before),
                static_cast<std::size_t>(length - before));
}

void GapBuffer::append(std::string_view bytes) {
    replace(size(), 0, bytes);
}

// `inserted` must not point into this buffer: growing and moving the gap shift or free its bytes
// before they are copied.
void GapBuffer::replace(std::int64_t position, std::int64_t removed, std::string_view inserted) {
    const auto length = static_cast<std::int64_t>(inserted.size());
    if (gap() + removed < length)
        grow(length - removed);
    moveGap(position);
    // Removed bytes are just taken into the gap, which now starts right before them.
    gapEnd_ += removed;
    if (length > 0)
        std::memcpy(data_.get() + gapStart_, inserted.data(), inserted.size());
    gapStart_ += length;
}

std::int64_t GapBuffer::countLineEnds(std::int64_t from, std::int64_t to) const {
    std::int64_t count = 0;
    forEachSpan(from, to, [&count](const char* begin, const char* end, std::int64_t) {
        count += std::count(begin, end, '\n');
    });
    return count;
}

bool GapBuffer::operator==(const GapBuffer& other) const {
    if (size() != other.size())
        return false;
    std::vector<std::string_view> mine;
    std::vector<std::string_view> theirs;
    forEachPiece([&](std::string_view piece) { mine.push_back(piece); });
    other.forEachPiece([&](std::string_view piece) { theirs.push_back(piece); });
    std::size_t i = 0;
    std::size_t j = 0;
    // The two gaps may split equal texts differently: "abc|def" against "a|bcdef" compares 1, 2,
    // then 3 bytes.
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

void GapBuffer::grow(std::int64_t extra) {
    const std::int64_t text = size();
    // Once the pending insertion is in, the gap left is exactly the larger of MinimumGap and an
    // eighth of the old text.
    const std::int64_t capacity = text + extra + std::max(MinimumGap, text / GrowthShare);
    char* const grown =
        static_cast<char*>(std::realloc(data_.get(), static_cast<std::size_t>(capacity)));
    // A failed realloc leaves the old block owned and unchanged.
    if (!grown)
        throw std::bad_alloc();
    // realloc has already disposed of the old pointer, so reset() must not free it again.
    static_cast<void>(data_.release());
    data_.reset(grown);
    const std::int64_t after = capacity_ - gapEnd_;
    std::memmove(grown + capacity - after, grown + gapEnd_, static_cast<std::size_t>(after));
    gapEnd_ = capacity - after;
    capacity_ = capacity;
}

void GapBuffer::moveGap(std::int64_t position) {
    char* const base = data_.get();
    if (position < gapStart_) {
        const std::int64_t moved = gapStart_ - position;
        // With the gap at 10 to 15 and position 7, bytes 7 to 9 go to 12 to 14.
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

} // namespace velorn
