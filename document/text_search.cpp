#include "document/text_search.h"

#include "document/line_ends.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velorn {

namespace {

// A scan asks its progress after about this many bytes.
constexpr std::int64_t ProgressStep = std::int64_t{4} << 20;
// A backward find scans forward through windows of this size, from the end back.
constexpr std::int64_t BackwardWindow = std::int64_t{1} << 20;
// The most bytes that fold to one key that the vector scan looks for at once.
constexpr std::size_t VectorClass = 8;

// The bytes that compare as one key: a table to test one byte, and the bytes themselves
// for the vector scan when they are few.
struct ByteClass {
    std::array<bool, 256> holds{};
    std::array<std::uint8_t, VectorClass> bytes{};
    std::size_t count = 0;
};

ByteClass classOf(const std::array<std::uint8_t, 256>& key, std::uint8_t wanted) {
    ByteClass byteClass;
    for (int byte = 0; byte < 256; ++byte) {
        if (key[static_cast<std::size_t>(byte)] != wanted)
            continue;
        byteClass.holds[static_cast<std::size_t>(byte)] = true;
        if (byteClass.count < VectorClass)
            byteClass.bytes[byteClass.count] = static_cast<std::uint8_t>(byte);
        ++byteClass.count;
    }
    return byteClass;
}

} // namespace

// One scan for matches over the model's spans, each match's bytes read where they lie: in
// one span, or across the gap through a copy of the few bytes on either side of it.
class TextSearch::Scan {
public:
    Scan(const TextSearch& search, const TextModel& model)
        : search_(search)
        , model_(model)
        , length_(search.length())
        , first_(classOf(search.key_, static_cast<std::uint8_t>(search.keyed_.front())))
        , last_(classOf(search.key_, static_cast<std::uint8_t>(search.keyed_.back()))) {}

    // Calls `visit(start)` for each match that starts in [from, before), at or after
    // `resume` (each match moves it to its end, or with `overlapping` one past its start),
    // while `visit` returns true. Returns false when the progress stopped the scan.
    template <typename Visit>
    bool run(std::int64_t from, std::int64_t before, bool overlapping, Visit&& visit,
             const SearchProgress& progress) {
        const std::int64_t size = model_.size();
        from = std::max<std::int64_t>(from, 0);
        before = std::min(before, size - length_ + 1);
        resume_ = std::max(resume_, from);
        if (from >= before)
            return true;
        bool stopped = false;
        bool cancelled = false;
        std::string seam;
        std::int64_t seamAt = 0;
        const std::int64_t readTo = before + length_ - 1;
        const auto keep = static_cast<std::size_t>(length_ - 1);
        model_.forEachSpan(from, readTo, [&](std::string_view span, std::int64_t at) {
            if (stopped)
                return;
            const auto accept = [&](std::int64_t start) {
                if (!bounded(start))
                    return true;
                resume_ = overlapping ? start + 1 : start + length_;
                return visit(start);
            };
            if (!seam.empty()) {
                seam.append(span.substr(0, std::min(keep, span.size())));
                stopped = !scan(seam, seamAt, seamAt, std::min(at, before), accept);
            }
            const auto spanEnd = at + static_cast<std::int64_t>(span.size());
            for (std::int64_t chunk = at; !stopped && chunk < std::min(spanEnd, before);
                 chunk += ProgressStep) {
                if (progress && chunk > from && !progress(chunk - from, before - from)) {
                    stopped = cancelled = true;
                    break;
                }
                stopped = !scan(span, at, chunk, std::min({chunk + ProgressStep, spanEnd, before}),
                                accept);
            }
            const std::size_t tail = std::min(keep, span.size());
            seam.assign(span.substr(span.size() - tail));
            seamAt = spanEnd - static_cast<std::int64_t>(tail);
        });
        if (!stopped)
            resume_ = std::max(resume_, before);
        return !cancelled;
    }

    std::int64_t resume() const { return resume_; }

private:
    std::uint8_t key(char byte) const { return search_.key_[static_cast<std::uint8_t>(byte)]; }
    static bool lineEndBetween(char before, char after) { return before == '\r' && after == '\n'; }

    // Whether the bytes equal the text to find, compared as keys.
    bool equalAt(const char* bytes) const {
        const std::string& keyed = search_.keyed_;
        for (std::int64_t each = 0; each < length_; ++each)
            if (key(bytes[each]) !=
                static_cast<std::uint8_t>(keyed[static_cast<std::size_t>(each)]))
                return false;
        return true;
    }
    // Whether bytes that compare equal at `start` keep to a match's bounds: no half of a
    // line end, and with whole words the bounds of a word.
    bool bounded(std::int64_t start) const {
        const std::int64_t end = start + length_;
        const std::int64_t size = model_.size();
        const char first = model_.byteAt(start);
        const char last = model_.byteAt(end - 1);
        const char before = start > 0 ? model_.byteAt(start - 1) : '\0';
        const char after = end < size ? model_.byteAt(end) : '\0';
        if (start > 0 && lineEndBetween(before, first))
            return false;
        if (end < size && lineEndBetween(last, after))
            return false;
        if (!search_.options_.wholeWords)
            return true;
        const auto kind = [this](char byte) {
            return search_.wordClass_[static_cast<std::uint8_t>(byte)];
        };
        if (start > 0 && kind(first) != 0 && kind(before) == kind(first))
            return false;
        return !(end < size && kind(last) != 0 && kind(after) == kind(last));
    }

    // The candidates that start in [from, to) (positions in the text) within `bytes`,
    // which start at `at` in the text; each whose bytes fit in `bytes` is compared. Calls
    // `accept(start)` for each match in order, at or after resume_. Returns false when
    // `accept` stopped it.
    template <typename Accept>
    bool scan(std::string_view bytes, std::int64_t at, std::int64_t from, std::int64_t to,
              Accept&& accept) {
        const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto size = static_cast<std::int64_t>(bytes.size());
        std::int64_t i = std::max(from, resume_) - at;
        const std::int64_t end = std::min(to - at, size - length_ + 1);
        if (search_.exact_) {
            while (i < end) {
                const void* found =
                    ::memmem(data + i, static_cast<std::size_t>(end - i + length_ - 1),
                             search_.needle_.data(), static_cast<std::size_t>(length_));
                if (found == nullptr)
                    return true;
                const std::int64_t start = static_cast<const unsigned char*>(found) - data;
                if (!accept(at + start))
                    return false;
                i = std::max(start + 1, resume_ - at);
            }
            return true;
        }
        const std::int64_t lastOffset = length_ - 1;
#if defined(__SSE2__)
        // The last byte's class narrows the candidates when it is small enough to look for.
        const std::size_t lastCount = last_.count <= VectorClass ? last_.count : 0;
        if (first_.count <= VectorClass) {
            __m128i firsts[VectorClass];
            __m128i lasts[VectorClass];
            for (std::size_t k = 0; k < first_.count; ++k)
                firsts[k] = _mm_set1_epi8(static_cast<char>(first_.bytes[k]));
            for (std::size_t k = 0; k < lastCount; ++k)
                lasts[k] = _mm_set1_epi8(static_cast<char>(last_.bytes[k]));
            while (i + 16 <= end) {
                const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
                const __m128i tail =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + lastOffset));
                __m128i headHits = _mm_setzero_si128();
                for (std::size_t k = 0; k < first_.count; ++k)
                    headHits = _mm_or_si128(headHits, _mm_cmpeq_epi8(head, firsts[k]));
                __m128i tailHits = lastCount == 0 ? _mm_set1_epi8(-1) : _mm_setzero_si128();
                for (std::size_t k = 0; k < lastCount; ++k)
                    tailHits = _mm_or_si128(tailHits, _mm_cmpeq_epi8(tail, lasts[k]));
                auto hits =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(headHits, tailHits)));
                std::int64_t next = i + 16;
                while (hits != 0) {
                    const std::int64_t start = i + __builtin_ctz(hits);
                    hits &= hits - 1;
                    if (start < resume_ - at || !equalAt(bytes.data() + start))
                        continue;
                    if (!accept(at + start))
                        return false;
                    next = std::max(next, resume_ - at);
                }
                i = next;
            }
        }
#endif
        for (; i < end; ++i) {
            if (!first_.holds[data[i]] || !last_.holds[data[i + lastOffset]] ||
                !equalAt(bytes.data() + i))
                continue;
            if (!accept(at + i))
                return false;
            i = std::max(i, resume_ - at - 1);
        }
        return true;
    }

    const TextSearch& search_;
    const TextModel& model_;
    const std::int64_t length_;
    const ByteClass first_;
    const ByteClass last_;
    std::int64_t resume_ = 0;
};

std::array<std::uint8_t, 256> searchKey(const SearchFolding& folding, SearchOptions options) {
    std::array<std::uint8_t, 256> key{};
    for (int byte = 0; byte < 256; ++byte) {
        auto each = static_cast<std::uint8_t>(byte);
        if (options.ignoreMarks)
            each = folding.markFold[each];
        if (!options.matchCase)
            each = folding.caseFold[each];
        key[static_cast<std::size_t>(byte)] = each;
    }
    return key;
}

TextSearch::TextSearch(std::string needle, SearchOptions options, const SearchFolding& folding)
    : needle_(std::move(needle))
    , options_(options)
    , key_(searchKey(folding, options))
    , wordClass_(folding.wordClass) {
    exact_ = true;
    for (int byte = 0; byte < 256; ++byte)
        exact_ = exact_ && key_[static_cast<std::size_t>(byte)] == byte;
    keyed_.reserve(needle_.size());
    for (const char byte : needle_)
        keyed_.push_back(static_cast<char>(key_[static_cast<std::uint8_t>(byte)]));
}

std::optional<TextMatch> TextSearch::next(const TextModel& model, std::int64_t from,
                                          const SearchProgress& progress) const {
    return firstIn(model, from, model.size(), progress);
}

std::optional<TextMatch> TextSearch::previous(const TextModel& model, std::int64_t to,
                                              const SearchProgress& progress) const {
    return lastIn(model, 0, to, progress);
}

std::optional<TextMatch> TextSearch::firstIn(const TextModel& model, std::int64_t from,
                                             std::int64_t before,
                                             const SearchProgress& progress) const {
    if (empty())
        return std::nullopt;
    std::optional<TextMatch> found;
    Scan scan(*this, model);
    const bool whole = scan.run(
        from, before, true,
        [&](std::int64_t start) {
            found = TextMatch{start, length()};
            return false;
        },
        progress);
    return whole ? found : std::nullopt;
}

// Forward through windows from the end back, so that the fast forward scan serves both.
std::optional<TextMatch> TextSearch::lastIn(const TextModel& model, std::int64_t from,
                                            std::int64_t to, const SearchProgress& progress) const {
    if (empty())
        return std::nullopt;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, model.size());
    const std::int64_t window = std::max(BackwardWindow, 4 * length());
    std::int64_t end = to;
    std::int64_t sinceProgress = 0;
    while (end - from >= length()) {
        const std::int64_t start = std::max(from, end - window);
        std::optional<TextMatch> found;
        Scan scan(*this, model);
        scan.run(start, end - length() + 1, true,
                 [&](std::int64_t at) {
                     found = TextMatch{at, length()};
                     return true;
                 },
                 {});
        if (found)
            return found;
        if (start == from)
            break;
        sinceProgress += end - start;
        if (progress && sinceProgress >= ProgressStep) {
            sinceProgress = 0;
            if (!progress(to - start, to - from))
                return std::nullopt;
        }
        end = start + length() - 1;
    }
    return std::nullopt;
}

std::optional<TextSearch::Count> TextSearch::count(const TextModel& model, std::int64_t from,
                                                   std::int64_t before,
                                                   const SearchProgress& progress) const {
    if (empty())
        return Count{0, std::max(from, before)};
    Count counted;
    Scan scan(*this, model);
    if (!scan.run(
            from, before, false,
            [&counted](std::int64_t) {
                ++counted.matches;
                return true;
            },
            progress))
        return std::nullopt;
    counted.resume = std::max(scan.resume(), before);
    return counted;
}

bool TextSearch::forEachMatch(const TextModel& model, std::int64_t from, std::int64_t before,
                              const MatchVisit& visit, const SearchProgress& progress) const {
    if (empty())
        return true;
    bool goOn = true;
    Scan scan(*this, model);
    const bool whole = scan.run(
        from, before, false,
        [&](std::int64_t start) {
            goOn = visit(TextMatch{start, length()});
            return goOn;
        },
        progress);
    return whole && goOn;
}

std::optional<TextSearch::Replaced>
TextSearch::writeReplaced(const TextModel& model, std::string_view replacement, std::int64_t caret,
                          ByteSink& sink, const SearchProgress& progress) const {
    const std::string written = normaliseLineEnds(replacement);
    const auto grown = static_cast<std::int64_t>(written.size()) - length();
    Replaced replaced{0, caret};
    std::int64_t copied = 0;
    const bool whole = forEachMatch(
        model, 0, model.size(),
        [&](const TextMatch& match) {
            model.save(sink, copied, match.position - copied);
            sink.write(written);
            copied = match.position + match.length;
            if (caret >= copied)
                replaced.caret += grown;
            else if (caret > match.position)
                replaced.caret = match.position + replaced.count * grown +
                                 static_cast<std::int64_t>(written.size());
            ++replaced.count;
            return true;
        },
        progress);
    if (!whole)
        return std::nullopt;
    model.save(sink, copied, model.size() - copied);
    return replaced;
}

// The count of the matches keeps checkpoints: where a scan may go on from, and how many
// matches lie before it. They are about a slice apart, so their memory follows the
// text's size, never the number of matches. A change keeps those before it, and those
// after it wait, moved by the change, for the count to meet one of them in step.
class TextFinder::State {
public:
    // Checkpoints are at least this far apart, so an ordinal scans about as much.
    static constexpr std::int64_t Slice = std::int64_t{1} << 20;

    struct Checkpoint {
        std::int64_t resume = 0;
        std::int64_t count = 0;
    };

    State(TextModel& model, const SearchFolding& folding)
        : model_(model)
        , folding_(folding) {
        listener_ = model_.addChangeListener([this](const TextChange& change) { changed(change); });
    }
    ~State() { model_.removeChangeListener(listener_); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setNeedle(std::string needle, SearchOptions options) {
        search_.emplace(std::move(needle), options, folding_);
        restart();
    }
    bool hasNeedle() const { return search_ && !search_->empty(); }
    const TextSearch& search() const { return *search_; }
    TextModel& model() { return model_; }

    bool countSome(std::int64_t bytes) {
        if (!hasNeedle())
            return true;
        const std::int64_t lastStart = model_.size() - search_->length();
        while (!whole_) {
            const Checkpoint frontier = counted_.back();
            if (frontier.resume > lastStart) {
                whole_ = true;
                break;
            }
            if (meetsAhead(frontier))
                continue;
            if (bytes <= 0)
                break;
            std::int64_t before = std::min(frontier.resume + std::min(Slice, bytes), lastStart + 1);
            if (!ahead_.empty())
                before = std::min(before, ahead_.front().resume);
            const auto slice = search_->count(model_, frontier.resume, before);
            bytes -= before - frontier.resume;
            advance(Checkpoint{slice->resume, frontier.count + slice->matches});
        }
        return whole_;
    }

    std::optional<std::int64_t> total() const {
        if (!hasNeedle())
            return 0;
        return whole_ ? std::optional<std::int64_t>(counted_.back().count) : std::nullopt;
    }

    std::optional<std::int64_t> ordinal(const TextMatch& match) const {
        if (!hasNeedle() || !whole_)
            return std::nullopt;
        const auto after = std::upper_bound(
            counted_.begin(), counted_.end(), match.position,
            [](std::int64_t position, const Checkpoint& each) { return position < each.resume; });
        const Checkpoint& from = *std::prev(after);
        return from.count + search_->count(model_, from.resume, match.position + 1)->matches;
    }

private:
    void restart() {
        counted_.assign(1, Checkpoint{});
        whole_ = false;
        ahead_.clear();
        aheadWhole_ = false;
    }

    // Adds the frontier, replacing the last one while it is less than a slice on.
    void advance(const Checkpoint& frontier) {
        if (counted_.size() >= 2 && frontier.resume - counted_[counted_.size() - 2].resume < Slice)
            counted_.back() = frontier;
        else
            counted_.push_back(frontier);
    }

    // The count has come, in step, to a checkpoint that was beyond a change: from there on
    // the text and so the count are as they were.
    bool meetsAhead(const Checkpoint& frontier) {
        while (!ahead_.empty() && ahead_.front().resume < frontier.resume)
            ahead_.erase(ahead_.begin());
        if (ahead_.empty() || ahead_.front().resume != frontier.resume)
            return false;
        const std::int64_t shift = frontier.count - ahead_.front().count;
        for (auto each = ahead_.begin() + 1; each != ahead_.end(); ++each)
            advance(Checkpoint{each->resume, each->count + shift});
        whole_ = aheadWhole_;
        ahead_.clear();
        return true;
    }

    void changed(const TextChange& change) {
        if (!hasNeedle())
            return;
        if (change.wholeText) {
            restart();
            return;
        }
        const std::int64_t length = search_->length();
        const std::int64_t changeEnd = change.position + change.removed;
        const std::int64_t shift = change.inserted - change.removed;
        // A scan from a checkpoint reads from the byte before it; one up to a checkpoint
        // read the byte after the last match's end.
        const auto beyond = [&](const Checkpoint& each) { return each.resume > changeEnd; };
        const auto shifted = [&](std::vector<Checkpoint> from) {
            std::vector<Checkpoint> kept;
            for (const Checkpoint& each : from)
                if (beyond(each))
                    kept.push_back(Checkpoint{each.resume + shift, each.count});
            return kept;
        };
        if (ahead_.empty()) {
            ahead_ = shifted(counted_);
            aheadWhole_ = whole_;
        } else {
            ahead_ = shifted(ahead_);
        }
        while (counted_.size() > 1 && counted_.back().resume + length > change.position)
            counted_.pop_back();
        whole_ = false;
    }

    TextModel& model_;
    const SearchFolding folding_;
    std::optional<TextSearch> search_;
    TextModel::ListenerId listener_ = 0;
    std::vector<Checkpoint> counted_{Checkpoint{}};
    bool whole_ = false;
    // Checkpoints of an earlier count beyond the changes since, in today's positions;
    // their counts are their own, to be put in step when the count meets one.
    std::vector<Checkpoint> ahead_;
    bool aheadWhole_ = false;
};

TextFinder::TextFinder(TextModel& model, const SearchFolding& folding)
    : state_(std::make_unique<State>(model, folding)) {}

TextFinder::~TextFinder() = default;

void TextFinder::setNeedle(std::string needle, SearchOptions options) {
    state_->setNeedle(std::move(needle), options);
}

bool TextFinder::hasNeedle() const {
    return state_->hasNeedle();
}

TextFinder::Found TextFinder::findNext(std::int64_t from, const SearchProgress& progress) {
    if (!hasNeedle())
        return {};
    const TextSearch& search = state_->search();
    const TextModel& model = state_->model();
    if (auto match = search.next(model, from, progress))
        return Found{match, false};
    auto wrapped = search.firstIn(model, 0, from, progress);
    return Found{wrapped, wrapped.has_value()};
}

TextFinder::Found TextFinder::findPrevious(std::int64_t to, const SearchProgress& progress) {
    if (!hasNeedle())
        return {};
    const TextSearch& search = state_->search();
    const TextModel& model = state_->model();
    if (auto match = search.previous(model, to, progress))
        return Found{match, false};
    auto wrapped = search.lastIn(model, to - search.length() + 1, model.size(), progress);
    return Found{wrapped, wrapped.has_value()};
}

std::optional<TextFinder::Replaced> TextFinder::replaceAll(std::string_view replacement,
                                                           std::int64_t caret,
                                                           const SearchProgress& progress) {
    const Replaced none{0, caret};
    if (!hasNeedle() || state_->total() == 0)
        return none;
    TextModel& model = state_->model();
    const TextSearch& search = state_->search();
    bool stopped = false;
    const SearchProgress watched = [&](std::int64_t done, std::int64_t total) {
        stopped = progress && !progress(done, total);
        return !stopped;
    };
    // Nothing to replace is no change at all: no step of undo, no change event.
    if (!search.next(model, 0, watched))
        return stopped ? std::nullopt : std::optional<Replaced>(none);
    const auto grown =
        static_cast<std::int64_t>(normaliseLineEnds(replacement).size()) - search.length();
    const std::int64_t sizeHint =
        model.size() + std::max<std::int64_t>(0, grown) * state_->total().value_or(0);
    std::optional<Replaced> replaced;
    model.rewrite(
        [&](ByteSink& sink) {
            replaced = search.writeReplaced(model, replacement, caret, sink, progress);
            return replaced.has_value();
        },
        sizeHint);
    return replaced;
}

bool TextFinder::countSome(std::int64_t bytes) {
    return state_->countSome(bytes);
}

std::optional<std::int64_t> TextFinder::total() const {
    return state_->total();
}

std::optional<std::int64_t> TextFinder::ordinal(const TextMatch& match) const {
    return state_->ordinal(match);
}

} // namespace velorn
