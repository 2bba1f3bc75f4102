/*
 * Lets assistive technology read, select and edit a TextView through Qt's accessibility
 * interfaces. Once the factory is installed, Qt obtains an adapter that keeps no copy of the text:
 * each query goes to the view as it stands, and each edit goes through the view's selection and
 * insertText. Offsets on Qt's side count a line break as one character while the model counts its
 * two bytes, so almost every call converts one into the other. The accessibleText functions do
 * that arithmetic on a model alone, and reportTextChange uses it to turn a finished model change
 * into one event at most.
 */
#include "ui/text_view_accessible.h"

#include "document/selection.h"
#include "ui/text_view.h"
#include "ui/windows1250.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <mutex>

namespace velorn {

namespace {

// The most characters that the whole-text value gives; a larger text is read by range.
constexpr std::int64_t ValueLimit = 64 * 1024;
// The most bytes whose text an event for assistive technology carries; a larger change is
// announced without its text, to be read back by range.
constexpr std::int64_t EventTextLimit = 64 * 1024;

// Qt's interfaces count in int while the model counts in 64 bits. A value out of range sticks at 0
// or INT_MAX instead of wrapping to a meaningless offset.
int toInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

class TextViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit TextViewAccessible(TextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The text interfaces are separate base classes, so each cast shifts the pointer to its
        // own base before it becomes void*. A plain `this` would make Qt call through the wrong
        // table of virtual functions.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !view()->isReadOnly();
        state.readOnly = view()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            const std::int64_t count = view()->characterCount();
            // A text of exactly ValueLimit characters is still given whole; one character more
            // gives a null string.
            return count <= ValueLimit ? view()->characters(0, count) : QString();
        }
        return QAccessibleWidget::text(kind);
    }

    // The text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !view()->hasSelection())
            return;
        *startOffset = toInt(view()->characterOf(view()->selection().from()));
        *endOffset = toInt(view()->characterOf(view()->selection().to()));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // There is one selection at most, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        // Placing the caret where it already stands, without keeping the anchor, leaves nothing
        // selected.
        if (selectionIndex == 0)
            view()->setCaret(view()->caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0)
            return;
        // The order matters: the first call brings caret and anchor to the start, the second moves
        // the caret alone. The caret therefore ends at endOffset, even when that lies before
        // startOffset.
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
    // Finds the unit that holds the offset, then the unit that holds the character just before it.
    // In "ab\r\ncd" by line, offset 3 lies in characters 3 to 5, so the answer is the unit around
    // character 2: "ab\n", 0 to 3. At the end of the text textAtOffset gives an empty range there,
    // so the answer is the last unit.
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
    // The unit's end is exclusive, so it is also the first character of the next unit. By line in
    // "ab\r\ncd", offset 0 ends its unit at 3, and the answer is "cd", 3 to 5.
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &start, &end);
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
        // Past this check every case but NoBoundary has a model and an offset on a real character,
        // which the line case needs to use the model. NoBoundary ignores the offset and goes on to
        // the whole text.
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
            // At least one character, even where the run is empty, as it can be on a line break.
            // With an empty range textAfterOffset would look up the same offset again and a reader
            // going word by word would not advance.
            to = std::max(from + 1, v->characterOf(end));
            break;
        }
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary: {
            // The line with its line break.
            const std::int64_t line = model->lineOf(v->positionOfCharacter(offset));
            from = v->characterOf(model->lineStart(line));
            // The break counts as one character of its line; the last line has none to add.
            to = v->characterOf(lineEnd(*model, line)) + (line + 1 < model->lineCount() ? 1 : 0);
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
        // Capped at the size, so at the end of the text both points coincide and the width falls
        // back to 1.
        const QPoint next = v->pointOf(std::min(v->model()->size(), position + 1));
        // The advance to the next offset is the width only while both are on the same line;
        // otherwise the rectangle is one pixel wide.
        const int width = next.y() == at.y() ? std::max(1, next.x() - at.x()) : 1;
        const QRect rect(at, QSize(width, v->caretRect().height()));
        return QRect(v->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    // Takes a point of the screen, as characterRect gives them. Outside the viewport the answer is
    // -1, not the nearest offset that positionAt would find.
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
    // Insertion and deletion end here too: an insertion selects an empty range, a deletion inserts
    // an empty string. The selection must be set first, since insertText replaces whatever is
    // selected.
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        setSelection(0, startOffset, endOffset);
        view()->insertText(text);
    }

private:
    TextView* view() const { return static_cast<TextView*>(widget()); }
};

// The class name is checked before the cast, which is valid only for a TextView. Returning null
// leaves the object to Qt's other factories.
QAccessibleInterface* makeAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TextView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new TextViewAccessible(static_cast<TextView*>(object));
    return nullptr;
}

} // namespace

void installTextViewAccessible() {
    static std::once_flag installed;
    // Repeated calls, from several threads too, register the factory once.
    std::call_once(installed, [] { QAccessible::installFactory(makeAccessible); });
}

namespace accessibleText {

std::int64_t characterOf(const TextModel& model, std::int64_t position) {
    position = std::clamp<std::int64_t>(position, 0, model.size());
    // Each line end before the offset is two bytes and one character.
    return position - model.lineOf(position);
}

std::int64_t positionOfCharacter(const TextModel& model, std::int64_t character) {
    character = std::clamp<std::int64_t>(character, 0, characterCount(model));
    // The last line that starts at or before the character.
    std::int64_t low = 0;
    std::int64_t high = model.lineCount() - 1;
    while (low < high) {
        // Rounded up: with two lines left, rounding down would choose low again and the loop would
        // never end.
        const std::int64_t middle = low + (high - low + 1) / 2;
        if (model.lineStart(middle) - middle <= character)
            low = middle;
        else
            high = middle - 1;
    }
    return character + low;
}

std::int64_t characterCount(const TextModel& model) {
    // There is one break fewer than there are lines, and each saves one character: "ab\r\ncd" has
    // 6 - 1 = 5.
    return model.size() - (model.lineCount() - 1);
}

QString characters(const TextModel& model, std::int64_t from, std::int64_t to) {
    const std::int64_t start = positionOfCharacter(model, from);
    // A reversed range becomes an empty one, so the byte count below is never negative.
    const std::int64_t end = positionOfCharacter(model, std::max(from, to));
    return decodeWindows1250Lines(model.bytes(start, end - start));
}

} // namespace accessibleText

// Call it after the model has changed: the inserted bytes are read from the model, the removed
// ones from the change itself. The event lives on the stack, so `send` must be done with it when
// it returns. A change with neither removed nor inserted text sends nothing.
void reportTextChange(QObject* view, const TextModel& model, const TextChange& change,
                      const std::function<void(QAccessibleEvent*)>& send) {
    const int at = static_cast<int>(accessibleText::characterOf(model, change.position));
    // The limits count bytes and are checked before anything is decoded, so a huge change costs no
    // copy of its text.
    if (change.wholeText || change.removed > EventTextLimit || change.inserted > EventTextLimit) {
        QAccessibleTextUpdateEvent event(view, at, QString(), QString());
        send(&event);
        return;
    }
    const QString removed = decodeWindows1250Lines(change.removedBytes);
    const QString inserted = decodeWindows1250Lines(model.bytes(change.position, change.inserted));
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent event(view, at, removed, inserted);
        send(&event);
    } else if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(view, at, inserted);
        send(&event);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(view, at, removed);
        send(&event);
    }
}

} // namespace velorn
