#include "ui/search_bar.h"

#include "document/line_ends.h"
#include "document/memory_budget.h"
#include "ui/job_in_progress.h"
#include "ui/memo_edit.h"
#include "ui/search_folding.h"
#include "ui/windows1250.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QValidator>

#include <algorithm>
#include <utility>
#include <vector>

namespace velorn {

namespace {

// The bar's own texts.
const char16_t* const WrappedToStart = u"Hledání pokračuje od začátku";
const char16_t* const WrappedToEnd = u"Hledání pokračuje od konce";
const char16_t* const NotFound = u"Nenalezeno";
const char16_t* const Ordinal = u"%1. z %2";
const char16_t* const Total = u"Nalezeno: %1";
const char16_t* const Unfindable =
    u"Hledaný text obsahuje znak, který kódování Windows-1250 nemá, a nelze ho najít";
const char16_t* const FindStopped = u"Hledání bylo zastaveno";
const char16_t* const ReplaceStopped = u"Nahrazení bylo zastaveno, text zůstal beze změny";
const char16_t* const ReplacedCount = u"Nahrazeno: %1";

// Progress in thousandths, as the print's.
constexpr int ProgressSteps = 1000;
// A long find turns the event loop no more often than this.
constexpr std::chrono::milliseconds TurnGap{20};

QString text(const char16_t* utf16) {
    return QString::fromUtf16(utf16);
}

// Runs a search's work, which reads the text and may find no memory for its own; what it
// throws stays here, as the reason to report (empty when it did not throw).
QString failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        return QString::fromUtf8(textExceedsCapacity().what());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The text of a field as the memo would take it: characters the table cannot hold as
// '?', every line break CR LF.
std::string memoBytes(const QString& text) {
    return normaliseLineEnds(encodeWindows1250(keptToWindows1250(text)));
}

} // namespace

// Keeps what enters a search field to the memo's characters: the others become '?', as
// in the memo, and the field remembers where, so that a text to find that held one is
// known to be unfindable (a '?' typed as such is found as any other character).
class KeptCharacters : public QValidator {
public:
    explicit KeptCharacters(QLineEdit& field)
        : QValidator(&field)
        , last_(field.text()) {}

    State validate(QString& input, int& cursor) const override {
        // The field holds the new text already: the change is measured from the last one.
        const QString before = last_;
        // The change is what lies between the parts the texts share at both ends.
        const qsizetype shortest = std::min(before.size(), input.size());
        qsizetype head = 0;
        while (head < shortest && before[head] == input[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shortest - head &&
               before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const qsizetype delta = input.size() - before.size();
        std::vector<qsizetype> kept;
        for (const qsizetype at : lost_) {
            if (at < head)
                kept.push_back(at);
            else if (at >= before.size() - tail)
                kept.push_back(at + delta);
        }
        const qsizetype changedEnd = input.size() - tail;
        const QString changed = input.mid(head, changedEnd - head);
        const QString converted = keptToWindows1250(changed);
        if (converted != changed) {
            const qsizetype shrink = changed.size() - converted.size();
            for (qsizetype& at : kept) {
                if (at >= changedEnd)
                    at -= shrink;
            }
            // Where the '?' of the conversion stand: the units that changed.
            qsizetype from = 0;
            for (qsizetype i = 0; i < converted.size(); ++i, ++from) {
                if (converted[i] != changed[from]) {
                    kept.push_back(head + i);
                    if (changed[from].isHighSurrogate() && from + 1 < changed.size() &&
                        changed[from + 1].isLowSurrogate())
                        ++from;
                }
            }
            if (cursor >= changedEnd)
                cursor -= static_cast<int>(shrink);
            else if (cursor > head)
                cursor = static_cast<int>(std::min<qsizetype>(cursor, head + converted.size()));
            input.replace(head, changed.size(), converted);
        }
        std::sort(kept.begin(), kept.end());
        lost_ = std::move(kept);
        last_ = input;
        return Acceptable;
    }

    bool holdsLost() const { return !lost_.empty(); }

private:
    // The field's text as last validated, and where its '?' stand for characters that
    // were lost.
    mutable QString last_;
    mutable std::vector<qsizetype> lost_;
};

SearchBar::SearchBar(MemoEdit& memo, WindowJobs& jobs, std::function<void(bool)> enableCommands,
                     QWidget* parent)
    : QWidget(parent)
    , memo_(memo)
    , jobs_(jobs)
    , enableCommands_(std::move(enableCommands))
    , model_(memo.memoText().sharedModel())
    , finder_(std::make_unique<TextFinder>(*model_, windows1250SearchFolding()))
    , turn_(TurnGap) {
    setObjectName(QStringLiteral("SearchBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();

    inputs_ = new QWidget(this);
    inputs_->setObjectName(QStringLiteral("SearchInputs"));
    auto* searchCaption = new QLabel(QStringLiteral("Hledat:"), inputs_);
    searchCaption->setObjectName(QStringLiteral("SearchCaption"));
    searchField_ = new QLineEdit(inputs_);
    searchField_->setObjectName(QStringLiteral("SearchField"));
    searchCaption->setBuddy(searchField_);
    searchKept_ = new KeptCharacters(*searchField_);
    searchField_->setValidator(searchKept_);
    nextButton_ = new QPushButton(QStringLiteral("Další"), inputs_);
    nextButton_->setObjectName(QStringLiteral("FindNextButton"));
    previousButton_ = new QPushButton(QStringLiteral("Předchozí"), inputs_);
    previousButton_->setObjectName(QStringLiteral("FindPreviousButton"));
    count_ = new QLabel(inputs_);
    count_->setObjectName(QStringLiteral("MatchCount"));

    auto* replaceCaption = new QLabel(QStringLiteral("Nahradit čím:"), inputs_);
    replaceCaption->setObjectName(QStringLiteral("ReplaceCaption"));
    replaceField_ = new QLineEdit(inputs_);
    replaceField_->setObjectName(QStringLiteral("ReplaceField"));
    replaceCaption->setBuddy(replaceField_);
    replaceField_->setValidator(new KeptCharacters(*replaceField_));
    replaceButton_ = new QPushButton(QStringLiteral("Nahradit"), inputs_);
    replaceButton_->setObjectName(QStringLiteral("ReplaceButton"));
    replaceAllButton_ = new QPushButton(QStringLiteral("Nahradit vše"), inputs_);
    replaceAllButton_->setObjectName(QStringLiteral("ReplaceAllButton"));
    replaceRow_ = {replaceCaption, replaceField_, replaceButton_, replaceAllButton_};

    matchCase_ = new QCheckBox(QStringLiteral("Rozlišovat velikost písmen"), inputs_);
    matchCase_->setObjectName(QStringLiteral("MatchCaseBox"));
    ignoreMarks_ = new QCheckBox(QStringLiteral("Bez ohledu na diakritiku"), inputs_);
    ignoreMarks_->setObjectName(QStringLiteral("IgnoreMarksBox"));
    wholeWords_ = new QCheckBox(QStringLiteral("Celá slova"), inputs_);
    wholeWords_->setObjectName(QStringLiteral("WholeWordsBox"));

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("SearchNote"));
    note_->setMinimumHeight(note_->fontMetrics().height());
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("SearchProgress"));
    progress_->setAccessibleName(QStringLiteral("Průběh hledání"));
    progress_->setRange(0, ProgressSteps);
    progress_->hide();
    stopButton_ = new QPushButton(QStringLiteral("Zastavit"), this);
    stopButton_->setObjectName(QStringLiteral("StopSearchButton"));
    stopButton_->hide();

    // Hledat: [field] Další Předchozí count / Nahradit čím: [field] Nahradit Nahradit vše /
    // the options / the note, or the progress of a long find.
    auto* grid = new QGridLayout(inputs_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(searchCaption, 0, 0);
    grid->addWidget(searchField_, 0, 1);
    grid->addWidget(nextButton_, 0, 2);
    grid->addWidget(previousButton_, 0, 3);
    grid->addWidget(count_, 0, 4);
    grid->addWidget(replaceCaption, 1, 0);
    grid->addWidget(replaceField_, 1, 1);
    grid->addWidget(replaceButton_, 1, 2);
    grid->addWidget(replaceAllButton_, 1, 3);
    auto* options = new QHBoxLayout;
    options->addWidget(matchCase_);
    options->addWidget(ignoreMarks_);
    options->addWidget(wholeWords_);
    options->addStretch(1);
    grid->addLayout(options, 2, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    // The count's room is kept, so that the field does not jump as the count comes.
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QStringLiteral("99999. z 99999")));
    auto* status = new QHBoxLayout;
    status->addWidget(note_, 1);
    status->addWidget(progress_, 1);
    status->addWidget(stopButton_);
    auto* bar = new QVBoxLayout(this);
    bar->setContentsMargins(4, 4, 4, 2);
    bar->setSpacing(2);
    bar->addWidget(inputs_);
    bar->addLayout(status);
    for (QWidget* control : replaceRow_)
        control->hide();

    connect(searchField_, &QLineEdit::textChanged, this, &SearchBar::needleChanged);
    for (QCheckBox* box : {matchCase_, ignoreMarks_, wholeWords_})
        connect(box, &QCheckBox::toggled, this, &SearchBar::needleChanged);
    connect(nextButton_, &QPushButton::clicked, this, &SearchBar::findNext);
    connect(previousButton_, &QPushButton::clicked, this, &SearchBar::findPrevious);
    connect(replaceButton_, &QPushButton::clicked, this, &SearchBar::replaceOne);
    connect(replaceAllButton_, &QPushButton::clicked, this, &SearchBar::replaceAll);
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopRequested_ = true; });
    // Enter finds (Shift+Enter back); in the replace field it replaces.
    searchField_->installEventFilter(this);
    replaceField_->installEventFilter(this);

    closeKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &SearchBar::closeBar,
                              Qt::WidgetWithChildrenShortcut);
    // While a find runs long, Esc stops it wherever the focus is in the window.
    stopKey_ = new QShortcut(
        QKeySequence(Qt::Key_Escape), this, this, [this] { stopRequested_ = true; },
        Qt::WindowShortcut);
    stopKey_->setEnabled(false);

    countTimer_.setInterval(0);
    connect(&countTimer_, &QTimer::timeout, this, &SearchBar::countSome);
    // The match found is current while the memo's selection is it; the count follows.
    connect(&memo_, &TextView::textChanged, this, [this] {
        current_.reset();
        restartCount();
    });
    connect(&memo_, &TextView::selectionChanged, this, &SearchBar::showCount);
    connect(&memo_, &TextView::caretMoved, this, &SearchBar::showCount);
}

SearchBar::~SearchBar() = default;

QString SearchBar::countText() const {
    return count_->text();
}

void SearchBar::openFind() {
    open(false);
}

void SearchBar::openReplace() {
    open(true);
}

void SearchBar::open(bool withReplace) {
    // A short selection within a line is what the user wants to find, as in every editor;
    // the match found last stays found by the text that found it.
    const Selection& selection = memo_.selection();
    constexpr std::int64_t LongestOffered = 256;
    const bool isMatchFound = current_ && selection.from() == current_->position &&
                              selection.length() == current_->length;
    if (!selection.empty() && selection.length() <= LongestOffered && !isMatchFound) {
        const std::string bytes = memo_.selectedBytes();
        if (bytes.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
            searchField_->setText(decodeWindows1250(bytes));
    }
    for (QWidget* control : replaceRow_)
        control->setVisible(withReplace);
    show();
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
    restartCount();
}

void SearchBar::closeBar() {
    hide();
    countTimer_.stop();
    memo_.setFocus(Qt::OtherFocusReason);
}

void SearchBar::findAgain() {
    if (needle())
        find(Direction::Forward);
    else
        openFind();
}

void SearchBar::findAgainBackward() {
    if (needle())
        find(Direction::Backward);
    else
        openFind();
}

void SearchBar::findNext() {
    find(Direction::Forward);
}

void SearchBar::findPrevious() {
    find(Direction::Backward);
}

void SearchBar::setCommandsEnabled(bool enabled) {
    commandsEnabled_ = enabled;
    inputs_->setEnabled(enabled);
    // The count reads the text: not while a job may change it under the count.
    if (enabled)
        restartCount();
    else
        countTimer_.stop();
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == replaceField_)
                replaceOne();
            else if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<std::string> SearchBar::needle() const {
    if (searchKept_->holdsLost())
        return std::nullopt;
    std::string bytes = memoBytes(searchField_->text());
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::string SearchBar::replacementBytes() const {
    return memoBytes(replaceField_->text());
}

void SearchBar::needleChanged() {
    current_.reset();
    setNote(searchKept_->holdsLost() ? text(Unfindable) : QString());
    SearchOptions options;
    options.matchCase = matchCase_->isChecked();
    options.ignoreMarks = ignoreMarks_->isChecked();
    options.wholeWords = wholeWords_->isChecked();
    finder_->setNeedle(needle().value_or(std::string()), options);
    restartCount();
}

void SearchBar::restartCount() {
    showCount();
    if (isVisible() && commandsEnabled_ && !busy_ && finder_->hasNeedle())
        countTimer_.start();
    else
        countTimer_.stop();
}

// A slice of the count at each idle turn of the event loop, so that typing never waits.
void SearchBar::countSome() {
    bool whole = true;
    const QString failure = failureOf([&] {
        whole =
            busy_ || !commandsEnabled_ || !finder_->hasNeedle() || finder_->countSome(countSlice_);
    });
    if (whole || !failure.isEmpty())
        countTimer_.stop();
    showCount();
    if (!failure.isEmpty())
        emit editFailed(failure);
}

void SearchBar::showCount() {
    const Selection& selection = memo_.selection();
    if (current_ &&
        (selection.from() != current_->position || selection.length() != current_->length))
        current_.reset();
    const std::optional<std::int64_t> total =
        finder_->hasNeedle() ? finder_->total() : std::nullopt;
    const std::optional<std::int64_t> ordinal =
        total && current_ ? finder_->ordinal(*current_) : std::nullopt;
    if (!total)
        count_->clear();
    else if (*total == 0)
        count_->setText(text(NotFound));
    else if (ordinal)
        count_->setText(text(Ordinal).arg(*ordinal).arg(*total));
    else
        count_->setText(text(Total).arg(*total));
}

void SearchBar::setNote(const QString& note) {
    note_->setText(note);
}

void SearchBar::find(Direction direction) {
    if (busy_ || !commandsEnabled_)
        return;
    if (!hasNeedle())
        return;
    const Selection& selection = memo_.selection();
    const std::optional<TextFinder::Found> found =
        findFrom(direction == Direction::Forward ? selection.to() : selection.from(), direction);
    if (!found)
        return;
    setNote(found->wrapped ? text(direction == Direction::Forward ? WrappedToStart : WrappedToEnd)
                           : QString());
    select(*found->match);
}

bool SearchBar::hasNeedle() {
    if (needle())
        return true;
    setNote(searchKept_->holdsLost() ? text(Unfindable) : QString());
    return false;
}

std::optional<TextFinder::Found> SearchBar::findFrom(std::int64_t from, Direction direction) {
    TextFinder::Found found;
    bool stopped = false;
    if (!runLong([&](const SearchProgress& progress) {
            found = direction == Direction::Forward ? finder_->findNext(from, progress)
                                                    : finder_->findPrevious(from, progress);
            stopped = stopRequested_;
        }))
        return std::nullopt;
    if (stopped) {
        setNote(text(FindStopped));
        return std::nullopt;
    }
    if (!found.match) {
        current_.reset();
        setNote(QString());
        count_->setText(text(NotFound));
        return std::nullopt;
    }
    return found;
}

void SearchBar::select(const TextMatch& match) {
    // The match's start shows first, then as much as the caret at its end allows.
    memo_.setCaret(match.position);
    memo_.setCaret(match.position + match.length, true);
    current_ = match;
    showCount();
}

// Replaces the selection when it is a match, then finds the next one; a selection that
// is not a match is only followed by the next match.
void SearchBar::replaceOne() {
    if (busy_ || !commandsEnabled_ || memo_.isReadOnly())
        return;
    if (!hasNeedle())
        return;
    const Selection selection = memo_.selection();
    const std::optional<TextFinder::Found> found = findFrom(selection.from(), Direction::Forward);
    if (!found)
        return;
    const bool selectionIsMatch = !selection.empty() &&
                                  found->match->position == selection.from() &&
                                  found->match->length == selection.length();
    if (!selectionIsMatch) {
        setNote(found->wrapped ? text(WrappedToStart) : QString());
        select(*found->match);
        return;
    }
    // The memo's own insert: its rule for characters and line breaks, one step of undo.
    bool failed = false;
    const auto failure = connect(&memo_, &TextView::editFailed, this, [&failed] { failed = true; });
    memo_.insertText(replaceField_->text());
    disconnect(failure);
    // An edit that failed left the text as it was, and the window said why.
    if (!failed)
        find(Direction::Forward);
}

// Every match replaced in one pass and one step of undo. The finder keeps the caret's place
// in the text; the view would start again at the top after a whole-text change, so the
// caret and the scroll are put back here.
void SearchBar::replaceAll() {
    if (busy_ || !commandsEnabled_ || memo_.isReadOnly())
        return;
    if (!hasNeedle())
        return;
    const std::string replacement = replacementBytes();
    const std::int64_t caret = memo_.caret();
    const QPoint scroll(memo_.horizontalScrollBar()->value(), memo_.verticalScrollBar()->value());
    std::optional<TextFinder::Replaced> replaced;
    // No memory for the new text, most likely, when it fails: the text is as it was.
    if (!runLong([&](const SearchProgress& progress) {
            replaced = finder_->replaceAll(replacement, caret, progress);
        }))
        return;
    if (!replaced) {
        setNote(text(ReplaceStopped));
        return;
    }
    if (replaced->count == 0) {
        setNote(QString());
        count_->setText(text(NotFound));
        return;
    }
    memo_.placeCaretAndScroll(replaced->caret, scroll);
    setNote(text(ReplacedCount).arg(replaced->count));
}

bool SearchBar::runLong(const std::function<void(const SearchProgress&)>& work) {
    stopRequested_ = false;
    QElapsedTimer clock;
    clock.start();
    std::optional<JobInProgress> held;
    bool wasReadOnly = false;
    const SearchProgress progress = [&](std::int64_t done, std::int64_t total) {
        if (stopRequested_)
            return false;
        if (!held) {
            if (clock.elapsed() < progressDelay_.count())
                return true;
            // From here on the event loop turns: nothing may change the text meanwhile.
            const bool focusInBar = isAncestorOf(QApplication::focusWidget());
            held.emplace(jobs_, enableCommands_);
            wasReadOnly = memo_.isReadOnly();
            memo_.setReadOnly(true);
            setBusy(true, focusInBar);
        }
        if (total > 0)
            progress_->setValue(static_cast<int>(done * ProgressSteps / total));
        turn_.turn();
        return !stopRequested_;
    };
    QString failure;
    jobs_.run([&] {
        failure = failureOf([&] { work(progress); });
        if (held) {
            memo_.setReadOnly(wasReadOnly);
            held.reset();
            setBusy(false, false);
        }
    });
    if (failure.isEmpty())
        return true;
    emit editFailed(failure);
    return false;
}

void SearchBar::setBusy(bool busy, bool focusInBar) {
    busy_ = busy;
    note_->setVisible(!busy);
    progress_->setVisible(busy);
    progress_->setValue(0);
    closeKey_->setEnabled(!busy);
    stopKey_->setEnabled(busy);
    const bool focusOnStop = stopButton_->hasFocus();
    stopButton_->setVisible(busy);
    if (busy) {
        // F3 with the bar closed: the bar opens to show the progress.
        show();
        if (focusInBar)
            stopButton_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus that went to the stop button goes back to the field.
    if (focusOnStop || !QApplication::focusWidget())
        searchField_->setFocus(Qt::OtherFocusReason);
    restartCount();
}

} // namespace velorn
