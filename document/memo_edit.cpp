#include "memo_edit.h"

#include "windows1250.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The memo's own copies carry their bytes as well, so that a NUL byte copied inside the
// editor pastes as that byte, not as the symbol that shows it.
const QString BytesFormat = QStringLiteral("application/x-velorn-windows-1250");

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
