#include "ui/memo_edit.h"

#include "platform/application_title.h"
#include "platform/title_bar.h"
#include "services/services.h"
#include "ui/windows1250.h"

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <new>

namespace velorn {

namespace {

// The memo's own copies carry their bytes as well, so that a NUL byte copied inside the
// editor pastes as that byte, not as the symbol that shows it.
const QString BytesFormat = QStringLiteral("application/x-velorn-windows-1250");

// The progress of a long load.
constexpr int LoadProgressSteps = 1000;
const char16_t* const LoadProgressLabel = u"Načítání souboru…";
const char16_t* const CancelLabel = u"Zrušit";
// The most lines that go into the document at once: about 20 ms of work.
constexpr std::size_t LinesPerInsertion = 8192;
// The text put back piece by piece: a piece of the document's own size.
constexpr std::size_t ReplayPieceSize = 2 * TextLoad::ReadSize;

// The editor's own line breaks inside a text, as the clipboard carries them.
QString withNewlines(QString text) {
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

bool hasLoneLineEnds(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return true;
        if (bytes[i] == '\r') {
            if (i + 1 == bytes.size() || bytes[i + 1] != '\n')
                return true;
            ++i;
        }
    }
    return false;
}

} // namespace

MemoEdit::MemoEdit(QWidget* parent)
    : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    watchDocument();
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacing_)
            emit textReallyChanged();
    });
}

void MemoEdit::watchDocument() {
    connect(document(), &QTextDocument::contentsChanged, this, [this] { bytes_.reset(); });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { stepAdded_ = true; });
    connect(document(), &QTextDocument::contentsChange, this, &MemoEdit::keepToTheTable);
}

// Text that reaches the document past the widget's own ways in (assistive technology
// writes to it directly) is mended here, so that the screen still shows the bytes a save
// writes. Its undo history goes, since a step back would bring the character back.
void MemoEdit::keepToTheTable(int position, int /*removed*/, int added) {
    QTextDocument* doc = document();
    // Undo and redo bring back what the memo held before, the symbol of a loaded NUL
    // byte too: they move through the steps of undo without adding one.
    const int steps = doc->availableUndoSteps();
    const bool undoOrRedo = !stepAdded_ && steps != undoSteps_;
    undoSteps_ = steps;
    stepAdded_ = false;
    // Replacements come from bytes, which are in the table already: a large load is not
    // read through once more.
    if (replacing_ || ownBytes_ || undoOrRedo || added <= 0)
        return;
    QTextCursor range(doc);
    range.setPosition(position);
    range.setPosition(std::min(position + added, doc->characterCount() - 1),
                      QTextCursor::KeepAnchor);
    // One unit per position: a break between blocks reads as the paragraph separator.
    const QString inserted = range.selectedText();
    const QString kept = keptToWindows1250(inserted);
    if (kept == inserted)
        return;
    range.insertText(kept);
    doc->clearUndoRedoStacks();
    undoSteps_ = doc->availableUndoSteps();
    stepAdded_ = false;
}

const std::string& MemoEdit::text() const {
    // The raw text: toPlainText() would turn the no-break space into a space.
    if (!bytes_)
        bytes_ = encodeWindows1250(document()->toRawText());
    return *bytes_;
}

bool MemoEdit::holds(const std::string& bytes) const {
    if (bytes_)
        return *bytes_ == bytes;
    // Every character is one byte and every break between blocks two (CR LF), so a
    // different length tells without reading the text out.
    const QTextDocument* doc = document();
    const auto length = static_cast<std::size_t>(doc->characterCount() - 1) +
                        static_cast<std::size_t>(doc->blockCount() - 1);
    return length == bytes.size() && text() == bytes;
}

void MemoEdit::replaceText(const std::string& bytes) {
    // The editor holds line breaks only as CR LF.
    if (hasLoneLineEnds(bytes)) {
        replaceText(normaliseLineEnds(bytes));
        return;
    }
    if (holds(bytes))
        return;
    {
        const QScopedValueRollback quiet(replacing_, true);
        setPlainText(decodeWindows1250(bytes));
    }
    bytes_ = bytes;
    emit textReallyChanged();
}

QMimeData* MemoEdit::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QString selected = textCursor().selectedText();
    data->setText(withNewlines(selected));
    data->setData(BytesFormat, QByteArray::fromStdString(encodeWindows1250(selected)));
    return data;
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasFormat(BytesFormat)) {
        // Bytes the memo held itself: each goes back as it was.
        const QByteArray bytes = source->data(BytesFormat);
        QString text =
            decodeWindows1250(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QScopedValueRollback trusted(ownBytes_, true);
        insertPlainText(text);
        ensureCursorVisible();
        return;
    }
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Every line break becomes a break between blocks, and what the table cannot hold
    // a '?', within the same step of undo.
    insertPlainText(keptToWindows1250(withNewlines(source->text())));
    ensureCursorVisible();
}

void MemoEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString kept = keptToWindows1250(event->commitString());
    if (kept == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent mended(event->preeditString(), event->attributes());
    mended.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&mended);
    event->setAccepted(mended.isAccepted());
}

void MemoEdit::keyPressEvent(QKeyEvent* event) {
    // Tab and Shift+Tab only move the focus; where there is nowhere to go they do nothing.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    const QString kept = keptToWindows1250(event->text());
    if (kept != event->text()) {
        QKeyEvent mended(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                         event->nativeVirtualKey(), event->nativeModifiers(), kept,
                         event->isAutoRepeat(), static_cast<quint16>(event->count()));
        keyPressEvent(&mended);
        event->setAccepted(mended.isAccepted());
        return;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would insert a line separator inside the block; the text knows
        // only one kind of line break.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), event->count());
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// One load from a file: the memo read-only and marked as loading, the progress dialog
// when asked for, and the document built piece by piece. Its end puts the memo back,
// unless the memo went away meanwhile.
class MemoEdit::Load {
public:
    Load(MemoEdit& memo, std::int64_t total, bool showProgress)
        : memo_(&memo)
        , turn_(memo.eventLoopTurn_)
        , timing_(memo.loadTiming_)
        , total_(total)
        , wasReadOnly_(memo.isReadOnly()) {
        memo.loading_ = true;
        memo.replacing_ = true;
        memo.setReadOnly(true);
        if (showProgress) {
            progress_ = new QProgressDialog(memo.window());
            // As every other box of the program; else the window manager shows the
            // binary's name.
            progress_->setWindowTitle(applicationTitle());
            keepFromMaximising(*progress_);
            progress_->setLabelText(QString::fromUtf16(LoadProgressLabel));
            // For a binary file opened by mistake.
            progress_->setCancelButtonText(QString::fromUtf16(CancelLabel));
            progress_->setAutoReset(false);
            progress_->setAutoClose(false);
            progress_->setMinimumDuration(timing_.progressDelayMs);
            progress_->setRange(0, LoadProgressSteps);
            progress_->setValue(0);
        }
        emit memo.loadRunning(true);
        sinceTurn_.start();
    }
    ~Load() {
        delete progress_.data();
        if (!memo_)
            return;
        if (building_)
            memo_->document()->setUndoRedoEnabled(undoWasEnabled_);
        memo_->replacing_ = false;
        memo_->loading_ = false;
        memo_->setReadOnly(wasReadOnly_);
        emit memo_->loadRunning(false);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    bool building() const { return building_; }

    // While a question about the file waits for the user, the progress of the load does
    // not come up over it at 0 %; it starts counting again once answered.
    Utf8Question holdingProgress(const Utf8Question& ask) {
        if (!ask)
            return {};
        return [this, ask](const Utf8Findings& findings) {
            const bool hold = progress_ && !progress_->isVisible();
            if (hold)
                progress_->reset();
            const Utf8Answer answer = ask(findings);
            if (hold && progress_)
                progress_->setValue(0);
            return answer;
        };
    }

    // The text is replaced from here on: the document starts empty, without undo.
    void begin() {
        QTextDocument* doc = memo_->document();
        undoWasEnabled_ = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        doc->clear();
        end_ = QTextCursor(doc);
        building_ = true;
    }

    // Appends a piece that does not end between CR and LF. Only whole lines go in, each
    // once: a line still open waits for its end, so that no line is laid out again and
    // again as it grows.
    void append(std::string_view bytes) {
        const std::size_t lastBreak = bytes.rfind("\r\n");
        if (lastBreak == std::string_view::npos) {
            openLine_.append(bytes);
            return;
        }
        const std::size_t whole = lastBreak + 2;
        if (openLine_.empty()) {
            insert(bytes.substr(0, whole));
        } else {
            openLine_.append(bytes.substr(0, whole));
            insert(openLine_);
            openLine_.clear();
            openLine_.shrink_to_fit();
        }
        openLine_.assign(bytes.substr(whole));
    }

    // Appends a longer text in pieces, with a turn of the event loop after each.
    void replay(std::string_view bytes) {
        while (!bytes.empty()) {
            std::size_t size = std::min(bytes.size(), ReplayPieceSize);
            if (size < bytes.size() && bytes[size - 1] == '\r' && bytes[size] == '\n')
                ++size;
            append(bytes.substr(0, size));
            bytes.remove_prefix(size);
            turn();
        }
    }

    // The last line goes in; the document as a fresh text leaves it: no undo history,
    // unmodified, the cursor at the start.
    void finish() {
        if (!openLine_.empty())
            insert(openLine_);
        openLine_.clear();
        QTextDocument* doc = memo_->document();
        doc->setUndoRedoEnabled(undoWasEnabled_);
        doc->setModified(false);
        building_ = false;
        end_ = QTextCursor();
        memo_->setTextCursor(QTextCursor(doc));
        memo_->ensureCursorVisible();
    }

    // Puts `bytes` back as the whole text after a failed load.
    void restore(const std::string& bytes) {
        openLine_.clear();
        finish();
        memo_->setPlainText(decodeWindows1250(bytes));
    }

    // `done` bytes of the file have been taken: the dialog moves and the loop turns.
    void advance(std::int64_t done) {
        if (progress_ && total_ > 0)
            progress_->setValue(
                static_cast<int>(std::min(done, total_) * LoadProgressSteps / total_));
        turn();
    }

    void turn() {
        if (!turn_ || sinceTurn_.elapsed() < timing_.turnGapMs)
            return;
        turn_->turn();
        if (!memo_)
            throw Abandoned{};
        if (progress_ && progress_->wasCanceled())
            throw LoadCancelled{};
        sinceTurn_.start();
    }

private:
    // Inserts whole lines, the last one perhaps without its end, a bounded number of
    // lines at a time with a turn between: each line costs the document as much as a
    // good many bytes. A long line keeps its layout once drawn: laid out again at each
    // repaint, it would hold the window for as long as its first layout took.
    void insert(std::string_view lines) {
        while (!lines.empty()) {
            std::size_t size = 0;
            for (std::size_t breaks = 0; size < lines.size() && breaks < LinesPerInsertion;
                 ++breaks) {
                const std::size_t end = lines.find('\n', size);
                size = end == std::string_view::npos ? lines.size() : end + 1;
            }
            const std::size_t firstEnd = std::min(lines.find("\r\n"), lines.size());
            if (static_cast<std::int64_t>(firstEnd) >= TextShape::LongLine)
                end_.block().layout()->setCacheEnabled(true);
            end_.insertText(decodeWindows1250(lines.substr(0, size)));
            lines.remove_prefix(size);
            if (!lines.empty())
                turn();
        }
    }

    QPointer<MemoEdit> memo_;
    const std::shared_ptr<EventLoopTurn> turn_;
    const LoadTiming timing_;
    QPointer<QProgressDialog> progress_;
    std::int64_t total_;
    bool wasReadOnly_;
    bool undoWasEnabled_ = true;
    bool building_ = false;
    QTextCursor end_;
    // The line read so far whose end has not come yet.
    std::string openLine_;
    QElapsedTimer sinceTurn_;
};

void MemoEdit::loadFromFile(const std::string& name) {
    load(name, false);
}

void MemoEdit::openFromFile(const std::string& name, const Utf8Question& askUtf8) {
    load(name, true, askUtf8);
}

void MemoEdit::load(const std::string& name, bool showProgress, const Utf8Question& askUtf8) {
    try {
        loadInPieces(name, showProgress, askUtf8);
    } catch (const std::bad_alloc&) {
        throw textExceedsCapacity();
    }
}

std::int64_t MemoEdit::textSize() const {
    if (bytes_)
        return static_cast<std::int64_t>(bytes_->size());
    // Every character is one byte and every break between blocks two (CR LF).
    const QTextDocument* doc = document();
    return std::int64_t{doc->characterCount() - 1} + std::int64_t{doc->blockCount() - 1};
}

std::int64_t MemoEdit::memoryNeed(const TextShape& shape) const {
    // Figures measured on Qt's document, with room to spare: its text and the piece being
    // decoded, each line's block, the layout of the long lines once drawn (of the longest
    // one while it is drawn), the line still open and its decoded copy; then the larger of
    // the text of before, kept as bytes for a failure and read out of the document to get
    // them, and the new text read out of the document the same way by a later Save, so
    // that a Save never needs more than the load was let take.
    constexpr std::int64_t PerByte = 3;
    constexpr std::int64_t PerLine = 240;
    constexpr std::int64_t LayoutPerByte = 48;
    constexpr std::int64_t OpenLinePerByte = 5;
    constexpr std::int64_t KeptPerByte = 4;
    constexpr std::int64_t Pieces = 8 * static_cast<std::int64_t>(TextLoad::ReadSize);
    const std::int64_t laidOut = std::max(shape.longestLine, shape.longLineBytes);
    return PerByte * shape.bytes + PerLine * shape.lines + LayoutPerByte * laidOut +
           OpenLinePerByte * shape.longestLine + KeptPerByte * std::max(textSize(), shape.bytes) +
           Pieces;
}

void MemoEdit::loadInPieces(const std::string& name, bool showProgress,
                            const Utf8Question& askUtf8) {
    TextLoad file(name);
    if (askUtf8)
        file.checkUtf8(&windows1250Byte);
    Load load(*this, file.fileSize(), showProgress);
    // Nothing is touched before the memory the text needs is known to be there; a file
    // that grows meanwhile brings only what fits in the room left over.
    file.allowGrowth(checkCapacity(file.scan([&load] { load.turn(); })));
    file.answerUtf8(load.holdingProgress(askUtf8));

    // The text of before, compared with the file as it arrives: while they agree, the
    // document is left alone, so an equal file changes nothing and fires no event.
    text();
    std::string before = std::move(*bytes_);
    bytes_.reset();
    std::size_t matched = 0;
    std::string piece;
    try {
        while (file.next(piece)) {
            if (!load.building()) {
                if (before.compare(matched, piece.size(), piece) == 0) {
                    matched += piece.size();
                    load.advance(file.bytesRead());
                    continue;
                }
                load.begin();
                load.replay(std::string_view(before).substr(0, matched));
            }
            load.append(piece);
            load.advance(file.bytesRead());
        }
        if (!load.building()) {
            if (matched == before.size()) {
                bytes_ = std::move(before);
                return;
            }
            // The file is the start of the text of before.
            load.begin();
            load.replay(std::string_view(before).substr(0, matched));
        }
        load.finish();
    } catch (const Abandoned&) {
        throw;
    } catch (...) {
        // A failed or cancelled load leaves the text as it was.
        if (load.building())
            load.restore(before);
        bytes_ = std::move(before);
        throw;
    }
    emit textReallyChanged();
}

} // namespace velorn
