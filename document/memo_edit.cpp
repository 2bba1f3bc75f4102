#include "memo_edit.h"

#include "windows1250.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

namespace {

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
    connect(document(), &QTextDocument::contentsChanged, this, [this] { bytes_.reset(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacing_)
            emit textReallyChanged();
    });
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
    data->setText(withNewlines(textCursor().selectedText()));
    return data;
}

void MemoEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Inserted as it stands: every line break becomes a break between blocks.
    insertPlainText(withNewlines(source->text()));
    ensureCursorVisible();
}

void MemoEdit::keyPressEvent(QKeyEvent* event) {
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
