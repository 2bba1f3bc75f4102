#include "ui/text_view.h"

#include "document/memory_budget.h"
#include "document/selection.h"
#include "ui/byte_glyphs.h"
#include "ui/line_painter.h"
#include "ui/selection_mime_data.h"
#include "ui/text_motion.h"
#include "ui/text_view_accessible.h"
#include "ui/windows1250.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace velorn {

namespace {

// The memo's own copies carry their bytes as well, so that a NUL byte copied inside the
// editor pastes as that byte, not as the symbol that shows it.
const QString& BytesFormat = SelectionMimeData::BytesFormat;

// Pixels to the unit of the advances.
constexpr std::int64_t Sub = ByteGlyphs::Sub;
// The text around the caret that an input method is told, each way.
constexpr std::int64_t SurroundingLimit = 1000;
// How often a drag outside the viewport scrolls it.
constexpr int AutoScrollMs = 50;

// Whether a key types its text. Keys with Ctrl or Alt belong to the window's commands and
// its menus, and one that none takes is not typed either. AltGr types: it comes as a group
// switch, or as Ctrl and Alt together where the system reports it so.
bool typesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    return held == Qt::NoModifier || held == (Qt::ControlModifier | Qt::AltModifier);
}

// Redo answers Ctrl+Y and Ctrl+Shift+Z on every platform, whatever the platform's own
// redo key is.
bool isRedo(const QKeyEvent* event) {
    const QKeyCombination key = event->keyCombination();
    const Qt::KeyboardModifiers held = key.keyboardModifiers() & ~Qt::KeypadModifier;
    return event->matches(QKeySequence::Redo) ||
           (key.key() == Qt::Key_Y && held == Qt::ControlModifier) ||
           (key.key() == Qt::Key_Z && held == (Qt::ControlModifier | Qt::ShiftModifier));
}

// Far-off coordinates stop at half the int range, which leaves room to add a line height or a
// width to the result without overflow.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN / 2, INT_MAX / 2));
}

} // namespace

TextView::TextView(TextModel* model, QWidget* parent)
    : QAbstractScrollArea(parent) {
    installTextViewAccessible();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Before setModel, which passes the advances on and works out the scroll ranges. Those divide
    // by lineHeight_, so it must have been measured by then.
    fontChanged();
    setModel(model);
}

TextView::~TextView() {
    keepPrimary();
    if (model_) {
        model_->removeChangeListener(listening_);
        model_->removeChangeListener(beforeChange_);
    }
}

void TextView::setModel(TextModel* model) {
    keepPrimary();
    if (model_) {
        model_->removeChangeListener(listening_);
        model_->removeChangeListener(beforeChange_);
    }
    model_ = model;
    selection_ = Selection{};
    if (model_) {
        model_->setAdvances(glyphs_.advances());
        listening_ =
            model_->addChangeListener([this](const TextChange& change) { modelChanged(change); });
        beforeChange_ = model_->addBeforeChangeListener([this] { keepPrimary(); });
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

// Text an input method has in progress is dropped, not committed. Changing the text through the
// model stays possible; the editing commands of the view ask editable() for themselves.
void TextView::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    preedit_.clear();
    viewport()->update();
}

// The glyph table measures the new font, and the model's widths follow its advances.
void TextView::fontChanged() {
    glyphs_.setFont(font());
    if (model_)
        model_->setAdvances(glyphs_.advances());
    updateScrollBars();
    ensureCaretVisible();
    viewport()->update();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fontChanged();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

// Every place the view keeps follows every change, the view's own edits too, so that no
// edit leaves one stale; the view's edits then place the caret themselves.
void TextView::modelChanged(const TextChange& change) {
    selection_.follow(change);
    // A drag that goes on after an edit starts from the word of its double click.
    if (change.wholeText) {
        wordFrom_ = wordTo_ = -1;
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    } else if (wordFrom_ >= 0) {
        wordFrom_ = followChange(wordFrom_, change);
        wordTo_ = followChange(wordTo_, change);
    }
    if (dropCaret_ >= 0)
        dropCaret_ = followChange(dropCaret_, change);
    selection_ = selection_.clampedTo(model_->size());
    lastChangeEnd_ = change.position + change.inserted;
    lastChangeWhole_ = change.wholeText;
    updateScrollBars();
    viewport()->update();
    reportChange(change);
    emit textChanged();
}

// Asked before an event is built, since turning offsets into characters and decoding text costs
// time that is wasted when nobody listens.
bool TextView::accessibleListens() const {
    return accessibleSink_ || QAccessible::isActive();
}

// A sink, when set, takes the place of QAccessible. The events live on the caller's stack, so a
// sink must not keep the pointer after it returns.
void TextView::sendAccessible(QAccessibleEvent* event) {
    if (accessibleSink_)
        accessibleSink_(event);
    else
        QAccessible::updateAccessibility(event);
}

void TextView::reportChange(const TextChange& change) {
    if (accessibleListens())
        reportTextChange(this, *model_, change,
                         [this](QAccessibleEvent* event) { sendAccessible(event); });
}

std::int64_t TextView::characterOf(std::int64_t position) const {
    return model_ ? accessibleText::characterOf(*model_, position) : 0;
}

std::int64_t TextView::positionOfCharacter(std::int64_t character) const {
    return model_ ? accessibleText::positionOfCharacter(*model_, character) : 0;
}

std::int64_t TextView::characterCount() const {
    return model_ ? accessibleText::characterCount(*model_) : 0;
}

QString TextView::characters(std::int64_t from, std::int64_t to) const {
    return accessibleText::characters(*model_, from, to);
}

std::pair<std::int64_t, std::int64_t> TextView::wordAt(std::int64_t position) const {
    return motion::wordAt(*model_, position);
}

// Vertical: one unit a line. Horizontal: the exact width of the widest line and the
// margins, in pixels, or in units of several pixels once that would not fit an int.
void TextView::updateScrollBars() {
    const int screenLines = linesOnScreen();
    const std::int64_t lines = model_ ? model_->lineCount() : 1;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, clampToInt(std::max<std::int64_t>(0, lines - screenLines)));
    vertical->setPageStep(std::max(1, screenLines));
    vertical->setSingleStep(1);

    const std::int64_t widest = model_ ? model_->widestLine() : 0;
    // The caret after the widest line's end takes a pixel too.
    const std::int64_t width = (widest + Sub - 1) / Sub + 2 * Margin + 1;
    constexpr std::int64_t Fits = INT_MAX / 4;
    horizontalUnit_ = std::max<std::int64_t>(1, (width + Fits - 1) / Fits);
    const std::int64_t shown = viewport()->width();
    const std::int64_t beyond = std::max<std::int64_t>(0, width - shown);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, static_cast<int>((beyond + horizontalUnit_ - 1) / horizontalUnit_));
    horizontal->setPageStep(static_cast<int>(std::max<std::int64_t>(1, shown / horizontalUnit_)));
    horizontal->setSingleStep(
        static_cast<int>(std::max<std::int64_t>(1, lineHeight() / horizontalUnit_)));
}

int TextView::linesOnScreen() const {
    return std::max(1, (viewport()->height() - Margin) / lineHeight());
}

std::int64_t TextView::firstLine() const {
    return verticalScrollBar()->value();
}

// The horizontal scroll in the unit of the pens. It is widened to 64 bits before the products,
// which can pass the int range.
std::int64_t TextView::scrollX() const {
    return std::int64_t{horizontalScrollBar()->value()} * horizontalUnit_ * Sub;
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Repaints instead of shifting pixels: paintEvent takes everything from the scroll values, and its
// cost is bounded by what is in sight.
void TextView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    viewport()->update();
}

QPoint TextView::pointOf(std::int64_t position) const {
    if (!model_)
        return {Margin, 0};
    const std::int64_t line = model_->lineOf(position);
    const std::int64_t x = Margin + (model_->xOf(position) - scrollX()) / Sub;
    return {clampToInt(x), clampToInt(Margin + (line - firstLine()) * lineHeight())};
}

QRect TextView::caretRect() const {
    return caretBox().toAlignedRect();
}

// The caret fills whole device pixels, from the first at or after its place: at a
// fractional scale the letter before it ends inside a pixel, and the caret stays beside it.
QRectF TextView::caretBox() const {
    const QPoint at = pointOf(selection_.caret);
    if (!model_)
        return QRectF(at.x(), at.y(), 1, lineHeight());
    const qreal ratio = viewport()->devicePixelRatioF();
    const qreal place =
        Margin + static_cast<qreal>(model_->xOf(selection_.caret) - scrollX()) / Sub;
    // A place on a pixel's edge, give or take the rounding of the product, is that edge.
    const qreal left = std::ceil(place * ratio - 1e-6) / ratio;
    const qreal width = std::max<qreal>(1, std::round(ratio)) / ratio;
    return QRectF(left, at.y(), width, lineHeight());
}

std::int64_t TextView::positionAt(QPoint point) const {
    if (!model_)
        return 0;
    const int y = point.y() - Margin;
    const int row = y >= 0 ? y / lineHeight() : -1 - (-y - 1) / lineHeight();
    const std::int64_t line =
        std::clamp<std::int64_t>(firstLine() + row, 0, model_->lineCount() - 1);
    return motion::positionInLine(*model_, line,
                                  scrollX() + std::int64_t{point.x() - Margin} * Sub);
}

void TextView::paintEvent(QPaintEvent* event) {
    if (!model_)
        return;
    QPainter painter(viewport());
    painter.setFont(glyphs_.textFont());
    const QRect area = event->rect();
    const std::int64_t first = firstLine();
    const std::int64_t from = first + std::max(0, area.top() - Margin) / lineHeight();
    const std::int64_t to = std::min(model_->lineCount() - 1,
                                     first + std::max(0, area.bottom() - Margin) / lineHeight());
    // Glyphs reach beyond their advances (italics, accents): those that start a little
    // outside the area are drawn too, and the painter clips them to it.
    const int slack = lineHeight();
    const LinePainter lines(*model_, glyphs_,
                            {font(), palette(), scrollX(), Margin, selection_, preedit_});
    for (std::int64_t line = from; line <= to; ++line)
        lines.paint(painter, line, static_cast<int>(Margin + (line - first) * lineHeight()),
                    area.left() - slack, area.right() + slack);

    const QColor text = palette().color(QPalette::Text);
    if (!preedit_.isEmpty()) {
        // The input method's text in progress, underlined at the caret.
        const QPoint caret = pointOf(selection_.caret);
        const QFontMetricsF metrics(glyphs_.textFont());
        const QRectF box(caret.x(), caret.y(), metrics.horizontalAdvance(preedit_), lineHeight());
        painter.setPen(text);
        painter.drawText(QPointF(box.x(), box.y() + glyphs_.ascent()), preedit_);
        painter.drawLine(QPointF(box.left(), box.bottom() - 1),
                         QPointF(box.right(), box.bottom() - 1));
        if (hasFocus() && caretShown_) {
            const qreal at = box.x() + metrics.horizontalAdvance(preedit_.left(preeditCursor_));
            painter.fillRect(QRectF(at, box.y(), 1, lineHeight()), text);
        }
    } else if (hasFocus() && caretShown_) {
        painter.fillRect(caretBox(), text);
    }
    if (dropCaret_ >= 0) {
        const QPoint at = pointOf(dropCaret_);
        painter.fillRect(QRect(at.x(), at.y(), 1, lineHeight()), text);
    }
}

// Shows the caret at once and starts a fresh period, so it does not vanish just as it moves. The
// flash time is a whole cycle, shown and hidden: 1000 ms makes the timer tick every 500. A time of
// zero leaves the caret steady.
void TextView::restartBlink() {
    viewport()->update(caretRect());
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextView::timerEvent(QTimerEvent* event) {
    // Three timers end up here: the blink, the scrolling during a drag, and the wait for a third
    // click.
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update(caretRect());
    } else if (event->timerId() == autoScroll_.timerId()) {
        // Dragging beyond an edge scrolls that way, and the selection follows.
        const QRect inside = viewport()->rect();
        // The two axes are tested apart, so a pointer beyond a corner scrolls both ways in one
        // tick.
        if (lastMouse_.y() < inside.top())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (lastMouse_.y() > inside.bottom())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (lastMouse_.x() < inside.left())
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (lastMouse_.x() > inside.right())
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // A still mouse sends no move events, but after the scroll the same point lies over other
        // text, so the caret is looked up again from the last point.
        moveCaret(positionAt(lastMouse_), true);
    } else if (event->timerId() == tripleClick_.timerId()) {
        // The time for a third click has run out. A basic timer repeats until it is stopped.
        tripleClick_.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The caret is hidden and the timer stopped together; restartBlink brings both back when the
    // focus returns.
    blink_.stop();
    caretShown_ = false;
    viewport()->update(caretRect());
}

void TextView::ensureVisible(std::int64_t position) {
    if (!model_)
        return;
    const std::int64_t line = model_->lineOf(position);
    const std::int64_t first = firstLine();
    const int screenLines = linesOnScreen();
    if (line < first)
        verticalScrollBar()->setValue(clampToInt(line));
    else if (line >= first + screenLines)
        verticalScrollBar()->setValue(clampToInt(line - screenLines + 1));

    const std::int64_t x = model_->xOf(position) / Sub;
    const std::int64_t unit = horizontalUnit_;
    const std::int64_t scrolled = std::int64_t{horizontalScrollBar()->value()} * unit;
    const std::int64_t shown = std::max(1, viewport()->width() - 2 * Margin - 1);
    // Back to the left: where the caret shows with its line's start, that start shows too
    // (a short line after a long one is seen whole); otherwise just far enough.
    if (x < scrolled)
        horizontalScrollBar()->setValue(x <= shown ? 0 : clampToInt(x / unit));
    else if (x > scrolled + shown)
        horizontalScrollBar()->setValue(clampToInt((x - shown + unit - 1) / unit));
}

void TextView::placeCaretAndScroll(std::int64_t position, QPoint scroll) {
    horizontalScrollBar()->setValue(scroll.x());
    verticalScrollBar()->setValue(scroll.y());
    if (!model_)
        return;
    // An offset from another text may fall between a CR and its LF here: the caret goes
    // before the line end, never into it.
    position = std::clamp<std::int64_t>(position, 0, model_->size());
    if (position > 0 && position < model_->size() && model_->byteAt(position - 1) == '\r' &&
        model_->byteAt(position) == '\n')
        --position;
    moveCaret(position, false);
}

void TextView::moveCaret(std::int64_t position, bool keepAnchor, bool keepColumn) {
    if (!model_)
        return;
    position = std::clamp<std::int64_t>(position, 0, model_->size());
    if (position != selection_.caret && !preedit_.isEmpty()) {
        // What the input method commits goes in at the old place, before the target.
        const std::int64_t before = model_->size();
        commitPreedit();
        if (position > selection_.caret)
            position += model_->size() - before;
    }
    const bool hadSelection = hasSelection();
    const std::int64_t oldCaret = selection_.caret;
    const std::int64_t oldAnchor = selection_.anchor;
    const QRect oldRect = caretRect();
    selection_.caret = position;
    if (!keepAnchor)
        selection_.anchor = position;
    if (!keepColumn)
        selection_.column = model_->xOf(selection_.caret);
    ensureCaretVisible();
    if (hadSelection || hasSelection())
        viewport()->update();
    else
        viewport()->update(oldRect);
    restartBlink();
    if (oldCaret != selection_.caret && accessibleListens()) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(characterOf(selection_.caret)));
        sendAccessible(&event);
    }
    if (oldCaret != selection_.caret)
        emit caretMoved();
    if ((oldAnchor != selection_.anchor || oldCaret != selection_.caret) &&
        (hadSelection || hasSelection())) {
        if (accessibleListens()) {
            QAccessibleTextSelectionEvent event(this,
                                                static_cast<int>(characterOf(selection_.from())),
                                                static_cast<int>(characterOf(selection_.to())));
            sendAccessible(&event);
        }
        emit selectionChanged();
    }
}

// A pre-edit does not stay behind when the caret moves away: the input method commits it,
// as for Qt's own editors, and what it leaves pending is dropped.
void TextView::commitPreedit() {
    QGuiApplication::inputMethod()->commit();
    if (preedit_.isEmpty())
        return;
    preedit_.clear();
    preeditCursor_ = 0;
    viewport()->update();
}

void TextView::setCaret(std::int64_t position, bool keepAnchor) {
    moveCaret(position, keepAnchor);
}

std::string TextView::selectedBytes() const {
    if (!model_ || !hasSelection())
        return {};
    const std::int64_t from = selection_.from();
    return model_->bytes(from, selection_.to() - from);
}

void TextView::selectAll() {
    if (!model_)
        return;
    selection_.anchor = 0;
    moveCaret(model_->size(), true);
    selectionToPrimary();
}

bool TextView::guardedEdit(const std::function<void()>& edit) {
    QString failure;
    try {
        edit();
        return true;
    } catch (const std::bad_alloc&) {
        failure = QString::fromUtf8(textExceedsCapacity().what());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The view follows whatever the model holds now.
    selection_ = selection_.clampedTo(model_->size());
    updateScrollBars();
    viewport()->update();
    emit editFailed(failure);
    return false;
}

void TextView::insertText(const QString& text, EditKind kind) {
    if (!editable())
        return;
    const Selection before = selection_;
    const std::int64_t from = before.from();
    const std::int64_t length = before.length();
    std::int64_t inserted = 0;
    const bool done = guardedEdit([&] {
        const std::string bytes = encodeWindows1250(keptToWindows1250(text));
        if (bytes.empty() && length == 0)
            return;
        inserted = length > 0 ? model_->replace(from, length, bytes, kind)
                              : model_->insert(from, bytes, kind);
    });
    if (done)
        placeAfterEdit(before, from + inserted);
}

// A key that deletes takes the selection when there is one, else the range it names.
void TextView::deleteSelectionOr(std::int64_t from, std::int64_t to, EditKind kind) {
    // A selection goes as Other even for Backspace; Deleting is kept for the single characters
    // that Backspace and Delete take.
    if (hasSelection())
        removeSelection(EditKind::Other);
    else
        deleteRange(from, to, kind);
}

void TextView::deleteRange(std::int64_t from, std::int64_t to, EditKind kind) {
    if (!editable() || from >= to)
        return;
    const Selection before = selection_;
    if (guardedEdit([&] { model_->remove(from, to - from, kind); }))
        placeAfterEdit(before, from);
}

void TextView::placeAfterEdit(const Selection& before, std::int64_t position) {
    selection_ = before.clampedTo(model_->size());
    moveCaret(position, false);
}

void TextView::removeSelection(EditKind kind) {
    deleteRange(selection_.from(), selection_.to(), kind);
}

QMimeData* TextView::mimeDataOfSelection() const {
    return new SelectionMimeData(selectedBytes());
}

void TextView::insertFromMimeData(const QMimeData* source) {
    if (!source || !editable())
        return;
    if (source->hasFormat(BytesFormat)) {
        // Bytes the memo held itself: each goes back as it was.
        const QByteArray bytes = source->data(BytesFormat);
        const Selection before = selection_;
        const std::int64_t from = before.from();
        const std::int64_t length = before.length();
        const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::int64_t inserted = 0;
        if (guardedEdit([&] {
                inserted =
                    length > 0 ? model_->replace(from, length, raw) : model_->insert(from, raw);
            }))
            placeAfterEdit(before, from + inserted);
        return;
    }
    if (source->hasText())
        insertText(source->text());
}

void TextView::cut() {
    if (!editable() || !hasSelection())
        return;
    // The text is deleted only after the clipboard has been given its copy; if copying fails, the
    // selection stays as it was.
    if (guardedEdit([this] { QGuiApplication::clipboard()->setMimeData(mimeDataOfSelection()); }))
        removeSelection(EditKind::Other);
}

void TextView::copy() {
    if (!hasSelection())
        return;
    // A selection too large to copy stays where it is, and says so.
    guardedEdit([this] { QGuiApplication::clipboard()->setMimeData(mimeDataOfSelection()); });
}

void TextView::paste() {
    insertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void TextView::selectionToPrimary() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!hasSelection() || !clipboard->supportsSelection())
        return;
    // Offered, not made: another program that asks gets the bytes read from the model
    // then, and a change of the text takes them first (keepPrimary). Selecting costs
    // nothing however much it holds.
    const std::int64_t from = selection_.from();
    const std::int64_t length = selection_.length();
    auto* data = new SelectionMimeData(
        [model = model_, from, length] { return model->bytes(from, length); });
    clipboard->setMimeData(data, QClipboard::Selection);
    primary_ = data;
}

void TextView::keepPrimary() {
    if (!primary_)
        return;
    try {
        primary_->keep();
    } catch (const std::bad_alloc&) {
        // No memory for a copy: the selection is no longer offered, rather than wrong.
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    }
    primary_ = nullptr;
}

void TextView::undo() {
    undoOrRedo([this] { return model_->undo(); });
}

void TextView::redo() {
    undoOrRedo([this] { return model_->redo(); });
}

// Undo and redo put the caret at the end of what changed. A step that swapped the whole
// text (a replace of every match) would put it at the text's end, so the reader stays
// where they were instead: the caret at its offset, the scroll bars as they stood.
void TextView::undoOrRedo(const std::function<bool()>& step) {
    if (!editable())
        return;
    const Selection before = selection_;
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    bool changed = false;
    lastChangeWhole_ = false;
    if (!guardedEdit([&] { changed = step(); }) || !changed)
        return;
    if (lastChangeWhole_)
        placeCaretAndScroll(before.caret, scroll);
    else
        placeAfterEdit(before, lastChangeEnd_);
}

bool TextView::event(QEvent* event) {
    // The keys of a text field stay the field's while it has the focus, whatever
    // shortcuts the window gives them.
    if (event->type() == QEvent::ShortcutOverride && takesKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key as an ordinary press, which keyPressEvent
        // then handles, instead of firing a shortcut.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool TextView::takesKey(const QKeyEvent* event) const {
    if (!model_)
        return false;
    static const QKeySequence::StandardKey standard[] = {
        QKeySequence::Copy,
        QKeySequence::SelectAll,
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToEndOfBlock,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine,
        QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage,
    };
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Delete,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
    };
    for (const QKeySequence::StandardKey key : standard)
        if (event->matches(key))
            return true;
    if (!editable())
        return false;
    for (const QKeySequence::StandardKey key : editing)
        if (event->matches(key))
            return true;
    if (isRedo(event))
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        return modifiers == Qt::ShiftModifier || modifiers == Qt::ControlModifier;
    default:
        break;
    }
    return typesText(event);
}

void TextView::keyPressEvent(QKeyEvent* event) {
    // Tab and Shift+Tab only move the focus; where there is nowhere to go they do nothing.
    if (!model_ || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const auto isKey = [&](Qt::Key key, Qt::KeyboardModifiers with) {
        return event->key() == key && modifiers == with;
    };

    // The clipboard's keys of old: Shift+Insert, Ctrl+Insert and Shift+Delete.
    if (is(QKeySequence::Cut) || isKey(Qt::Key_Delete, Qt::ShiftModifier)) {
        cut();
    } else if (is(QKeySequence::Copy) || isKey(Qt::Key_Insert, Qt::ControlModifier)) {
        copy();
    } else if (is(QKeySequence::Paste) || isKey(Qt::Key_Insert, Qt::ShiftModifier)) {
        paste();
    } else if (is(QKeySequence::Undo)) {
        undo();
    } else if (isRedo(event)) {
        redo();
    } else if (is(QKeySequence::SelectAll)) {
        selectAll();
    } else if (is(QKeySequence::DeleteStartOfWord)) {
        deleteSelectionOr(motion::previousWord(*model_, selection_.caret), selection_.caret,
                          EditKind::Other);
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        deleteSelectionOr(selection_.caret, motion::nextWord(*model_, selection_.caret),
                          EditKind::Other);
    } else if (event->key() == Qt::Key_Backspace &&
               (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        deleteSelectionOr(motion::previousChar(*model_, selection_.caret), selection_.caret,
                          EditKind::Deleting);
    } else if (is(QKeySequence::Delete)) {
        deleteSelectionOr(selection_.caret, motion::nextChar(*model_, selection_.caret),
                          EditKind::Deleting);
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // Shift+Enter too: the text knows one kind of line break.
        insertText(QStringLiteral("\r\n"));
    } else if (!moveByKey(event)) {
        if (editable() && typesText(event))
            insertText(event->text(), EditKind::Typing);
        else {
            event->ignore();
            return;
        }
    }
    event->accept();
}

// The keys that move the caret, with Shift to select. Returns whether the key was one.
bool TextView::moveByKey(QKeyEvent* event) {
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int which;
    };
    enum { Right, Left, WordRight, WordLeft, Home, End, Top, Bottom, Down, Up, PageDown, PageUp };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Right},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Left},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Home},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, End},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Top},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Bottom},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const Move& each : moves) {
        const bool select = is(each.select);
        if (!select && !is(each.move))
            continue;
        const std::int64_t line = model_->lineOf(selection_.caret);
        const std::int64_t from = selection_.from();
        const std::int64_t to = selection_.to();
        const auto byLines = [&](std::int64_t lines) {
            moveCaret(motion::lineMove(*model_, selection_.caret, lines, selection_.column), select,
                      true);
        };
        switch (each.which) {
        case Right:
            moveCaret(!select && from < to ? to : motion::nextChar(*model_, selection_.caret),
                      select);
            break;
        case Left:
            moveCaret(!select && from < to ? from : motion::previousChar(*model_, selection_.caret),
                      select);
            break;
        case WordRight:
            moveCaret(motion::nextWord(*model_, selection_.caret), select);
            break;
        case WordLeft:
            moveCaret(motion::previousWord(*model_, selection_.caret), select);
            break;
        case Home:
            moveCaret(model_->lineStart(line), select);
            break;
        case End:
            moveCaret(lineEnd(*model_, line), select);
            break;
        case Top:
            moveCaret(0, select);
            break;
        case Bottom:
            moveCaret(model_->size(), select);
            break;
        case Down:
            byLines(1);
            break;
        case Up:
            byLines(-1);
            break;
        case PageDown:
        case PageUp: {
            const int page = std::max(1, linesOnScreen() - 1);
            const int sign = each.which == PageDown ? 1 : -1;
            verticalScrollBar()->setValue(verticalScrollBar()->value() + sign * page);
            byLines(sign * page);
            break;
        }
        }
        if (select)
            selectionToPrimary();
        return true;
    }
    return false;
}

void TextView::inputMethodEvent(QInputMethodEvent* event) {
    if (!editable()) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    // Only input that arrives takes the place of the selection: a commit, a pre-edit that
    // changes (against the one pending until now), or a replacement. An event with none of
    // them leaves the text alone.
    const bool input =
        !commit.isEmpty() || event->preeditString() != preedit_ || event->replacementLength() > 0;
    // The event says what the pre-edit is now; the old one is not committed again.
    preedit_.clear();
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // The input method replaces text around the caret, within the caret's line.
        const std::int64_t line = model_->lineOf(selection_.caret);
        const std::int64_t start = model_->lineStart(line);
        const std::int64_t end = lineEnd(*model_, line);
        const std::int64_t from =
            std::clamp<std::int64_t>(selection_.caret + event->replacementStart(), start, end);
        const std::int64_t to =
            std::clamp<std::int64_t>(from + event->replacementLength(), from, end);
        selection_.anchor = from;
        selection_.caret = to;
    }
    if (input && (!commit.isEmpty() || hasSelection()))
        insertText(commit, EditKind::Typing);
    preedit_ = event->preeditString();
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            preeditCursor_ = std::clamp(attribute.start, 0, static_cast<int>(preedit_.size()));
    viewport()->update();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (!model_)
        return QAbstractScrollArea::inputMethodQuery(query);
    // The text an input method sees: the caret's line, at most a bounded stretch each way.
    const std::int64_t line = model_->lineOf(selection_.caret);
    const std::int64_t lineStart = model_->lineStart(line);
    const std::int64_t lineStop = lineEnd(*model_, line);
    const std::int64_t from = std::max(lineStart, selection_.caret - SurroundingLimit);
    const std::int64_t to = std::min(lineStop, selection_.caret + SurroundingLimit);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImFont:
        return glyphs_.textFont();
    case Qt::ImCursorRectangle:
        return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImAnchorRectangle: {
        const QPoint at = pointOf(selection_.anchor);
        return QRectF(QRect(at.x(), at.y(), 1, lineHeight()).translated(viewport()->pos()));
    }
    case Qt::ImSurroundingText:
        return decodeWindows1250(model_->bytes(from, to - from));
    case Qt::ImCursorPosition:
        return static_cast<int>(selection_.caret - from);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(selection_.anchor, from, to) - from);
    case Qt::ImAbsolutePosition:
        return static_cast<qlonglong>(selection_.caret);
    case Qt::ImCurrentSelection: {
        const std::int64_t selFrom = std::max(selection_.from(), from);
        const std::int64_t selTo = std::min(selection_.to(), to);
        return selTo > selFrom ? decodeWindows1250(model_->bytes(selFrom, selTo - selFrom))
                               : QString();
    }
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (!model_)
        return;
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        // The X11 primary selection goes in where the middle button is pressed.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (editable() && clipboard->supportsSelection()) {
            moveCaret(positionAt(point), false);
            insertFromMimeData(clipboard->mimeData(QClipboard::Selection));
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pressPoint_ = point;
    lastMouse_ = point;
    if (tripleClick_.isActive() &&
        (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        // A third click selects the line and its line end.
        tripleClick_.stop();
        const auto [start, end] = motion::lineWithEnd(*model_, selection_.caret);
        selection_.anchor = start;
        moveCaret(end, true);
        selectionToPrimary();
        return;
    }
    const std::int64_t position = positionAt(point);
    if (event->modifiers() & Qt::ShiftModifier) {
        moveCaret(position, true);
        selecting_ = true;
    } else if (!selection_.empty() && selection_.contains(position)) {
        // A press inside the selection may begin dragging it.
        mayDrag_ = true;
    } else {
        moveCaret(position, false);
        selecting_ = true;
    }
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!model_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    lastMouse_ = point;
    if (mayDrag_) {
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
            return;
        mayDrag_ = false;
        const std::int64_t from = selection_.from();
        const std::int64_t to = selection_.to();
        auto* drag = new QDrag(this);
        drag->setMimeData(mimeDataOfSelection());
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move to elsewhere takes the text away here; a move within is the drop's.
        if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this &&
            to <= model_->size()) {
            selection_.anchor = from;
            selection_.caret = to;
            removeSelection(EditKind::Other);
        }
        return;
    }
    if (!selecting_)
        return;
    const std::int64_t position = positionAt(point);
    if (wordFrom_ >= 0) {
        // By whole words, the word first clicked always inside.
        if (position < wordFrom_) {
            selection_.anchor = wordTo_;
            moveCaret(wordAt(position).first, true);
        } else {
            selection_.anchor = wordFrom_;
            moveCaret(
                std::max(wordTo_, position < model_->size() ? wordAt(position).second : position),
                true);
        }
    } else {
        moveCaret(position, true);
    }
    if (viewport()->rect().contains(point))
        autoScroll_.stop();
    else if (!autoScroll_.isActive())
        autoScroll_.start(AutoScrollMs, this);
}

// Ends whatever the press began. The primary selection is set here and not during the drag, so it
// is handed over once.
void TextView::mouseReleaseEvent(QMouseEvent* event) {
    autoScroll_.stop();
    if (!model_ || event->button() != Qt::LeftButton)
        return;
    if (mayDrag_) {
        // A click inside the selection without a drag places the caret.
        mayDrag_ = false;
        moveCaret(positionAt(event->position().toPoint()), false);
    }
    if (selecting_)
        selectionToPrimary();
    selecting_ = false;
    // -1 says that the next drag goes by characters again.
    wordFrom_ = wordTo_ = -1;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!model_ || event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const auto [from, to] = motion::clickedWord(*model_, positionAt(point));
    selection_.anchor = from;
    moveCaret(to, true);
    selectionToPrimary();
    mayDrag_ = false;
    // The button is still down: a drag from here goes by words.
    selecting_ = true;
    wordFrom_ = selection_.anchor;
    wordTo_ = selection_.caret;
    doubleClickPoint_ = point;
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

void TextView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ShiftModifier) {
        // Shift turns the wheel sideways.
        QWheelEvent sideways(event->position(), event->globalPosition(),
                             event->pixelDelta().transposed(), event->angleDelta().transposed(),
                             event->buttons(), event->modifiers() & ~Qt::ShiftModifier,
                             event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(horizontalScrollBar(), &sideways);
        // The outcome is copied back, so that a wheel event the scroll bar has no use for can go
        // on to the parent.
        event->setAccepted(sideways.isAccepted());
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

QMenu* TextView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    // Uses the translation context of Qt's own text widgets, so their translated wording serves
    // here. The shortcut after the tab is shown by the menu and does not become a shortcut of the
    // action.
    const auto text = [](const char* source, QKeySequence::StandardKey key) {
        QString shown = QCoreApplication::translate("QWidgetTextControl", source);
        const QKeySequence shortcut(key);
        if (!shortcut.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
            shown += u'\t' + shortcut.toString(QKeySequence::NativeText);
        return shown;
    };
    const bool editable = this->editable();
    QAction* action = menu->addAction(text("&Undo", QKeySequence::Undo), this, &TextView::undo);
    // `editable` is tested first, so the model is not asked in a view that cannot be edited.
    action->setEnabled(editable && model_->canUndo());
    action = menu->addAction(text("&Redo", QKeySequence::Redo), this, &TextView::redo);
    action->setEnabled(editable && model_->canRedo());
    menu->addSeparator();
    action = menu->addAction(text("Cu&t", QKeySequence::Cut), this, &TextView::cut);
    action->setEnabled(editable && hasSelection());
    action = menu->addAction(text("&Copy", QKeySequence::Copy), this, &TextView::copy);
    action->setEnabled(model_ && hasSelection());
    action = menu->addAction(text("&Paste", QKeySequence::Paste), this, &TextView::paste);
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    action->setEnabled(editable && clipboard && clipboard->hasText());
    action = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this,
                             [this] { removeSelection(EditKind::Other); });
    action->setEnabled(editable && hasSelection());
    menu->addSeparator();
    action =
        menu->addAction(text("Select All", QKeySequence::SelectAll), this, &TextView::selectAll);
    action->setEnabled(model_ && model_->size() > 0);
    return menu;
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup returns at once, with the menu still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
    // One rule for entering and moving: a drag refused on entry would get no move events
    // afterwards.
    dragMoveEvent(event);
}

// Text that may go in shows where it would drop; anything else is refused.
void TextView::dragMoveEvent(QDragMoveEvent* event) {
    if (!editable() ||
        !(event->mimeData()->hasText() || event->mimeData()->hasFormat(BytesFormat))) {
        event->ignore();
        return;
    }
    // paintEvent draws the mark from this; dragLeaveEvent and dropEvent take it away.
    dropCaret_ = positionAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
    dropCaret_ = -1;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* event) {
    dropCaret_ = -1;
    viewport()->update();
    if (!editable())
        return;
    std::int64_t position = positionAt(event->position().toPoint());
    const std::int64_t from = selection_.from();
    const std::int64_t to = selection_.to();
    const bool within = event->source() == this || event->source() == viewport();
    if (within && event->dropAction() == Qt::MoveAction) {
        // The selection moves: a drop into itself changes nothing.
        if (selection_.contains(position)) {
            event->acceptProposedAction();
            return;
        }
        const std::string moved = selectedBytes();
        removeSelection(EditKind::Other);
        if (position > to)
            position -= to - from;
        moveCaret(position, false);
        const std::int64_t size = model_->size();
        QMimeData data;
        data.setData(BytesFormat, QByteArray::fromStdString(moved));
        // One step of undo puts the text back where it was.
        model_->joinNextEdit();
        insertFromMimeData(&data);
        selection_.anchor = position;
        moveCaret(position + (model_->size() - size), true);
        event->acceptProposedAction();
        return;
    }
    moveCaret(position, false);
    const std::int64_t size = model_->size();
    insertFromMimeData(event->mimeData());
    // What was dropped stays selected.
    selection_.anchor = position;
    moveCaret(position + (model_->size() - size), true);
    event->acceptProposedAction();
}

} // namespace velorn
