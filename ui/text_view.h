#pragma once

#include "document/selection.h"
#include "document/text_model.h"
#include "ui/byte_glyphs.h"
#include "ui/selection_mime_data.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class QAccessibleEvent;
class QMenu;
class QMimeData;

namespace velorn {

// The memo's own view of a TextModel that it does not own: one byte is one character
// of the Windows-1250 table, drawn in one font with its advances tabulated for the 256
// bytes (no shaping, no kerning), so that any x is a sum the model keeps. Only the
// lines on screen are drawn, and of a long line only the part on screen. Long lines
// scroll sideways; Tab moves the focus.
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A tab moves to the next stop, one every so many pixels whatever the font; paper
    // takes the same stops at 96 pixels to the inch.
    static constexpr int TabStopPixels = ByteGlyphs::TabStopPixels;

    // The model must outlive the view, or be taken away with setModel(nullptr) first.
    explicit TextView(TextModel* model, QWidget* parent = nullptr);
    ~TextView() override;

    void setModel(TextModel* model);
    TextModel* model() const { return model_; }

    // Read-only, the caret still moves, selects and copies; nothing edits the text.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // The caret and the other end of the selection, as byte offsets.
    std::int64_t caret() const { return selection_.caret; }
    std::int64_t anchor() const { return selection_.anchor; }
    const Selection& selection() const { return selection_; }
    void setCaret(std::int64_t position, bool keepAnchor = false);
    bool hasSelection() const { return !selection_.empty(); }
    std::string selectedBytes() const;
    void selectAll();

    // The text as typed, pasted or committed: characters the table cannot hold become
    // '?', and every line break CR LF. Replaces the selection.
    void insertText(const QString& text, EditKind kind = EditKind::Other);

    void cut();
    void copy();
    void paste();
    void undo();
    void redo();

    // The pen's place of an offset in the viewport, and the rectangle of the caret.
    QPoint pointOf(std::int64_t position) const;
    QRect caretRect() const;
    // The offset nearest to a point of the viewport.
    std::int64_t positionAt(QPoint point) const;
    // Scrolls so that the offset shows.
    void ensureVisible(std::int64_t position);
    // After a change of the whole text that keeps the reader's place (every match
    // replaced), where the view's own rule starts again at the top: the caret at
    // `position` with nothing selected, the scroll bars back at `scroll`, then as far as
    // the caret needs to show.
    void placeCaretAndScroll(std::int64_t position, QPoint scroll);

    // Offsets as assistive technology counts them: a line break is one character.
    std::int64_t characterOf(std::int64_t position) const;
    std::int64_t positionOfCharacter(std::int64_t character) const;
    std::int64_t characterCount() const;
    // The text of the characters [from, to), line breaks as \n.
    QString characters(std::int64_t from, std::int64_t to) const;
    // The run of one kind of character (a word, blanks, marks) that holds the offset,
    // within its line.
    std::pair<std::int64_t, std::int64_t> wordAt(std::int64_t position) const;

    // The unit of the horizontal scroll bar, in pixels: 1 unless the widest line is
    // wider than an int can count.
    std::int64_t horizontalUnit() const { return horizontalUnit_; }
    // The margin between the viewport's left and top edges and the text.
    static constexpr int Margin = 4;

    // The standard menu of a text field, in Qt's own words (and its translations).
    QMenu* createStandardContextMenu();

    // Where the view's events for assistive technology go: to Qt's accessibility, or to
    // a test's recorder.
    using AccessibleEventSink = std::function<void(QAccessibleEvent*)>;
    void setAccessibleEventSink(AccessibleEventSink sink) { accessibleSink_ = std::move(sink); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The pre-edit of an input method, shown at the caret and kept out of the model.
    QString preedit() const { return preedit_; }

signals:
    // Every change of the model's text, after it.
    void textChanged();
    void caretMoved();
    void selectionChanged();
    // An edit failed and left the text as it was (no memory for it, most likely): the
    // window reports the reason.
    void editFailed(const QString& reason);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // The clipboard's formats: text/plain with \n line breaks, and the raw bytes.
    QMimeData* mimeDataOfSelection() const;
    void insertFromMimeData(const QMimeData* source);

private:
    void modelChanged(const TextChange& change);
    void fontChanged();
    void updateScrollBars();
    void ensureCaretVisible() { ensureVisible(selection_.caret); }
    void reportChange(const TextChange& change);
    // Whether anyone listens to the events for assistive technology, and the sending.
    bool accessibleListens() const;
    void sendAccessible(QAccessibleEvent* event);
    void moveCaret(std::int64_t position, bool keepAnchor, bool keepColumn = false);
    void commitPreedit();
    QRectF caretBox() const;
    void removeSelection(EditKind kind);
    // Runs an edit of the model; what it throws stays here, reported by editFailed, so
    // that no exception crosses Qt's event handling. Returns whether it succeeded.
    bool guardedEdit(const std::function<void()>& edit);
    void undoOrRedo(const std::function<bool()>& step);
    // Places the caret after one of the view's own edits: what it reports (the signals,
    // the events for assistive technology, the repaint) compares with the selection
    // before the edit, as the user saw it.
    void placeAfterEdit(const Selection& before, std::int64_t position);
    void deleteRange(std::int64_t from, std::int64_t to, EditKind kind);
    void deleteSelectionOr(std::int64_t from, std::int64_t to, EditKind kind);
    void restartBlink();
    bool editable() const { return model_ && !readOnly_; }
    void selectionToPrimary();
    // The primary selection takes its bytes from the model before they change or the
    // model goes.
    void keepPrimary();
    bool moveByKey(QKeyEvent* event);
    // Whether the key is one that the view takes before the window's shortcuts.
    bool takesKey(const QKeyEvent* event) const;

    int lineHeight() const { return glyphs_.lineHeight(); }
    int linesOnScreen() const;
    std::int64_t firstLine() const;
    // The horizontal scroll in 1/64 px.
    std::int64_t scrollX() const;

    TextModel* model_ = nullptr;
    TextModel::ListenerId listening_ = 0;
    TextModel::ListenerId beforeChange_ = 0;
    // The primary selection this view offers while it still reads from the model.
    QPointer<SelectionMimeData> primary_;
    // What each byte shows in the view's font, and its advance.
    ByteGlyphs glyphs_;

    // The caret, the anchor, and the column that Up and Down keep (in 1/64 px).
    Selection selection_;
    // The end of what the last change inserted: where undo and redo put the caret.
    std::int64_t lastChangeEnd_ = 0;
    // The last change replaced the whole text.
    bool lastChangeWhole_ = false;
    std::int64_t horizontalUnit_ = 1;
    bool readOnly_ = false;

    QBasicTimer blink_;
    bool caretShown_ = true;

    // The mouse: where a press began, whether the drag selects or moves the selection,
    // and the time of a double click (a click soon after it selects the line).
    QPoint pressPoint_;
    bool selecting_ = false;
    // After a double click, a drag selects whole words from the word clicked; -1 otherwise.
    std::int64_t wordFrom_ = -1;
    std::int64_t wordTo_ = -1;
    bool mayDrag_ = false;
    QBasicTimer autoScroll_;
    QPoint lastMouse_;
    QBasicTimer tripleClick_;
    QPoint doubleClickPoint_;
    // Where a drop would go, while text is dragged over the view; -1 otherwise.
    std::int64_t dropCaret_ = -1;

    QString preedit_;
    int preeditCursor_ = 0;
    AccessibleEventSink accessibleSink_;
};

} // namespace velorn
