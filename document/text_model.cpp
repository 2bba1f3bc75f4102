/*
 * Keeps the memo's text as bytes together with its index of line ends and, once advances are set,
 * its line widths, and answers questions about lines and places from them. Loads and rewrites
 * stream through a builder that makes every line end CR LF, and the finished text replaces the old
 * one in a single step. Edits change the bytes in place, update the indexes and go into the undo
 * history. A change that goes through calls the before-listeners while the old text still stands
 * and the change listeners once the new one is in place. Text that comes out the same calls
 * neither.
 */
#include "document/text_model.h"

#include "document/gap_buffer.h"
#include "document/line_ends.h"
#include "document/line_index.h"
#include "document/line_widths.h"
#include "document/memory_budget.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace velorn {

namespace {

// Bytes read from a source at a time.
constexpr std::size_t ReadSize = std::size_t{1} << 18;
// Bytes handed to a sink at a time.
constexpr std::int64_t WriteSize = std::int64_t{1} << 20;

} // namespace

// The bytes and the indexes over them, built and replaced as one: a load or a rewrite
// builds a new one beside the old, and the undo of a rewrite keeps the old one whole. The
// widths are kept only once advances are set.
class TextModel::Content : public UndoHistory::WholeText {
public:
    // The indexes are built over these very bytes, so a whole text changes hands by its pointer
    // and is not copied member by member.
    Content(std::int64_t capacity, const ByteAdvances* advances)
        : bytes(capacity)
        , lines(bytes) {
        if (advances)
            widths = std::make_unique<LineWidths>(bytes, lines, *advances);
    }

    // Appends at the end during a load, counting the lines (and the widths) as they come.
    void append(std::string_view piece) {
        if (piece.empty())
            return;
        // The old size has to be taken before the append, since it tells both indexes where the
        // new bytes begin.
        const std::int64_t from = bytes.size();
        bytes.append(piece);
        lines.appendLoaded(from, bytes.size());
        if (widths)
            widths->appendLoaded(from, bytes.size());
    }
    void finishLoad() {
        lines.finishLoad();
        if (widths)
            widths->finishLoad();
    }

    // Null when no widths are kept; a load or rewrite hands this on, so the new text keeps widths
    // exactly when the old one did.
    const ByteAdvances* advances() const { return widths ? &widths->advances() : nullptr; }
    // The widths under `advances` (none: none kept), counted again if they were set
    // otherwise while this text was kept aside.
    void followAdvances(const ByteAdvances* advances) {
        if (!advances)
            widths.reset();
        else if (!widths || widths->advances() != *advances)
            widths = std::make_unique<LineWidths>(bytes, lines, *advances);
    }

    // Replaces `removed` bytes at `position` with `inserted`.
    void replace(std::int64_t position, std::int64_t removed, std::string_view inserted) {
        // The blocks the edit touches must be found while the old bytes are still there. The index
        // is then rebuilt over the span's new length: a touched span from 1000 to 3000 with 10
        // bytes removed and 30 inserted is cut up again as 2020 bytes.
        const LineIndex::Touched touched = lines.touched(position, removed);
        bytes.replace(position, removed, inserted);
        const auto length = static_cast<std::int64_t>(inserted.size());
        const LineIndex::Rechunked blocks =
            lines.rechunk(touched, touched.end - touched.start - removed + length);
        if (widths) {
            // The widths take over the new division into blocks first; only then do the block
            // numbers below mean the same in both indexes. The range is inclusive, hence the guard
            // against a count of 0.
            widths->follow(blocks);
            if (blocks.count > 0)
                widths->refreshWidest(blocks.first, blocks.first + blocks.count - 1);
        }
        // The line that runs on past the edit changed its length where its end lies.
        const std::int64_t block = lines.blockOfLineAfter(position + length);
        // A negative block means that no ended line follows the edit. Otherwise the block may lie
        // outside those cut up again, so its longest and widest lines are worked out separately.
        if (block >= 0) {
            lines.refreshLongest(block, block);
            if (widths)
                widths->refreshWidest(block, block);
        }
    }

    // The order matters: lines is built from bytes, and widths from both, so each must be declared
    // after what it is built from.
    GapBuffer bytes;
    LineIndex lines;
    std::unique_ptr<LineWidths> widths;
};

// Fills a new Content from bytes that arrive in pieces, lone CR and lone LF turned into
// CR LF on the way: what a load reads and what a rewrite writes go in alike.
class TextModel::ContentBuilder : public ByteSink {
public:
    // The buffer starts with room for the hint, a thirty-second more for line ends that grow from
    // one byte to two, and the least gap. A hint of 3200 asks for 3300 bytes plus that gap; a hint
    // that is too low is no error, as the capacity is checked on the real size.
    ContentBuilder(std::int64_t sizeHint, const ByteAdvances* advances, std::int64_t capacity)
        : content_(
              std::make_unique<Content>(sizeHint + sizeHint / 32 + GapBuffer::MinimumGap, advances))
        , capacity_(capacity) {}

    // Taken in slices, so that what is held besides the text stays small however large
    // the piece.
    void write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const std::size_t size = std::min(bytes.size(), ReadSize);
            piece_.clear();
            // One normaliser runs through all slices, because a CR that ends one slice may have
            // its LF at the start of the next.
            normaliser_.feed(bytes.substr(0, size), piece_);
            append();
            bytes.remove_prefix(size);
        }
    }
    // Gives out what the normaliser still holds, closes the indexes and hands the text over. The
    // builder is spent afterwards, since its content has been moved away.
    std::unique_ptr<Content> finish() {
        piece_.clear();
        normaliser_.finish(piece_);
        append();
        content_->finishLoad();
        return std::move(content_);
    }

private:
    void append() {
        content_->append(piece_);
        // The size is checked after line ends have grown, so a source below the limit can still
        // fail here. The text must stay strictly below the capacity.
        if (content_->bytes.size() >= capacity_)
            throw textExceedsCapacity();
    }

    std::unique_ptr<Content> content_;
    LineEndNormaliser normaliser_;
    std::string piece_;
    std::int64_t capacity_;
};

TextModel::TextModel()
    : content_(std::make_unique<Content>(0, nullptr)) {}

TextModel::~TextModel() = default;

// The current text stays in place until the new one is complete, so an exception from the source
// or the capacity check leaves text, history and listeners untouched.
bool TextModel::load(ByteSource& source, std::int64_t sizeHint) {
    ContentBuilder builder(sizeHint, content_->advances(), capacity_);
    std::unique_ptr<char[]> read(new char[ReadSize]);
    for (;;) {
        const std::size_t got = source.read(read.get(), ReadSize);
        if (got == 0)
            break;
        builder.write(std::string_view(read.get(), got));
    }
    std::unique_ptr<Content> loaded = builder.finish();
    // The comparison is made after line ends are normalised: a source of "a", LF, "b" equals a
    // text of "a", CR LF, "b". In that case false is returned and the undo history survives.
    if (loaded->bytes == content_->bytes)
        return false;
    notifyBefore();
    const std::int64_t before = size();
    content_ = std::move(loaded);
    history_.clear();
    notify({0, before, size(), true, {}});
    return true;
}

// Unlike a load, this can be undone: the old text moves whole into the history. False means that
// the writer gave up or that the result is the same text, and nothing has changed in either case.
bool TextModel::rewrite(const std::function<bool(ByteSink&)>& write, std::int64_t sizeHint) {
    ContentBuilder builder(sizeHint, content_->advances(), capacity_);
    if (!write(builder))
        return false;
    std::unique_ptr<Content> written = builder.finish();
    if (written->bytes == content_->bytes)
        return false;
    notifyBefore();
    std::unique_ptr<UndoHistory::WholeText>& kept = history_.recordWhole();
    // The size must be read before content_ is moved into the history, as size() goes through that
    // pointer.
    const std::int64_t before = size();
    kept = std::move(content_);
    content_ = std::move(written);
    notify({0, before, size(), true, {}});
    return true;
}

bool TextModel::load(std::string_view bytes) {
    class Source : public ByteSource {
    public:
        explicit Source(std::string_view bytes)
            : bytes_(bytes) {}
        // Once the view is used up the size is 0, which load takes as the end; an empty text ends
        // at the first read.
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
    content_->bytes.forEachPiece([&sink](std::string_view piece) {
        while (!piece.empty()) {
            // A piece can be as large as the text, so it is cut up: 2.5 MiB reach the sink as 1, 1
            // and 0.5 MiB.
            const std::size_t size = std::min(piece.size(), static_cast<std::size_t>(WriteSize));
            sink.write(piece.substr(0, size));
            piece.remove_prefix(size);
        }
    });
}

void TextModel::forEachSpan(std::int64_t from, std::int64_t to, const SpanVisit& visit) const {
    // The start is clamped first because it is the lower bound for the end; a reversed range thus
    // becomes an empty one.
    from = std::clamp<std::int64_t>(from, 0, size());
    to = std::clamp<std::int64_t>(to, from, size());
    content_->bytes.forEachSpan(
        from, to, [&visit](const char* begin, const char* end, std::int64_t at) {
            visit(std::string_view(begin, static_cast<std::size_t>(end - begin)), at);
        });
}

void TextModel::save(ByteSink& sink, std::int64_t position, std::int64_t length) const {
    std::int64_t at = 0;
    const std::int64_t end = position + length;
    content_->bytes.forEachPiece([&](std::string_view piece) {
        const auto pieceEnd = at + static_cast<std::int64_t>(piece.size());
        // Each piece is cut to its overlap with the range, and one without overlap skips the loop.
        // With pieces 0 to 10 and 10 to 25, position 8 and length 6 write bytes 8 to 10 of the
        // first and 10 to 14 of the second.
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
    return content_->bytes.size();
}

char TextModel::byteAt(std::int64_t position) const {
    if (position < 0 || position >= size())
        throw std::out_of_range("no byte at this position");
    return content_->bytes.at(position);
}

std::string TextModel::bytes(std::int64_t position, std::int64_t length) const {
    // A range that runs over is cut instead of refused: position 8 and length 5 in a text of 10
    // bytes give 2 bytes. The length is clamped against the position already corrected.
    position = std::clamp(position, std::int64_t{0}, size());
    length = std::clamp(length, std::int64_t{0}, size() - position);
    std::string result(static_cast<std::size_t>(length), '\0');
    content_->bytes.copy(position, length, result.data());
    return result;
}

std::int64_t TextModel::lineCount() const {
    // An empty text has one line, and a text that ends in CR LF has an empty last line.
    return content_->lines.lineEnds() + 1;
}

std::int64_t TextModel::lineStart(std::int64_t line) const {
    if (line < 0 || line >= lineCount())
        throw std::out_of_range("no such line");
    return line == 0 ? 0 : content_->lines.nthLineEnd(line) + 1;
}

std::int64_t TextModel::lineLength(std::int64_t line) const {
    const std::int64_t start = lineStart(line);
    const std::int64_t end =
        line + 1 < lineCount() ? content_->lines.nthLineEnd(line + 1) - 1 : size();
    return end - start;
}

std::int64_t TextModel::lineOf(std::int64_t position) const {
    // The place just after the last byte is allowed, as a caret can stand there.
    if (position < 0 || position > size())
        throw std::out_of_range("position outside the text");
    return content_->lines.lineEndsBefore(position);
}

std::int64_t TextModel::longestLine() const {
    // The index covers only lines that have a line end, so the last line is measured separately.
    return std::max(content_->lines.longestEndedLine(), lineLength(lineCount() - 1));
}

void TextModel::setAdvances(const ByteAdvances& advances) {
    // Refused before anything is replaced, so the widths in use stay as they were.
    const bool negative =
        advances.tabStop < 0 || std::any_of(advances.advance.begin(), advances.advance.end(),
                                            [](std::int64_t a) { return a < 0; });
    if (negative)
        throw std::invalid_argument("an advance below 0");
    content_->widths = std::make_unique<LineWidths>(content_->bytes, content_->lines, advances);
}

std::int64_t TextModel::lineWidth(std::int64_t line) const {
    // Without advances every byte counts as 1 wide, here as in xOf and widestLine.
    if (!content_->widths)
        return lineLength(line);
    const std::int64_t start = lineStart(line);
    return content_->widths->widthBetween(start, start + lineLength(line));
}

std::int64_t TextModel::xOf(std::int64_t position) const {
    const std::int64_t start = lineStart(lineOf(position));
    if (!content_->widths)
        return position - start;
    return content_->widths->widthBetween(start, position);
}

std::int64_t TextModel::widestLine() const {
    if (!content_->widths)
        return longestLine();
    return std::max(content_->widths->widestEndedLine(), lineWidth(lineCount() - 1));
}

void TextModel::checkRange(std::int64_t position, std::int64_t length) const {
    const std::int64_t end = position + length;
    if (position < 0 || length < 0 || end > size())
        throw std::out_of_range("range outside the text");
    // A place between CR and LF is refused at both ends of the range, so no edit can leave half a
    // line end behind. In "a", CR LF, "b" places 1 and 3 are fine and 2 is not.
    const auto splits = [this](std::int64_t at) {
        return at > 0 && at < size() && content_->bytes.at(at - 1) == '\r' &&
               content_->bytes.at(at) == '\n';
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

// Insert and remove both come through here. What can be refused is refused before the first
// listener runs, and the result is the length after line ends are normalised, which may exceed
// that of the bytes given.
std::int64_t TextModel::replace(std::int64_t position, std::int64_t length, std::string_view bytes,
                                EditKind kind) {
    checkRange(position, length);
    const bool plain = bytes.find_first_of("\r\n") == std::string_view::npos;
    std::string inserted = plain ? std::string(bytes) : normaliseLineEnds(bytes);
    if (length == 0 && inserted.empty())
        return 0;
    const auto insertedLength = static_cast<std::int64_t>(inserted.size());
    // The same strict limit as in a load: with a capacity of 100 and 90 bytes in place, replacing
    // 5 bytes by 14 leaves 99 and passes, while 15 would make 100 and throws.
    if (insertedLength - length >= capacity_ - size())
        throw textExceedsCapacity();
    // Copied out while the text still has these bytes; both the history and the listeners need
    // them after the change.
    std::string removed = this->bytes(position, length);
    notifyBefore();
    content_->replace(position, length, inserted);
    // The strings are moved into the history only after the text has taken the inserted bytes,
    // which is also why their length was taken earlier.
    const UndoHistory::Operation& kept =
        history_.record({position, std::move(removed), std::move(inserted)}, kind);
    notify({position, length, insertedLength, false, kept.removed});
    return insertedLength;
}

void TextModel::closeUndoStep() {
    history_.closeStep();
}

bool TextModel::canUndo() const {
    return history_.canUndo();
}

bool TextModel::canRedo() const {
    return history_.canRedo();
}

int TextModel::undoSteps() const {
    return history_.stepsDone();
}

bool TextModel::undo() {
    if (!canUndo())
        return false;
    // Undo and redo share one routine, and the flag alone gives the direction.
    applyAndNotify(*history_.undo(), false);
    return true;
}

bool TextModel::redo() {
    if (!canRedo())
        return false;
    applyAndNotify(*history_.redo(), true);
    return true;
}

void TextModel::applyAndNotify(UndoHistory::Step& step, bool forward) {
    if (step.wholeText) {
        // The text kept and the one in place change places, both ways alike.
        auto* const kept = static_cast<Content*>(step.wholeText.get());
        // Advances may have been set since this text was put aside, so its widths are brought up
        // to date before it takes its place.
        kept->followAdvances(content_->advances());
        notifyBefore();
        const std::int64_t before = size();
        // Ownership is let go first, since assigning over the pointer would otherwise delete the
        // kept text just before it is put in place.
        static_cast<void>(step.wholeText.release());
        step.wholeText = std::move(content_);
        content_.reset(kept);
        notify({0, before, size(), true, {}});
        return;
    }
    const std::vector<UndoHistory::Operation>& operations = step.operations;
    // The change is the span between the bytes before all operations and those after all
    // of them that none touched; the sizes alone find it, before anything is applied.
    const std::int64_t sizeBefore = size();
    std::int64_t start = sizeBefore;
    std::int64_t tail = sizeBefore;
    std::int64_t sizeNow = sizeBefore;
    // Each position holds in the text as its neighbours in the step left it. Undo therefore runs
    // from the last operation to the first, with removed and inserted exchanged.
    const auto each = [&](const auto& one) {
        if (forward) {
            for (const UndoHistory::Operation& operation : operations)
                one(operation.position, operation.removed, operation.inserted);
        } else {
            for (auto it = operations.rbegin(); it != operations.rend(); ++it)
                one(it->position, it->inserted, it->removed);
        }
    };
    each([&](std::int64_t position, const std::string& removed, const std::string& inserted) {
        const auto removedLength = static_cast<std::int64_t>(removed.size());
        start = std::min(start, position);
        // Tail is the smallest number of bytes left behind any operation. Take 10 bytes, then 1
        // replaced by 3 at place 2, then 1 removed at place 8: start is 2, and tail falls to 7 and
        // then to 12 - 8 - 1 = 3. Listeners hear that 5 bytes at 2 became 6.
        tail = std::min(tail, sizeNow - position - removedLength);
        sizeNow += static_cast<std::int64_t>(inserted.size()) - removedLength;
    });
    // Read before the operations are applied, while the old bytes of the whole span are still in
    // the text.
    const std::string removedBytes = bytes(start, sizeBefore - start - tail);
    notifyBefore();
    each([&](std::int64_t position, const std::string& removed, const std::string& inserted) {
        content_->replace(position, static_cast<std::int64_t>(removed.size()), inserted);
    });
    // One change is reported for the whole step, however many operations it has, so listeners do
    // not see the states in between.
    notify({start, sizeBefore - start - tail, size() - start - tail, false, removedBytes});
}

TextModel::ListenerId TextModel::addChangeListener(ChangeListener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

// Both kinds of listener draw their ids from one counter, so an id belongs to one entry only and
// removeChangeListener can look for it in both lists.
TextModel::ListenerId TextModel::addBeforeChangeListener(std::function<void()> listener) {
    beforeListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void TextModel::removeChangeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    std::erase_if(beforeListeners_, [id](const auto& entry) { return entry.first == id; });
}

void TextModel::notifyBefore() const {
    for (const auto& entry : beforeListeners_)
        entry.second();
}

void TextModel::notify(const TextChange& change) const {
    for (const auto& entry : listeners_)
        entry.second(change);
}

} // namespace velorn
