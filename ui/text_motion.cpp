/*
 * Works out caret offsets from the model's bytes and line table, with no state but a fixed table
 * of byte kinds. The word functions move over runs of one kind inside a single line and leave it
 * only through nextChar and previousChar, which step over CR and LF together. Offsets passed in
 * are expected not to lie between the two.
 */
#include "ui/text_motion.h"

#include "document/selection.h"
#include "ui/windows1250.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>

namespace velorn::motion {

// Worked out once for the 256 bytes.
int wordClass(char byte) {
    static const std::array<int, 256> kinds = [] {
        std::array<int, 256> table{};
        for (int each = 0; each < 256; ++each) {
            const char ch = static_cast<char>(each);
            const QChar shown = decodeWindows1250(std::string_view(&ch, 1)).at(0);
            // Blanks are tested first; the no-break space counts as one too.
            table[static_cast<std::size_t>(each)] =
                shown.isSpace() ? 0 : (shown.isLetterOrNumber() || shown == u'_' ? 1 : 2);
        }
        return table;
    }();
    // Where char is signed, bytes from 0x80 up would otherwise give a negative index.
    return kinds[static_cast<unsigned char>(byte)];
}

std::int64_t nextChar(const TextModel& model, std::int64_t position) {
    if (position >= model.size())
        return position;
    // Relies on each CR in the model being followed by its LF.
    return model.byteAt(position) == '\r' ? position + 2 : position + 1;
}

std::int64_t previousChar(const TextModel& model, std::int64_t position) {
    if (position <= 0)
        return 0;
    return position >= 2 && model.byteAt(position - 1) == '\n' ? position - 2 : position - 1;
}

std::int64_t nextWord(const TextModel& model, std::int64_t position) {
    const std::int64_t end = lineEnd(model, model.lineOf(position));
    if (position >= end)
        return nextChar(model, position);
    const int kind = wordClass(model.byteAt(position));
    // Starting on a blank, only the blanks are skipped. In "ab, cd" the stops from 0 are 2 (the
    // comma is a run of its own) and then 4.
    if (kind != 0)
        while (position < end && wordClass(model.byteAt(position)) == kind)
            ++position;
    while (position < end && wordClass(model.byteAt(position)) == 0)
        ++position;
    return position;
}

std::int64_t previousWord(const TextModel& model, std::int64_t position) {
    const std::int64_t start = model.lineStart(model.lineOf(position));
    if (position <= start)
        return previousChar(model, position);
    // Blanks go first, then the run before them: in "ab  cd" offset 4 goes to 2 and on to 0. A
    // line that begins with blanks stops at its start.
    while (position > start && wordClass(model.byteAt(position - 1)) == 0)
        --position;
    if (position > start) {
        const int kind = wordClass(model.byteAt(position - 1));
        while (position > start && wordClass(model.byteAt(position - 1)) == kind)
            --position;
    }
    return position;
}

std::int64_t wordEnd(const TextModel& model, std::int64_t position) {
    const std::int64_t end = lineEnd(model, model.lineOf(position));
    if (position >= end)
        return position;
    const int kind = wordClass(model.byteAt(position));
    // Blanks form a run here like any other kind, unlike in nextWord.
    while (position < end && wordClass(model.byteAt(position)) == kind)
        ++position;
    return position;
}

namespace {

// The start of the run of one kind that holds the byte at `position`, within its line.
std::int64_t runStart(const TextModel& model, std::int64_t start, std::int64_t position) {
    // Reads the byte at `position`, so callers must first check that it lies before the line's
    // end.
    const int kind = wordClass(model.byteAt(position));
    while (position > start && wordClass(model.byteAt(position - 1)) == kind)
        --position;
    return position;
}

} // namespace

std::pair<std::int64_t, std::int64_t> wordAt(const TextModel& model, std::int64_t position) {
    const std::int64_t line = model.lineOf(position);
    // At the end of the text nextChar does not move, and the range is empty.
    if (position >= lineEnd(model, line))
        return {position, nextChar(model, position)};
    return {runStart(model, model.lineStart(line), position), wordEnd(model, position)};
}

std::pair<std::int64_t, std::int64_t> clickedWord(const TextModel& model, std::int64_t position) {
    const std::int64_t line = model.lineOf(position);
    const std::int64_t start = model.lineStart(line);
    std::int64_t from = position;
    if (from < lineEnd(model, line))
        from = runStart(model, start, from);
    else if (from > start)
        from = previousWord(model, from);
    // previousWord passes over trailing blanks, so the word's end can fall short of the click: in
    // "ab  " a click at 4 finds the word 0 to 2, and the maximum widens it to 0 to 4. On an empty
    // line both ends are the click.
    return {from, std::max(wordEnd(model, from), position)};
}

std::pair<std::int64_t, std::int64_t> lineWithEnd(const TextModel& model, std::int64_t position) {
    const std::int64_t line = model.lineOf(position);
    // The last line has no line end to add, and the range stops at the text's size.
    return {model.lineStart(line), nextChar(model, lineEnd(model, line))};
}

std::int64_t positionInLine(const TextModel& model, std::int64_t line, std::int64_t x) {
    const std::int64_t end = lineEnd(model, line);
    std::int64_t low = model.lineStart(line);
    std::int64_t high = end;
    // The last offset whose pen is not past x: pens only move forward along a line.
    while (low < high) {
        // Rounded up so that the range always shrinks: with low 3 and high 4, rounding down would
        // give 3 again and `low = middle` would loop forever.
        const std::int64_t middle = low + (high - low + 1) / 2;
        if (model.xOf(middle) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    if (low < end) {
        const std::int64_t before = model.xOf(low);
        const std::int64_t after = model.xOf(low + 1);
        // Picks the nearer side of the character, a tie staying left: with pens at 10 and 18, x 14
        // keeps the offset and 15 moves past it.
        if (x - before > after - x)
            ++low;
    }
    return low;
}

std::int64_t lineMove(const TextModel& model, std::int64_t position, std::int64_t lines,
                      std::int64_t x) {
    // The column comes from the caller, not from `position`, so repeated moves with the same x
    // return to it after a shorter line.
    const std::int64_t target =
        std::clamp<std::int64_t>(model.lineOf(position) + lines, 0, model.lineCount() - 1);
    return positionInLine(model, target, x);
}

} // namespace velorn::motion
