// Differential fuzzer of the text search: random texts in the model (edits move the gap
// about), random folding tables and word classes, needles taken from the text or made up,
// each option; every find, bounded find, count, ordinal and replacement (with its undo) is
// checked against a plain search over a std::string folded through the same tables. The
// finder's count is taken a little at a time between edits, so its checkpoints land
// anywhere.
//
// Input: a header (options, table entries, the text, the needle), then a stream of
// operations, each a code byte and its arguments (see run()).
#include "document/text_model.h"
#include "document/text_search.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using fuzzing::Input;
using fuzzing::mismatch;
using fuzzing::normalised;
using fuzzing::Sink;

// A few bytes, either as they come or drawn from a small alphabet, so that matches,
// words, marks and line ends are common.
std::string textBytes(Input& input, std::size_t count, bool small) {
    // The array has no terminator, so its size is 12 and '\0' is a member like the others: byte 13
    // becomes entry 1, 'A'. It holds '\r' and '\n', which can fall side by side, and the bytes
    // 0xE8 and 0xC8, which tables() folds.
    static constexpr char Alphabet[] = {'a', 'A',    'b',    ' ', '\r', '\n',
                                        '.', '\xE8', '\xC8', 'c', '\0', '\x81'};
    std::string bytes = input.bytes(count);
    if (small)
        for (char& each : bytes)
            each = Alphabet[static_cast<unsigned char>(each) % sizeof Alphabet];
    return bytes;
}

// Starts from fixed tables and then lets the input overwrite entries, a later write winning over
// an earlier one. Both the search under test and the plain one get the same result, so a strange
// table is still a fair one.
velorn::SearchFolding tables(Input& input) {
    velorn::SearchFolding folding;
    for (int byte = 0; byte < 256; ++byte) {
        const auto at = static_cast<std::size_t>(byte);
        folding.caseFold[at] =
            static_cast<std::uint8_t>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
        folding.markFold[at] = static_cast<std::uint8_t>(byte);
        const bool word = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte >= 0xC0;
        // Class 0 is for spaces and line ends, 1 for word bytes and 2 for the rest, so '.' gets 2.
        // matchesAt() treats 0 apart: it never stops a whole word match.
        folding.wordClass[at] = byte == ' ' || byte == '\r' || byte == '\n' ? 0 : (word ? 1 : 2);
    }
    // The two bytes agree or differ by option. With marks ignored and case matched they give 'c'
    // and 'C'; with case folded too, both end as 'c'; with only case folded, 0xC8 becomes 0xE8.
    folding.markFold[0xE8] = 'c';
    folding.markFold[0xC8] = 'C';
    folding.caseFold[0xC8] = 0xE8;
    // Now and then a wide class: more bytes fold to one than the vector scan looks for.
    const unsigned widen = input.byte();
    if ((widen & 1) != 0)
        for (unsigned byte = 0xC0; byte < 0xD0; ++byte)
            folding.markFold[byte] = static_cast<std::uint8_t>((widen & 2) != 0 ? 'a' : 0xC8);
    // At most seven entries are changed. The three bytes are read whatever the table, and a word
    // class is reduced to 0, 1 or 2.
    for (unsigned n = input.byte() % 8; n > 0; --n) {
        const unsigned which = input.byte();
        const auto from = static_cast<std::size_t>(input.byte());
        const auto to = static_cast<std::uint8_t>(input.byte());
        if (which % 3 == 0)
            folding.caseFold[from] = to;
        else if (which % 3 == 1)
            folding.markFold[from] = to;
        else
            folding.wordClass[from] = static_cast<std::uint8_t>(to % 3);
    }
    return folding;
}

// The plain search: every start compared byte by byte through the tables.
struct Plain {
    // Has to equal the model's text whenever a check runs, so the main loop copies it again after
    // each change.
    std::string text;
    std::string needle;
    velorn::SearchOptions options;
    velorn::SearchFolding folding;

    // Marks are folded before case, and the order shows. When 0xC0 to 0xCF are widened to 'a',
    // byte 0xC8 gives 'a' here; case first would give 0xE8 and then 'c'. The cast to unsigned
    // keeps bytes above 0x7F from becoming negative indexes.
    std::uint8_t key(char byte) const {
        auto each = static_cast<std::uint8_t>(byte);
        if (options.ignoreMarks)
            each = folding.markFold[each];
        if (!options.matchCase)
            each = folding.caseFold[each];
        return each;
    }
    // The class is looked up by the raw byte, not by its folded key. `at` must be below the text's
    // size.
    int kind(std::size_t at) const {
        return folding.wordClass[static_cast<std::uint8_t>(text[at])];
    }

    // An empty needle matches nowhere. That also lets the lines below read text[start] and
    // text[end - 1], since the match has at least one byte and lies inside the text.
    bool matchesAt(std::size_t start) const {
        const std::size_t length = needle.size();
        if (length == 0 || start + length > text.size())
            return false;
        for (std::size_t i = 0; i < length; ++i)
            if (key(text[start + i]) != key(needle[i]))
                return false;
        const std::size_t end = start + length;
        // A match may not begin or end between '\r' and '\n'. In "a\r\nb" the needle "a\r" is
        // refused, as its end would split the pair, while "a\r\n" is accepted.
        if (start > 0 && text[start - 1] == '\r' && text[start] == '\n')
            return false;
        if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n')
            return false;
        if (!options.wholeWords)
            return true;
        // A whole word match needs a change of class at each edge, unless the edge byte is of
        // class 0. Needle "ab" fails in "cab" because 'c' and 'a' are both 1; "a" passes in "a."
        // because 1 meets 2; "." fails in "..".
        if (start > 0 && kind(start) != 0 && kind(start - 1) == kind(start))
            return false;
        return !(end < text.size() && kind(end - 1) != 0 && kind(end) == kind(end - 1));
    }
    // Every start, overlapping.
    std::vector<std::int64_t> starts() const {
        std::vector<std::int64_t> all;
        for (std::size_t at = 0; at < text.size(); ++at)
            if (matchesAt(at))
                all.push_back(static_cast<std::int64_t>(at));
        return all;
    }
    // The matches one after another, each at or after the last one's end, from `from`.
    std::vector<std::int64_t> counted(std::int64_t from = 0) const {
        std::vector<std::int64_t> chosen;
        for (auto at = static_cast<std::size_t>(from); at < text.size(); ++at)
            if (matchesAt(at)) {
                chosen.push_back(static_cast<std::int64_t>(at));
                // The loop's own ++at adds the last byte of the step. In "aaaa" with needle "aa",
                // at goes 0, 1, 2, so the result is 0 and 2, where starts() gives 0, 1 and 2. A
                // match is never empty, so the subtraction can't wrap.
                at += needle.size() - 1;
            }
        return chosen;
    }
};

// Only the start is bounded: a match that starts below `before` may end beyond it. The starts must
// be ascending for the first hit to be the lowest.
std::optional<std::int64_t> firstPlain(const std::vector<std::int64_t>& starts, std::int64_t from,
                                       std::int64_t before) {
    for (const std::int64_t at : starts)
        if (at >= from && at < before)
            return at;
    return std::nullopt;
}

// Here the whole match must fit, its end at or below `to`. For "ab" in "abab" with `to` 3, the
// start 2 is out, as it ends at 4, and 0 is the answer.
std::optional<std::int64_t> lastPlain(const std::vector<std::int64_t>& starts, std::int64_t from,
                                      std::int64_t to, std::int64_t length) {
    std::optional<std::int64_t> last;
    for (const std::int64_t at : starts)
        if (at >= from && at + length <= to)
            last = at;
    return last;
}

void expect(const std::optional<velorn::TextMatch>& found, const std::optional<std::int64_t>& at,
            std::int64_t length, const char* what) {
    if (found.has_value() != at.has_value() ||
        (found && (found->position != *at || found->length != length)))
        mismatch(what);
}

// Turns any number into a position from 0 to the size, moved forward when it falls inside a
// "\r\n". In "a\r\nb", 7 gives 7 % 5 = 2, which splits the pair, so the result is 3.
std::int64_t positionIn(const std::string& text, unsigned word) {
    const auto size = static_cast<std::int64_t>(text.size());
    const std::int64_t at = static_cast<std::int64_t>(word) % (size + 1);
    const bool splits = at > 0 && at < size && text[static_cast<std::size_t>(at - 1)] == '\r' &&
                        text[static_cast<std::size_t>(at)] == '\n';
    return splits ? at + 1 : at;
}

void checkFinds(const velorn::TextSearch& search, const velorn::TextModel& model,
                const Plain& plain, Input& input) {
    const std::vector<std::int64_t> starts = plain.starts();
    const auto size = static_cast<std::int64_t>(plain.text.size());
    const auto length = static_cast<std::int64_t>(plain.needle.size());
    for (int round = 0; round < 4; ++round) {
        // Both bounds run from -1 to the size, so one before the text is tried as well. `a` may
        // also lie above `b`, and then the plain search finds nothing and the tested one must
        // agree.
        const std::int64_t a = static_cast<std::int64_t>(input.word()) % (size + 2) - 1;
        const std::int64_t b = static_cast<std::int64_t>(input.word()) % (size + 2) - 1;
        expect(search.next(model, a), firstPlain(starts, a, size), length, "next");
        expect(search.previous(model, a), lastPlain(starts, 0, a, length), length, "previous");
        expect(search.firstIn(model, a, b), firstPlain(starts, a, b), length, "firstIn");
        expect(search.lastIn(model, a, b), lastPlain(starts, a, b, length), length, "lastIn");
    }
    // The count in two parts is the count in one.
    const std::vector<std::int64_t> counted = plain.counted();
    const auto whole = search.count(model, 0, size);
    if (!whole || whole->matches != static_cast<std::int64_t>(counted.size()))
        mismatch("count");
    const std::int64_t split = static_cast<std::int64_t>(input.word()) % (size + 1);
    const auto first = search.count(model, 0, split);
    // The second part starts where the first one says to resume, not at `split`, so that a match
    // lying across the split is neither lost nor counted twice.
    const auto rest = search.count(model, first->resume, size);
    if (first->matches + rest->matches != whole->matches)
        mismatch("count in parts");
    std::vector<std::int64_t> visited;
    search.forEachMatch(model, 0, size, [&](const velorn::TextMatch& match) {
        visited.push_back(match.position);
        return true;
    });
    // Comparing the lists checks each position and their order, which the totals above can't.
    if (visited != counted)
        mismatch("forEachMatch");
}

void checkReplace(const velorn::TextSearch& search, const velorn::TextModel& model,
                  const Plain& plain, Input& input) {
    const std::string replacement = textBytes(input, input.byte() % 6, true);
    // The search is handed the raw replacement, while the expected text and caret are built from
    // this normalised form, so writeReplaced() has to normalise by itself.
    const std::string written = normalised(replacement);
    const std::int64_t caret = positionIn(plain.text, input.word());
    std::string expected;
    std::int64_t expectedCaret = caret;
    std::size_t copied = 0;
    const auto length = static_cast<std::int64_t>(plain.needle.size());
    // Signed on purpose: a replacement shorter than the needle makes it negative.
    const auto grown = static_cast<std::int64_t>(written.size()) - length;
    std::int64_t done = 0;
    for (const std::int64_t at : plain.counted()) {
        expected.append(plain.text, copied, static_cast<std::size_t>(at) - copied);
        expected += written;
        copied = static_cast<std::size_t>(at + length);
        // A caret behind a match moves by the growth, one inside it goes to the end of what
        // replaces it, and one at its start stays before it. With "ab" replaced by "q" in
        // "xabyab", caret 5 first becomes 4, then lies inside the match at 4: 4 + 1 * -1 + 1 = 4,
        // the end of "xqyq". `done` must still count only the earlier matches here.
        if (caret >= at + length)
            expectedCaret += grown;
        else if (caret > at)
            expectedCaret = at + done * grown + static_cast<std::int64_t>(written.size());
        ++done;
    }
    expected.append(plain.text, copied);
    Sink sink;
    const auto replaced = search.writeReplaced(model, replacement, caret, sink);
    if (!replaced || sink.text != expected || replaced->count != done ||
        replaced->caret != expectedCaret)
        mismatch("writeReplaced");
}

// Replace all through the finder: the text of the plain replacement, and one undo that
// brings back every byte (or no change at all when nothing matched).
void checkReplaceAll(velorn::TextFinder& finder, velorn::TextModel& model, const Plain& plain,
                     Input& input) {
    const std::string replacement = textBytes(input, input.byte() % 6, true);
    const std::int64_t caret = positionIn(plain.text, input.word());
    const bool undoable = model.canUndo();
    const int steps = model.undoSteps();
    Sink sink;
    // The expected result has to be written before the finder's replaceAll(), which changes the
    // model this reads from.
    const auto written = velorn::TextSearch(plain.needle, plain.options, plain.folding)
                             .writeReplaced(model, replacement, caret, sink);
    const auto replaced = finder.replaceAll(replacement, caret);
    if (!replaced || !written || replaced->count != written->count ||
        replaced->caret != written->caret || model.text() != sink.text)
        mismatch("replaceAll");
    // This also covers matches replaced by the very same bytes, such as "a" by "a": the count may
    // be above zero, yet no undo step may appear.
    if (sink.text == plain.text) {
        if (model.canUndo() != undoable || model.undoSteps() != steps)
            mismatch("replaceAll without a change");
        return;
    }
    // The undo is really carried out as part of the test, so after a passing check the model holds
    // the text it came with.
    if (model.undoSteps() != steps + 1 || !model.undo() || model.text() != plain.text)
        mismatch("replaceAll's undo");
}

void checkFinder(velorn::TextFinder& finder, const Plain& plain, Input& input) {
    // The amount is 1 to 64; the added 1 keeps it from being zero, with which the loop might never
    // end. The total and the ordinals are checked only once the count is complete.
    while (!finder.countSome(1 + input.byte() % 64)) {
    }
    const std::vector<std::int64_t> counted = plain.counted();
    if (finder.total() != static_cast<std::int64_t>(counted.size()))
        mismatch("total");
    const std::vector<std::int64_t> starts = plain.starts();
    const auto length = static_cast<std::int64_t>(plain.needle.size());
    for (const std::int64_t at : starts) {
        // The ordinal of a match is the number of counted matches starting at or before it, even
        // if it is not a counted one itself. For "aa" in "aaaa" the starts 0, 1 and 2 have the
        // ordinals 1, 1 and 2.
        const auto before = std::count_if(counted.begin(), counted.end(),
                                          [at](std::int64_t each) { return each <= at; });
        if (finder.ordinal(velorn::TextMatch{at, length}) != static_cast<std::int64_t>(before))
            mismatch("ordinal");
    }
    const auto size = static_cast<std::int64_t>(plain.text.size());
    const std::int64_t from = static_cast<std::int64_t>(input.word()) % (size + 1);
    const auto found = finder.findNext(from);
    auto expected = firstPlain(starts, from, size);
    bool wrapped = false;
    // Only a hit in the second stretch, before `from`, counts as wrapped; when there is no match
    // at all the flag stays false.
    if (!expected) {
        expected = firstPlain(starts, 0, from);
        wrapped = expected.has_value();
    }
    expect(found.match, expected, length, "findNext");
    if (found.wrapped != wrapped)
        mismatch("findNext wraps");
    const auto back = finder.findPrevious(from);
    expected = lastPlain(starts, 0, from, length);
    wrapped = false;
    if (!expected) {
        // The second look takes in the whole text, not just what follows `from`, so a match lying
        // across `from` is found. For "ab" in "xab" with `from` 2, the match at 1 ends at 3 and is
        // reached only by wrapping.
        expected = lastPlain(starts, 0, size, length);
        wrapped = expected.has_value();
    }
    expect(back.match, expected, length, "findPrevious");
    if (back.wrapped != wrapped)
        mismatch("findPrevious wraps");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const unsigned shape = input.byte();
    velorn::SearchOptions options;
    options.matchCase = (shape & 1) != 0;
    options.ignoreMarks = (shape & 2) != 0;
    options.wholeWords = (shape & 4) != 0;
    const bool small = (shape & 8) == 0;
    const velorn::SearchFolding folding = tables(input);
    velorn::TextModel model;
    model.load(textBytes(input, input.word() % 1024, small));

    // The needle: a piece of the text, or bytes of its own.
    std::string needle;
    // Bit 0 picks the source and the rest the length. From the text it is 1 to 24 bytes, cut short
    // at the text's end; made up it is 0 to 23, so an empty needle is tried too. 7 takes 4 bytes
    // of the text, 6 makes up 3.
    const unsigned needleShape = input.byte();
    // Read back from the model instead of keeping the loaded bytes, so the plain search works on
    // what the model really holds.
    const std::string text = model.text();
    if ((needleShape & 1) != 0 && !text.empty()) {
        const std::size_t at = input.word() % text.size();
        needle = text.substr(at, 1 + needleShape / 2 % 24);
    } else {
        needle = textBytes(input, needleShape / 2 % 24, small);
    }
    const velorn::TextSearch search(needle, options, folding);
    // No call here tells the finder about later edits, undos or redos; its count has to follow the
    // model's changes by itself.
    velorn::TextFinder finder(model, folding);
    finder.setNeedle(needle, options);
    Plain plain{text, needle, options, folding};

    for (int operations = 0; !input.empty() && operations < 40; ++operations) {
        const unsigned code = input.byte();
        switch (code % 7) {
        case 0:
        case 1: {
            // An insert, a removal or both, which move the gap; the count goes on a little.
            const std::int64_t at = positionIn(plain.text, input.word());
            std::int64_t end = positionIn(plain.text, input.word());
            // The parity is that of the whole code, not of the case: 7 and 14 both come to case 0,
            // but 7 may remove up to 64 bytes and 14 only inserts. The inner max keeps the removed
            // length from going negative.
            end = std::min<std::int64_t>(std::max(end, at), at + (code % 2 == 0 ? 0 : 64));
            // A removal never ends just after a '\r', since the 64-byte limit could otherwise cut
            // a "\r\n" in two. If the '\r' was the only byte, nothing is removed.
            if (end > at && plain.text[static_cast<std::size_t>(end - 1)] == '\r')
                --end;
            model.replace(at, end - at, textBytes(input, input.byte() % 12, small));
            plain.text = model.text();
            finder.countSome(input.byte() % 32);
            break;
        }
        case 2:
            checkFinds(search, model, plain, input);
            break;
        case 3:
            checkFinder(finder, plain, input);
            break;
        case 4:
            checkReplace(search, model, plain, input);
            break;
        case 6:
            checkReplaceAll(finder, model, plain, input);
            // Refreshed only after the check, which needs the old text to compare the undo with.
            plain.text = model.text();
            break;
        case 5:
            // Bit 3 of the code asks for an undo: 12 undoes and 5 redoes. With nothing to undo, 12
            // falls through to a redo if there is one.
            if (model.canUndo() && (code & 8) != 0)
                model.undo();
            else if (model.canRedo())
                model.redo();
            plain.text = model.text();
            finder.countSome(input.byte() % 32);
            break;
        }
    }
    // Runs after the last operation too, so an input that holds nothing but edits is still
    // compared.
    checkFinds(search, model, plain, input);
    checkFinder(finder, plain, input);
    return 0;
}
