#pragma once

#include "document/text_model.h"

#include <cstdint>
#include <utility>

// Where the caret goes: the offset one character, one word or one line away, over the
// model alone, so that a view and its tests share one rule. A line end is one character,
// and no offset returned lies between its CR and its LF.
namespace velorn::motion {

// The kind of a byte where word motion stops: 0 a blank, 1 a letter, a digit or '_', 2
// any other mark, as the byte shows in Windows-1250.
int wordClass(char byte);

std::int64_t nextChar(const TextModel& model, std::int64_t position);
std::int64_t previousChar(const TextModel& model, std::int64_t position);
// The start of the next word, past the blanks after this one; at a line's end, the next
// line's start.
std::int64_t nextWord(const TextModel& model, std::int64_t position);
// The start of this word or the one before, past the blanks; at a line's start, the
// previous line's end.
std::int64_t previousWord(const TextModel& model, std::int64_t position);
// The end of the run of one kind that starts at `position`, within its line.
std::int64_t wordEnd(const TextModel& model, std::int64_t position);
// The run of one kind of character (a word, blanks, marks) that holds the offset, within
// its line; at a line's end, the line end.
std::pair<std::int64_t, std::int64_t> wordAt(const TextModel& model, std::int64_t position);
// The word a double click at `position` selects: the run that holds it, or at a line's
// end the word before it, up to the click at least.
std::pair<std::int64_t, std::int64_t> clickedWord(const TextModel& model, std::int64_t position);
// The line that holds `position` with its line end, as a triple click selects it.
std::pair<std::int64_t, std::int64_t> lineWithEnd(const TextModel& model, std::int64_t position);

// The offset in `line` nearest to the pen's place `x` (in the model's width units from the
// line's start).
std::int64_t positionInLine(const TextModel& model, std::int64_t line, std::int64_t x);
// The offset `lines` lines above (less than 0) or below the caret's line, nearest to the
// column `x`; the first or the last line where the text ends sooner.
std::int64_t lineMove(const TextModel& model, std::int64_t position, std::int64_t lines,
                      std::int64_t x);

} // namespace velorn::motion
