// Differential fuzzer of the memo's text model: random loads (in random read sizes),
// inserts, deletes, replacements, edits that jump between the start, the middle and the
// end, rewrites of the whole text (every one of a byte replaced, or called off), undo and
// redo, and line and offset look-ups go to the
// model and to a plain std::string that follows the same rules, with the text of every
// step kept whole for undo. Any difference, or a change event that does not describe the
// change it follows, fails.
//
// Input: a stream of operations, each a code byte and its arguments (see run()).
#include "document/text_model.h"
#include "fuzz/fuzz_support.h"
#include "tests/piece_source.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzing::Input;
using fuzzing::mismatch;
using fuzzing::normalised;
using fuzzing::Sink;

// The same text as a std::string, with each step of undo kept as the whole text after it.
struct Oracle {
    // Between operations `text` equals states[done]. Entries below `done` are what undo returns
    // to, entries above it what redo returns to, and states[0] is the text before the first step.
    std::string text;
    std::vector<std::string> states{std::string()};
    std::size_t done = 0;
    // How the last step may still grow.
    bool open = false;
    // Whether the newest step began as a deletion; only such a step takes in further deletions.
    bool deleting = false;
    // Where the last edit was made and how many bytes it put in, counted after line breaks were
    // normalised.
    std::int64_t lastPosition = 0;
    std::int64_t lastInserted = 0;

    // Whether `at` lies between the CR and the LF of one break. Edits keep away from such places,
    // so every CR in the text stays paired with its LF.
    bool splits(std::int64_t at) const {
        return at > 0 && at < static_cast<std::int64_t>(text.size()) &&
               text[static_cast<std::size_t>(at - 1)] == '\r' &&
               text[static_cast<std::size_t>(at)] == '\n';
    }

    // Returns whether it is an edit at all.
    bool edit(std::int64_t at, std::int64_t removed, const std::string& bytes,
              velorn::EditKind kind) {
        // Sizes and positions count normalised bytes: inserting "\n" adds 2.
        const std::string inserted = normalised(bytes);
        if (removed == 0 && inserted.empty())
            return false;
        text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(removed), inserted);
        const auto insertedSize = static_cast<std::int64_t>(inserted.size());
        bool joins = false;
        // Nothing joins while newer states wait for redo. Undo and redo leave `open` alone, so
        // once redo is back at the newest state that step can grow again.
        if (kind != velorn::EditKind::Other && open && done + 1 == states.size()) {
            if (kind == velorn::EditKind::Typing)
                joins = removed == 0 && lastInserted > 0 && at == lastPosition + lastInserted;
            else
                joins = deleting && inserted.empty() && lastInserted == 0 &&
                        (at == lastPosition || at + removed == lastPosition);
        }
        if (joins) {
            // The step's state is overwritten, so a single undo takes back the whole run of edits.
            states[done] = text;
        } else {
            // A new step discards what redo could have reached: with 4 states and `done` at 1, two
            // are kept, the new one is added and `done` becomes 2.
            states.resize(done + 1);
            states.push_back(text);
            ++done;
            open = kind != velorn::EditKind::Other;
            deleting = kind == velorn::EditKind::Deleting;
        }
        // Updated for joined edits too, so each one is measured against the edit just before it.
        lastPosition = at;
        lastInserted = insertedSize;
        return true;
    }

    // The whole text replaced in one step of its own; returns whether it changed.
    bool rewrite(const std::string& written) {
        const std::string replaced = normalised(written);
        if (replaced == text)
            return false;
        text = replaced;
        states.resize(done + 1);
        states.push_back(text);
        ++done;
        open = false;
        return true;
    }

    // Relies on every break being CR LF. Empty text has one line, and a break at the very end
    // opens an empty last one; "a\r\nb" gives 0 and 3.
    std::vector<std::int64_t> lineStarts() const {
        std::vector<std::int64_t> starts{0};
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at + 2))
            starts.push_back(static_cast<std::int64_t>(at) + 2);
        return starts;
    }
};

// The pen's advance over `bytes` from a line's start: every byte 1 until advances are
// set; then a tab goes to the next stop, and line breaks advance nothing.
std::int64_t widthOf(std::string_view bytes, const velorn::ByteAdvances* advances) {
    if (!advances)
        return static_cast<std::int64_t>(bytes.size());
    std::int64_t x = 0;
    for (const char byte : bytes) {
        // Integer division always moves on to a later stop: with stops every 8, x = 5 goes to 8
        // and x = 8 to 16. With tabStop 0 a tab has an advance from the table like other bytes.
        if (byte == '\t' && advances->tabStop > 0)
            x = (x / advances->tabStop + 1) * advances->tabStop;
        else if (byte != '\r' && byte != '\n')
            x += advances->advance[static_cast<unsigned char>(byte)];
    }
    return x;
}

// The modulus is size + 1 so that the end of the text can be chosen too. In "a\r\nb" a word of 7
// gives 7 % 5 = 2, which is inside the break and so moves to 3.
std::int64_t positionIn(const Oracle& oracle, unsigned word) {
    const auto size = static_cast<std::int64_t>(oracle.text.size());
    const std::int64_t at = static_cast<std::int64_t>(word) % (size + 1);
    return oracle.splits(at) ? at + 1 : at;
}

// A piece of text to insert: a few bytes, perhaps repeated past a chunk's size.
std::string piece(Input& input) {
    const unsigned length = input.byte() % 8;
    std::string unit = input.bytes(length);
    const unsigned repeat = input.byte();
    std::string result = unit;
    // A repeat byte of 200 adds 40 copies and 255 adds 2240, so a unit of 7 bytes can grow to
    // 15687.
    if (repeat >= 200)
        for (unsigned i = 0; i < (repeat - 199) * 40; ++i)
            result += unit;
    return result;
}

// The low three bits of a code byte choose the operation, so callers pass its upper bits here.
velorn::EditKind kindOf(unsigned code) {
    return static_cast<velorn::EditKind>(code % 3);
}

// Holds the model against values worked out afresh from the oracle's whole text. The places to
// look up come from the same input as the operations, so each call also uses up some of it.
void compare(const velorn::TextModel& model, const Oracle& oracle,
             const velorn::ByteAdvances* advances, Input& input, bool whole) {
    if (model.size() != static_cast<std::int64_t>(oracle.text.size()))
        mismatch("size");
    const std::vector<std::int64_t> starts = oracle.lineStarts();
    if (model.lineCount() != static_cast<std::int64_t>(starts.size()))
        mismatch("line count");
    std::int64_t longest = 0;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        // The break's two bytes are not part of the line; the last line has no break and runs to
        // the end of the text.
        const std::int64_t end = line + 1 < starts.size()
                                     ? starts[line + 1] - 2
                                     : static_cast<std::int64_t>(oracle.text.size());
        longest = std::max(longest, end - starts[line]);
    }
    if (model.longestLine() != longest)
        mismatch("longest line");
    std::int64_t widest = 0;
    const std::string_view text = oracle.text;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        const std::int64_t end = line + 1 < starts.size()
                                     ? starts[line + 1] - 2
                                     : static_cast<std::int64_t>(oracle.text.size());
        widest = std::max(widest, widthOf(text.substr(static_cast<std::size_t>(starts[line]),
                                                      static_cast<std::size_t>(end - starts[line])),
                                          advances));
    }
    if (model.widestLine() != widest)
        mismatch("widest line");
    // Look-ups at places the input picks.
    for (int i = 0; i < 2; ++i) {
        // Once the input has run out these picks are all 0: the first line, the first offset and
        // an empty range.
        const auto line = static_cast<std::int64_t>(input.word() % starts.size());
        if (model.lineStart(line) != starts[static_cast<std::size_t>(line)])
            mismatch("line start");
        const std::int64_t end = line + 1 < static_cast<std::int64_t>(starts.size())
                                     ? starts[static_cast<std::size_t>(line) + 1] - 2
                                     : static_cast<std::int64_t>(oracle.text.size());
        if (model.lineLength(line) != end - starts[static_cast<std::size_t>(line)])
            mismatch("line length");
        // Unlike the positions of edits, this offset may fall between CR and LF, and the look-ups
        // must answer there as well.
        const auto offset = static_cast<std::int64_t>(input.word() % (oracle.text.size() + 1));
        const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
        if (model.lineOf(offset) != (after - starts.begin()) - 1)
            mismatch("line of an offset");
        const std::int64_t start = *(after - 1);
        if (model.xOf(offset) != widthOf(text.substr(static_cast<std::size_t>(start),
                                                     static_cast<std::size_t>(offset - start)),
                                         advances))
            mismatch("the pen at an offset");
        if (model.lineWidth(line) !=
            widthOf(
                text.substr(static_cast<std::size_t>(starts[static_cast<std::size_t>(line)]),
                            static_cast<std::size_t>(end - starts[static_cast<std::size_t>(line)])),
                advances))
            mismatch("line width");
        // The range may run past the end of the text; substr cuts it there, and the model has to
        // do the same.
        const auto length = static_cast<std::int64_t>(input.byte());
        if (model.bytes(offset, length) !=
            oracle.text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)))
            mismatch("bytes of a range");
    }
    if (whole) {
        if (model.text() != oracle.text)
            mismatch("text");
        // Saving is checked apart from text(), as it hands the bytes over through a sink.
        Sink sink;
        model.save(sink);
        if (sink.text != oracle.text)
            mismatch("saved text");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    velorn::TextModel model;
    Oracle oracle;
    std::unique_ptr<velorn::ByteAdvances> advances;
    std::string before;
    std::vector<velorn::TextChange> changes;
    // The bytes each change removed, kept beyond the call that lends them.
    std::vector<std::string> removedBytes;
    model.addChangeListener([&](const velorn::TextChange& change) {
        changes.push_back(change);
        changes.back().removedBytes = {};
        removedBytes.emplace_back(change.removedBytes);
    });

    for (int operations = 0; !input.empty() && operations < 200; ++operations) {
        const unsigned code = input.byte();
        before = oracle.text;
        changes.clear();
        removedBytes.clear();
        std::size_t events = 0;
        switch (code % 8) {
        case 0: {
            // A load, in random read sizes.
            std::string bytes = input.bytes(input.word() % 2048);
            std::vector<std::size_t> sizes;
            for (unsigned n = input.byte() % 4; n > 0; --n)
                sizes.push_back(input.byte());
            testing_support::PieceSource source(bytes, sizes);
            const bool loaded =
                model.load(source, (code & 8) ? 0 : static_cast<std::int64_t>(bytes.size()));
            const std::string text = normalised(bytes);
            const bool changed = text != oracle.text;
            if (loaded != changed)
                mismatch("load says whether it changed the text");
            if (changed) {
                events = 1;
                oracle = Oracle();
                oracle.text = text;
                oracle.states = {text};
            }
            break;
        }
        case 1: {
            const std::int64_t at = positionIn(oracle, input.word());
            const std::string bytes = piece(input);
            model.insert(at, bytes, kindOf(code >> 4));
            events = oracle.edit(at, 0, bytes, kindOf(code >> 4)) ? 1 : 0;
            break;
        }
        case 2: {
            // An edit at the start, the middle or the end: a run of them moves the gap
            // back and forth across the whole text.
            const auto size = static_cast<std::int64_t>(oracle.text.size());
            const std::int64_t places[] = {0, size / 2, size};
            std::int64_t at = places[(code >> 4) % 3];
            if (oracle.splits(at))
                ++at;
            if ((code & 0x40) && at < size) {
                const std::int64_t length = oracle.splits(at + 1) ? 2 : 1;
                model.remove(at, length, velorn::EditKind::Deleting);
                events = oracle.edit(at, length, {}, velorn::EditKind::Deleting) ? 1 : 0;
            } else {
                const std::string bytes = piece(input);
                model.insert(at, bytes, velorn::EditKind::Typing);
                events = oracle.edit(at, 0, bytes, velorn::EditKind::Typing) ? 1 : 0;
            }
            break;
        }
        case 3: {
            const std::int64_t at = positionIn(oracle, input.word());
            const unsigned wanted = input.byte();
            std::int64_t length =
                std::min<std::int64_t>((wanted >= 250 ? 3000 : wanted % 8),
                                       static_cast<std::int64_t>(oracle.text.size()) - at);
            if (oracle.splits(at + length))
                ++length;
            model.remove(at, length, kindOf(code >> 4));
            events = oracle.edit(at, length, {}, kindOf(code >> 4)) ? 1 : 0;
            break;
        }
        case 4: {
            const std::int64_t at = positionIn(oracle, input.word());
            std::int64_t length = std::min<std::int64_t>(
                input.byte() % 8, static_cast<std::int64_t>(oracle.text.size()) - at);
            if (oracle.splits(at + length))
                ++length;
            const std::string bytes = piece(input);
            model.replace(at, length, bytes, kindOf(code >> 4));
            events = oracle.edit(at, length, bytes, kindOf(code >> 4)) ? 1 : 0;
            break;
        }
        case 5:
            if (model.undo() != (oracle.done > 0))
                mismatch("undo available");
            if (oracle.done > 0) {
                oracle.text = oracle.states[--oracle.done];
                events = 1;
            }
            break;
        case 6:
            if (model.redo() != (oracle.done + 1 < oracle.states.size()))
                mismatch("redo available");
            if (oracle.done + 1 < oracle.states.size()) {
                oracle.text = oracle.states[++oracle.done];
                events = 1;
            }
            break;
        case 7:
            if (code & 0x80) {
                // Advances of a font: some bytes of no width, and perhaps tab stops.
                advances = std::make_unique<velorn::ByteAdvances>();
                const unsigned seed = input.word();
                for (unsigned byte = 0; byte < 256; ++byte)
                    advances->advance[byte] = ((seed + 1) * (byte + 7) * 2654435761u >> 16) % 23;
                advances->tabStop = input.byte() % 4 == 0 ? 0 : 1 + input.byte();
                model.setAdvances(*advances);
                break;
            }
            if (code & 0x40) {
                // Every one of a byte replaced with a few, or the rewrite called off half-way.
                // A byte the text holds, and line ends often among those put in its place.
                const unsigned pick = input.word();
                const char from = oracle.text.empty() ? static_cast<char>(pick)
                                                      : oracle.text[pick % oracle.text.size()];
                std::string to = input.bytes(input.byte() % 4);
                for (char& byte : to)
                    byte = byte % 4 == 0 ? (byte % 8 == 0 ? '\r' : '\n') : byte;
                // A text past a few kilobytes is not rewritten again: a byte replaced by
                // three, time after time, would grow it beyond any memory.
                const bool callOff = (code & 0x20) != 0 || oracle.text.size() > 8192;
                const auto replaced = [&](std::string_view bytes) {
                    std::string out;
                    for (const char byte : bytes)
                        out += byte == from ? to : std::string(1, byte);
                    return out;
                };
                const bool rewritten = model.rewrite(
                    [&](velorn::ByteSink& sink) {
                        model.forEachSpan(0, model.size(),
                                          [&](std::string_view span, std::int64_t at) {
                                              if (!callOff || at == 0)
                                                  sink.write(replaced(span));
                                          });
                        return !callOff;
                    },
                    (code & 0x10) ? 0 : static_cast<std::int64_t>(oracle.text.size()));
                const bool changed = !callOff && oracle.rewrite(replaced(oracle.text));
                if (rewritten != changed)
                    mismatch("rewrite says whether it changed the text");
                events = changed ? 1 : 0;
                break;
            }
            model.closeUndoStep();
            // Only the last step can still grow.
            if (oracle.done + 1 == oracle.states.size())
                oracle.open = false;
            break;
        }
        if (model.undoSteps() != static_cast<int>(oracle.done))
            mismatch("steps of undo");
        // One change event for each change, and it tells what changed.
        if (changes.size() != events)
            mismatch("one change event per change");
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const velorn::TextChange& change = changes[i];
            const auto s = static_cast<std::size_t>(change.position);
            const auto removed = static_cast<std::size_t>(change.removed);
            const auto inserted = static_cast<std::size_t>(change.inserted);
            if (s + removed > before.size() || s + inserted > oracle.text.size() ||
                before.size() - removed != oracle.text.size() - inserted ||
                before.compare(0, s, oracle.text, 0, s) != 0 ||
                before.compare(s + removed, std::string::npos, oracle.text, s + inserted,
                               std::string::npos) != 0)
                mismatch("the change event's span");
            if (!change.wholeText && before.compare(s, removed, removedBytes[i]) != 0)
                mismatch("the change event's removed bytes");
        }
        compare(model, oracle, advances.get(), input, (operations % 8) == 0 || input.empty());
    }
    compare(model, oracle, advances.get(), input, true);
    return 0;
}
