#pragma once

#include "document/text_search.h"
#include "platform/event_loop_turn.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace velorn {

class KeptCharacters;
class MemoEdit;
class WindowJobs;

// The search bar along the bottom of the main window: the text to find, the finds
// forward and back, the count of the matches and, shown by Nahradit, the replace row. It
// wires the memo's TextFinder. What is typed into its fields follows the memo's rule
// (characters the table cannot hold become '?'), and a text that held such a character
// is said to be unfindable instead of being searched.
//
// A find or a replace that runs long turns the event loop and shows its progress in the
// bar: the window's commands are held and the memo is read-only meanwhile, so the text
// cannot change under it; Esc or "Zastavit" stops it.
class SearchBar : public QWidget {
    Q_OBJECT

public:
    // `enableCommands(false)` holds the window's commands (the bar's own among them, see
    // setCommandsEnabled), `(true)` gives them back; a close request waits in `jobs`.
    SearchBar(MemoEdit& memo, WindowJobs& jobs, std::function<void(bool)> enableCommands,
              QWidget* parent = nullptr);
    ~SearchBar() override;
    SearchBar(const SearchBar&) = delete;
    SearchBar& operator=(const SearchBar&) = delete;

    // Hledat: the bar without the replace row, the focus in the field, its text selected.
    void openFind();
    // Nahradit: the bar with the replace row.
    void openReplace();
    // Najít další and Najít předchozí: with a text to find, the next (previous) match;
    // with none, the bar opens for one.
    void findAgain();
    void findAgainBackward();
    // Esc: the bar goes and the memo has the focus.
    void closeBar();

    // Held while the window runs a job: the fields and buttons, and the count.
    void setCommandsEnabled(bool enabled);
    // A long find or replace stops at its next turn (the program is ended from outside).
    void callOff() { stopRequested_ = true; }
    bool busy() const { return busy_; }

    // For tests only: how long a find or replace runs before its progress shows, and the
    // bytes of text one turn of the count covers.
    void setProgressDelay(std::chrono::milliseconds delay) { progressDelay_ = delay; }
    void setCountSlice(std::int64_t bytes) { countSlice_ = bytes; }

    // The match count's text as shown.
    QString countText() const;

public slots:
    void findNext();
    void findPrevious();
    void replaceOne();
    void replaceAll();

signals:
    // A find, a count or Nahradit vše found no memory (the text stays as it was): the
    // window reports the reason, as after any edit that failed.
    void editFailed(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Direction { Forward, Backward };
    void open(bool withReplace);
    void needleChanged();
    // The text to find in the memo's bytes, or none when it is empty or unfindable.
    std::optional<std::string> needle() const;
    std::string replacementBytes() const;
    void find(Direction direction);
    // Whether there is a text to find; without one, the note says when it is unfindable.
    bool hasNeedle();
    // One find from `from`, its progress shown when it runs long. A find that was stopped
    // or found nothing says so in the bar and gives none.
    std::optional<TextFinder::Found> findFrom(std::int64_t from, Direction direction);
    void select(const TextMatch& match);
    void restartCount();
    void countSome();
    void showCount();
    void setNote(const QString& note);
    // Runs `work` with a progress that shows and turns the event loop once it has run
    // longer than the delay. The window's close waits for it. Whatever `work` throws, the
    // memo and the bar are put back, and the reason goes to editFailed; returns false then.
    bool runLong(const std::function<void(const SearchProgress&)>& work);
    // The bar while a long find runs: its progress and stop button, the focus on that
    // button when it was in the bar.
    void setBusy(bool busy, bool focusInBar);

    MemoEdit& memo_;
    WindowJobs& jobs_;
    std::function<void(bool)> enableCommands_;
    // The finder reads the memo's model: held here, so that it outlives the finder.
    std::shared_ptr<TextModel> model_;
    std::unique_ptr<TextFinder> finder_;

    QLineEdit* searchField_ = nullptr;
    QLineEdit* replaceField_ = nullptr;
    KeptCharacters* searchKept_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* ignoreMarks_ = nullptr;
    QCheckBox* wholeWords_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* note_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QWidget* inputs_ = nullptr;
    // Shown by Nahradit only.
    std::vector<QWidget*> replaceRow_;
    QShortcut* closeKey_ = nullptr;
    QShortcut* stopKey_ = nullptr;

    QTimer countTimer_;
    QtEventLoopTurn turn_;
    // The match last found, while the memo's selection is still it.
    std::optional<TextMatch> current_;
    std::chrono::milliseconds progressDelay_{500};
    std::int64_t countSlice_ = std::int64_t{4} << 20;
    bool commandsEnabled_ = true;
    bool busy_ = false;
    bool stopRequested_ = false;
};

} // namespace velorn
