#pragma once

#include "document/byte_advances.h"
#include "document/line_index.h"
#include "document/undo_history.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velorn {

// Where a load's bytes come from, piece by piece.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `into` with up to `capacity` bytes; 0 at the end. Throws when reading fails.
    virtual std::size_t read(char* into, std::size_t capacity) = 0;
};

// Where a save's bytes go, piece by piece and in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view piece) = 0;
};

// One change of the text: `removed` bytes at `position` were replaced by `inserted`
// bytes. A whole-text replacement says so, and then covers the whole text.
struct TextChange {
    std::int64_t position = 0;
    std::int64_t removed = 0;
    std::int64_t inserted = 0;
    bool wholeText = false;
    // The bytes removed, for those who report the change (assistive technology); valid
    // during the call only, and empty for a whole-text replacement.
    std::string_view removedBytes;
};

// The memo's text: Windows-1250 bytes, lines joined by CR LF, no line end after the last
// line, NUL bytes kept. It joins rooms of its own: a GapBuffer holds the bytes, a
// LineIndex over blocks of the text maps lines to offsets and back in O(log n) and keeps
// the longest line, LineWidths (once advances are set) the widths, and UndoHistory the
// steps of undo. An edit costs in step with the edit and the gap's copy, not with the
// text. Positions are 64-bit.
//
// A position is a byte offset from 0 to size(); none lies between the CR and the LF of
// a line end, and an edit that would split one throws std::out_of_range.
class TextModel {
public:
    // The bytes of text that one count of line ends covers (a block holds up to twice it).
    static constexpr std::int64_t ChunkSize = LineIndex::Chunk;
    // The text holds less than 2 GiB: a load or an edit that would reach it throws
    // PlatformError "Text exceeds memo capacity" and leaves the text as it was.
    static constexpr std::int64_t Capacity = std::int64_t{1} << 31;

    TextModel();
    ~TextModel();
    TextModel(const TextModel&) = delete;
    TextModel& operator=(const TextModel&) = delete;

    // Replaces the whole text with the source's bytes, lone CR and lone LF turned into
    // CR LF, in one pass that also counts the lines and their lengths (widths under set
    // advances take a second pass at its end). `sizeHint` (the file's size, when known)
    // saves growing the buffer; the buffer grows in place where it must. When the bytes
    // equal the text, nothing changes: the history stays and no change fires. Otherwise
    // the history starts afresh and the change fires once. A source that throws leaves
    // the model as it was. Returns whether the text changed.
    bool load(ByteSource& source, std::int64_t sizeHint = 0);
    bool load(std::string_view bytes);

    // Writes the text in order, as the buffer's pieces, never as one string.
    void save(ByteSink& sink) const;
    // The bytes [position, position + length), clipped to the text, in the same way.
    void save(ByteSink& sink, std::int64_t position, std::int64_t length) const;

    std::int64_t size() const;
    char byteAt(std::int64_t position) const;
    // The bytes [position, position + length), clipped to the text.
    std::string bytes(std::int64_t position, std::int64_t length) const;
    std::string text() const { return bytes(0, size()); }

    // Calls `visit(span, position)` for the spans that hold the bytes [from, to) as they
    // stand, in order (at most two), `position` being where each starts in the text. The
    // spans are valid during the call only.
    using SpanVisit = std::function<void(std::string_view span, std::int64_t position)>;
    void forEachSpan(std::int64_t from, std::int64_t to, const SpanVisit& visit) const;

    // Lines: the first is 0; every line but the last ends with CR LF.
    std::int64_t lineCount() const;
    std::int64_t lineStart(std::int64_t line) const;
    // The length of the line without its line end.
    std::int64_t lineLength(std::int64_t line) const;
    // The line that holds `position` (a line end belongs to the line it ends).
    std::int64_t lineOf(std::int64_t position) const;
    // The length of the longest line, without its line end.
    std::int64_t longestLine() const;

    // Widths under the advances of the view's font: every byte advances 1 until they are
    // set, and then a tab goes to the next stop after the pen. Setting them counts the
    // widths again over the whole text; no change fires.
    void setAdvances(const ByteAdvances& advances);
    // The width of a line, its line end left out; the pen's place at `position` in its
    // line; and the widest line, kept up to date by every edit.
    std::int64_t lineWidth(std::int64_t line) const;
    std::int64_t xOf(std::int64_t position) const;
    std::int64_t widestLine() const;

    // The size the text stays below, Capacity unless set (a test sets less).
    void setCapacity(std::int64_t bytes) { capacity_ = bytes; }
    std::int64_t capacity() const { return capacity_; }

    // Inserts `bytes` at `position`, lone CR and lone LF turned into CR LF. Returns the
    // number of bytes inserted.
    std::int64_t insert(std::int64_t position, std::string_view bytes,
                        EditKind kind = EditKind::Other);
    void remove(std::int64_t position, std::int64_t length, EditKind kind = EditKind::Other);
    // Replaces `length` bytes at `position` with `bytes` in one step (typing over a
    // selection). Returns the number of bytes inserted.
    std::int64_t replace(std::int64_t position, std::int64_t length, std::string_view bytes,
                         EditKind kind = EditKind::Other);
    // Replaces the whole text with the bytes that `write` puts into the sink, in one pass
    // into a buffer of its own (lone CR and lone LF turned into CR LF, as a load does). It
    // is one step of undo that keeps the old text as one piece: the memory is that of the
    // old text and the new, never a record per change. `write` returns false to call it
    // off, and then the text is as it was. When the new text differs, the change fires
    // once, as a whole-text change. `sizeHint` saves growing the new buffer. Returns
    // whether the text changed. Throws as a load does, the text then as it was.
    bool rewrite(const std::function<bool(ByteSink&)>& write, std::int64_t sizeHint = 0);
    // Ends the step of undo that typing is adding to, so that the next edit starts one.
    void closeUndoStep();
    // The next edit joins the last step done, whatever its kind: two edits that the user
    // made as one (a selection dragged elsewhere) go back in one undo. The step ends with it.
    void joinNextEdit() { history_.joinNext(); }

    bool canUndo() const;
    bool canRedo() const;
    // Returns false when there is nothing to undo (or redo); fires the change once. A
    // step redone may be added to again, as before its undo.
    bool undo();
    bool redo();
    int undoSteps() const;

    // Called once per change of the text, after it, in the order they were added: the
    // views that show the text and the session that owns it each hear every change.
    using ChangeListener = std::function<void(const TextChange&)>;
    using ListenerId = int;
    ListenerId addChangeListener(ChangeListener listener);
    // Called before each change of the text, while it is still as it was: whoever lent a
    // part of it out (the primary selection) takes a copy now. The id is removed as above.
    ListenerId addBeforeChangeListener(std::function<void()> listener);
    void removeChangeListener(ListenerId id);

private:
    class Content;
    class ContentBuilder;
    // The bytes [position, position + length) as they stand, checked to split no line end.
    void checkRange(std::int64_t position, std::int64_t length) const;
    // Applies the step's operations, or swaps in the text it keeps, and reports the change
    // with the bytes it removed.
    void applyAndNotify(UndoHistory::Step& step, bool forward);
    void notify(const TextChange& change) const;
    void notifyBefore() const;

    std::unique_ptr<Content> content_;
    UndoHistory history_;
    std::vector<std::pair<ListenerId, ChangeListener>> listeners_;
    std::vector<std::pair<ListenerId, std::function<void()>>> beforeListeners_;
    ListenerId nextListener_ = 0;
    std::int64_t capacity_ = Capacity;
};

} // namespace velorn
