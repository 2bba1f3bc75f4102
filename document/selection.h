#pragma once

#include "document/text_model.h"

#include <algorithm>
#include <cstdint>

namespace velorn {

// Where a place in the text goes when a change is made: it keeps its place in the text,
// and a place inside what was removed goes to where that was. A whole-text replacement
// sends every place to the start.
inline std::int64_t followChange(std::int64_t at, const TextChange& change) {
    if (change.wholeText || at <= change.position)
        return change.wholeText ? 0 : at;
    if (at >= change.position + change.removed)
        return at - change.removed + change.inserted;
    return change.position;
}

// The end of a line, before its line end.
inline std::int64_t lineEnd(const TextModel& model, std::int64_t line) {
    return model.lineStart(line) + model.lineLength(line);
}

// A view's caret, the other end of its selection (the anchor), and the column that Up and
// Down keep (a pen's place). A value: whoever edits the text makes it follow the change.
struct Selection {
    std::int64_t caret = 0;
    std::int64_t anchor = 0;
    std::int64_t column = 0;

    std::int64_t from() const { return std::min(caret, anchor); }
    std::int64_t to() const { return std::max(caret, anchor); }
    std::int64_t length() const { return to() - from(); }
    bool empty() const { return caret == anchor; }
    bool contains(std::int64_t position) const { return position >= from() && position <= to(); }

    // Every change of the text, whoever makes it: both ends keep their places in the text.
    // A whole-text replacement puts them, and the column, at the start.
    void follow(const TextChange& change) {
        caret = followChange(caret, change);
        anchor = followChange(anchor, change);
        if (change.wholeText)
            column = 0;
    }
    // Within a text of `size` bytes.
    Selection clampedTo(std::int64_t size) const {
        return {std::min(caret, size), std::min(anchor, size), column};
    }
};

} // namespace velorn
