/*
 * Lets screen readers and other assistive technology read, navigate and edit a TextView through
 * Qt's accessibility interfaces. A factory given to Qt builds one adapter per view, and the
 * adapter holds no text or caret of its own: it asks the view on every call. Offsets from outside
 * count characters, with a line break as one, while the view works in byte offsets, so calls
 * convert on the way in and out. Edits run as a selection followed by the view's own insertion.
 */
#include "ui/text_view_accessible.h"

#include "ui/text_view.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <mutex>

namespace velorn {

namespace {

// The most characters that the whole-text value gives; a larger text is read by range.
constexpr std::int64_t ValueLimit = 64 * 1024;

// Qt's interface speaks int while the view counts in 64 bits, so values outside the range are
// pinned rather than wrapped: 3000000000 becomes 2147483647, and -5 becomes 0.
int toInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The result is a void pointer that Qt casts back to the interface it asked for. With several
    // base classes each interface sits at its own address inside the object, so the static_cast
    // must come before the conversion to void; a bare `this` would point at the wrong base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Asked of the view at each query, so a later setReadOnly shows here without any update.
        state.editable = !view()->isReadOnly();
        state.readOnly = view()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // A text of 65536 characters is still given whole; one more and the value is empty, which
        // spares building a huge string for a single query.
        if (kind == QAccessible::Value) {
            const std::int64_t count = view()->characterCount();
            return count <= ValueLimit ? view()->characters(0, count) : QString();
        }
        return QAccessibleWidget::text(kind);
    }

    // The text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !view()->hasSelection())
            return;
        *startOffset = toInt(view()->characterOf(std::min(view()->caret(), view()->anchor())));
        *endOffset = toInt(view()->characterOf(std::max(view()->caret(), view()->anchor())));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    // Setting the caret where it already stands, without keepAnchor, brings the anchor to it, so
    // the selection goes and the caret stays.
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            view()->setCaret(view()->caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0)
            return;
        // The order matters: the first call puts both ends at the start, the second moves the
        // caret alone. Offsets 5 and 2 thus leave the anchor at 5 and the caret at 2.
        view()->setCaret(view()->positionOfCharacter(startOffset));
        view()->setCaret(view()->positionOfCharacter(endOffset), true);
    }
    int cursorPosition() const override { return toInt(view()->characterOf(view()->caret())); }
    void setCursorPosition(int position) override {
        view()->setCaret(view()->positionOfCharacter(position));
    }
    QString text(int startOffset, int endOffset) const override {
        return view()->characters(startOffset, endOffset);
    }
    // Finds the unit around the offset, then the unit holding the character just before it. In "ab
    // cd", offset 3 by words lies in 3 to 5, so character 2 is looked up and the blank, 2 to 3, is
    // returned.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &start, &end);
        if (start <= 0 || boundaryType == QAccessible::NoBoundary) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &start, &end);
        // The end is exclusive, so it is also the first character of the following unit; at the
        // end of the text there is none.
        if (end >= characterCount() || boundaryType == QAccessible::NoBoundary) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(end, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        const TextView* v = view();
        const TextModel* model = v->model();
        const std::int64_t count = v->characterCount();
        *startOffset = *endOffset = toInt(std::clamp<std::int64_t>(offset, 0, count));
        // An offset equal to the count is a valid caret place but holds no character, so it gives
        // an empty text with both ends already set to the clamped offset. NoBoundary goes on, as
        // it returns the whole text wherever the offset lies.
        if (!model || offset < 0 || offset >= count) {
            if (boundaryType != QAccessible::NoBoundary)
                return {};
        }
        std::int64_t from = offset;
        std::int64_t to = offset;
        switch (boundaryType) {
        case QAccessible::CharBoundary:
            to = offset + 1;
            break;
        case QAccessible::WordBoundary: {
            const auto [start, end] = v->wordAt(v->positionOfCharacter(offset));
            from = v->characterOf(start);
            // At least one character is covered even when the run is empty, so a reader stepping
            // from end to end always advances.
            to = std::max(from + 1, v->characterOf(end));
            break;
        }
        // Sentences and paragraphs are not told apart from lines.
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary: {
            // The line with its line break.
            const std::int64_t line = model->lineOf(v->positionOfCharacter(offset));
            const std::int64_t start = model->lineStart(line);
            from = v->characterOf(start);
            // The last line has no break to add. For "ab", a break and "cd", the first line is 0
            // to 3 and the second 3 to 5.
            to = v->characterOf(start + model->lineLength(line)) +
                 (line + 1 < model->lineCount() ? 1 : 0);
            break;
        }
        case QAccessible::NoBoundary:
            from = 0;
            to = count;
            break;
        }
        *startOffset = toInt(from);
        *endOffset = toInt(to);
        return v->characters(from, to);
    }
    int characterCount() const override { return toInt(view()->characterCount()); }
    QRect characterRect(int offset) const override {
        const TextView* v = view();
        const std::int64_t position = v->positionOfCharacter(offset);
        const QPoint at = v->pointOf(position);
        // The width is the distance to the next byte's place, held within the text at its end.
        // Where that place is on another line or no further right, the width falls back to 1
        // pixel, so the rectangle is never empty across.
        const QPoint next = v->pointOf(std::min(v->model()->size(), position + 1));
        const int width = next.y() == at.y() ? std::max(1, next.x() - at.x()) : 1;
        const QRect rect(at, QSize(width, v->caretRect().height()));
        return QRect(v->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const TextView* v = view();
        const QPoint inside = v->viewport()->mapFromGlobal(point);
        if (!v->viewport()->rect().contains(inside))
            return -1;
        return toInt(v->characterOf(v->positionAt(inside)));
    }
    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        view()->ensureVisible(view()->positionOfCharacter(startIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // One font and one colour throughout.
        static_cast<void>(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // The editable text interface: through the view, so that the table's rule holds and
    // each edit is one step of undo and one change.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Equal offsets make this a pure insertion, and an empty text a pure deletion, which is how
    // the two methods above use it.
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        setSelection(0, startOffset, endOffset);
        view()->insertText(text);
    }

private:
    // The cast holds because the constructor accepts nothing but a TextView.
    TextView* view() const { return static_cast<TextView*>(widget()); }
};

// Returning null lets Qt try its other factories. The class name is compared before the cast,
// since Qt offers objects of every kind here; Qt takes ownership of the adapter returned.
QAccessibleInterface* makeAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TextView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView*>(object));
    return nullptr;
}

} // namespace

// Repeated calls, even from several threads, register the factory once. Qt caches an object's
// interface, so this belongs before the first query about a view.
void installTextViewAccessible() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace velorn
