#pragma once

#include "document/text_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velorn {

// How the search compares bytes: 256-entry tables over the memo's character set. They
// are built where the character set is known (ui/) and handed in, as CharacterByte is.
struct SearchFolding {
    // Each letter to its small partner of the same letter; every other byte to itself.
    std::array<std::uint8_t, 256> caseFold{};
    // Each letter to its letter without marks (č to c, Ř to R); every other byte to
    // itself. A byte folds to one byte, so a letter with no one-byte base stays itself.
    std::array<std::uint8_t, 256> markFold{};
    // The word rule of the caret's word motion: 0 a blank, 1 a word's character, 2 a mark.
    std::array<std::uint8_t, 256> wordClass{};
};

struct SearchOptions {
    bool matchCase = false;
    bool ignoreMarks = false;
    bool wholeWords = false;
};

// What each byte compares as under `options`: with marks ignored and case not matched,
// the case fold of its mark fold.
std::array<std::uint8_t, 256> searchKey(const SearchFolding& folding, SearchOptions options);

struct TextMatch {
    std::int64_t position = 0;
    std::int64_t length = 0;
    bool operator==(const TextMatch&) const = default;
};

// Called every few megabytes of a long scan with the bytes scanned and to scan; returns
// false to stop the scan, which then finds nothing.
using SearchProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// One text to find, under one set of options, over a model's bytes as they stand (never
// a copy of the text). The text to find is in the memo's bytes with its line breaks as
// CR LF, so a match never takes half of a line end: one that would start between a CR
// and its LF, or end there, is none.
//
// Whole words: each end of a match where the match's own byte is a word's character (or
// a mark) must not have a byte of the same kind just outside it, so the match neither
// starts nor ends inside a run that the caret's word motion takes as one; an end at a
// blank, or at the text's start or end, is always a bound.
//
// With marks ignored and case not matched, a byte compares as the case fold of its mark
// fold.
class TextSearch {
public:
    TextSearch(std::string needle, SearchOptions options, const SearchFolding& folding);

    bool empty() const { return needle_.empty(); }
    std::int64_t length() const { return static_cast<std::int64_t>(needle_.size()); }

    // The first match that starts at or after `from`, up to the text's end; none when
    // there is none or the progress stopped the scan.
    std::optional<TextMatch> next(const TextModel& model, std::int64_t from,
                                  const SearchProgress& progress = {}) const;
    // The last match that ends at or before `to`, back to the text's start.
    std::optional<TextMatch> previous(const TextModel& model, std::int64_t to,
                                      const SearchProgress& progress = {}) const;
    // The same within bounds: the first match that starts in [from, before); the last
    // that starts at or after `from` and ends at or before `to`.
    std::optional<TextMatch> firstIn(const TextModel& model, std::int64_t from, std::int64_t before,
                                     const SearchProgress& progress = {}) const;
    std::optional<TextMatch> lastIn(const TextModel& model, std::int64_t from, std::int64_t to,
                                    const SearchProgress& progress = {}) const;

    // The matches that a count counts and a replacement replaces: from `from` on, each
    // one at or after the end of the one before, that start before `before`. `resume` is
    // where such a scan goes on: at `before`, or past a match that runs over it.
    struct Count {
        std::int64_t matches = 0;
        std::int64_t resume = 0;
    };
    // None when the progress stopped the scan.
    std::optional<Count> count(const TextModel& model, std::int64_t from, std::int64_t before,
                               const SearchProgress& progress = {}) const;
    // Calls `visit` with each of them in order while it returns true. Returns false when
    // `visit` or the progress stopped the scan.
    using MatchVisit = std::function<bool(const TextMatch&)>;
    bool forEachMatch(const TextModel& model, std::int64_t from, std::int64_t before,
                      const MatchVisit& visit, const SearchProgress& progress = {}) const;

    // Writes the text with each of those matches (over the whole text) replaced by
    // `replacement` into `sink`, in order and in one pass; the replacement's lone CR and
    // lone LF as CR LF, as the text holds them. `caret` goes where it stands in the new
    // text: moved by the matches before it, and from inside a match to the end of its
    // replacement. None when the progress stopped it.
    struct Replaced {
        std::int64_t count = 0;
        std::int64_t caret = 0;
    };
    std::optional<Replaced> writeReplaced(const TextModel& model, std::string_view replacement,
                                          std::int64_t caret, ByteSink& sink,
                                          const SearchProgress& progress = {}) const;

private:
    class Scan;

    std::string needle_;
    SearchOptions options_;
    // What each byte compares as, and the text to find so folded.
    std::array<std::uint8_t, 256> key_{};
    std::string keyed_;
    std::array<std::uint8_t, 256> wordClass_{};
    // Compared as it stands: the text to find is looked for byte for byte.
    bool exact_ = false;
};

// The search of one memo: what to find, the finds forward and back with wrapping, the
// count of the matches (in slices, between key presses), and replacing. Plain C++; the
// search bar wires it.
class TextFinder {
public:
    TextFinder(TextModel& model, const SearchFolding& folding);
    ~TextFinder();
    TextFinder(const TextFinder&) = delete;
    TextFinder& operator=(const TextFinder&) = delete;

    // What to find, in the memo's bytes (the bar has turned the user's text into them,
    // line breaks as CR LF). The count starts again.
    void setNeedle(std::string needle, SearchOptions options);
    bool hasNeedle() const;

    struct Found {
        std::optional<TextMatch> match;
        // The find went past the text's end (or start) and on from the other side.
        bool wrapped = false;
    };
    // The first match at or after `from`, else the first from the text's start.
    Found findNext(std::int64_t from, const SearchProgress& progress = {});
    // The last match that ends at or before `to`, else the last in the text.
    Found findPrevious(std::int64_t to, const SearchProgress& progress = {});

    // Counts on for about `bytes` more of the text; true once the count is whole. A change
    // of the text or of the needle makes it count again from where it must, not from the
    // text's start.
    bool countSome(std::int64_t bytes);
    // Once the count is whole: how many matches, and which of them `match` is (from 1:
    // the counted matches that start at or before it, so a find that overlaps a counted
    // match takes that one's number).
    std::optional<std::int64_t> total() const;
    std::optional<std::int64_t> ordinal(const TextMatch& match) const;

    // Replaces every match, in one pass and one step of undo; the caret keeps its place
    // in the text. Returns how many were replaced and where the caret goes; none when
    // the progress stopped it (the text is then as it was). Nothing found: 0, no change.
    using Replaced = TextSearch::Replaced;
    std::optional<Replaced> replaceAll(std::string_view replacement, std::int64_t caret,
                                       const SearchProgress& progress = {});

private:
    class State;
    std::unique_ptr<State> state_;
};

} // namespace velorn
