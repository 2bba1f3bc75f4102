#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace velorn {

// The text's bytes with a gap at the edit point. Moving the gap copies the bytes between
// and nothing more; growing reallocates in place where it can, so a large text is
// remapped rather than held twice. Positions are offsets in the text, the gap left out.
class GapBuffer {
public:
    // The least room a buffer leaves for edits.
    static constexpr std::int64_t MinimumGap = std::int64_t{1} << 16;

    // Room for `capacity` bytes (at least MinimumGap) before it must grow.
    explicit GapBuffer(std::int64_t capacity);

    std::int64_t size() const { return capacity_ - gap(); }
    char at(std::int64_t position) const { return data_.get()[physical(position)]; }
    // Copies the bytes [position, position + length), all within the text, to `out`.
    void copy(std::int64_t position, std::int64_t length, char* out) const;

    // Appends at the end of the text (where a load keeps the gap).
    void append(std::string_view bytes);
    // Replaces the `removed` bytes at `position` with `inserted`. Throws std::bad_alloc,
    // the text unchanged, when it cannot grow.
    void replace(std::int64_t position, std::int64_t removed, std::string_view inserted);

    // The text as at most two spans, in order.
    template <typename Visit> void forEachPiece(Visit&& visit) const {
        if (gapStart_ > 0)
            visit(std::string_view(data_.get(), static_cast<std::size_t>(gapStart_)));
        if (gapEnd_ < capacity_)
            visit(std::string_view(data_.get() + gapEnd_,
                                   static_cast<std::size_t>(capacity_ - gapEnd_)));
    }

    // Calls `visit(begin, end, position)` for the spans of the text's [from, to) in
    // order, `position` being where each span starts in the text.
    template <typename Visit>
    void forEachSpan(std::int64_t from, std::int64_t to, Visit&& visit) const {
        const char* const base = data_.get();
        if (from < std::min(to, gapStart_))
            visit(base + from, base + std::min(to, gapStart_), from);
        const std::int64_t after = std::max(from, gapStart_);
        if (after < to)
            visit(base + after + gap(), base + to + gap(), after);
    }

    // The one walk over line ends: calls `visit(position)` with the position of each LF in
    // the text's [from, to), in order, while it returns true.
    template <typename Visit>
    void forEachLineEnd(std::int64_t from, std::int64_t to, Visit&& visit) const {
        bool goOn = true;
        forEachSpan(from, to, [&](const char* begin, const char* end, std::int64_t start) {
            for (const char* p = begin; goOn;) {
                const auto* lf = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                if (!lf)
                    break;
                goOn = visit(start + (lf - begin));
                p = lf + 1;
            }
        });
    }

    // How many line ends lie in the text's [from, to).
    std::int64_t countLineEnds(std::int64_t from, std::int64_t to) const;

    bool operator==(const GapBuffer& other) const;

private:
    // The buffer is malloc'ed so that realloc can grow it where it lies.
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };

    std::int64_t gap() const { return gapEnd_ - gapStart_; }
    std::int64_t physical(std::int64_t position) const {
        return position < gapStart_ ? position : position + gap();
    }
    // A bigger buffer, with room for `extra` more bytes and then some.
    void grow(std::int64_t extra);
    void moveGap(std::int64_t position);

    std::unique_ptr<char, Free> data_;
    std::int64_t capacity_ = 0;
    std::int64_t gapStart_ = 0;
    std::int64_t gapEnd_ = 0;
};

} // namespace velorn
