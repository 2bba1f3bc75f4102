#pragma once

#include <cstdint>
#include <string>

// The small services that jobs and commands take from their caller, so that each runs
// in a test before any window exists. Texts are UTF-8.
namespace velorn {

// The progress gauge. It clamps to 0..100 and redraws only when the whole
// percentage changes.
class ProgressGauge {
public:
    virtual ~ProgressGauge() = default;
    virtual void setProgress(std::int64_t percent) = 0;
};

// The answer to a question that may also be called off.
enum class Answer { Yes, No, Cancel };

// The message dialogs.
class Messages {
public:
    virtual ~Messages() = default;
    virtual void showError(const std::string& text) = 0;
    // True only for Yes; No, Esc and closing the box count as No.
    virtual bool askYesNo(const std::string& text) = 0;
    // The same box, but Esc and closing it call off the command: Cancel.
    virtual Answer askYesNoCancel(const std::string& text) = 0;
    virtual void showMessage(const std::string& text) = 0;
};

// One turn of the event loop, handed out once per line while a job runs.
class EventLoopTurn {
public:
    virtual ~EventLoopTurn() = default;
    virtual void turn() = 0;
    // Whoever turns the loop has called the job off meanwhile (the program is ended from
    // outside): the job stops after the line it is on, as one that did not reach the end.
    virtual bool jobCalledOff() const { return false; }
};

// An open or save dialog: execute() shows it and returns true when a name was
// confirmed; fileName() is then its full path. Each execute() offers the name chosen last.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual bool execute() = 0;
    virtual std::string fileName() const = 0;
};

// What the editor text cipher job needs of the editor. saveToNewFile and loadFromFile
// throw Error on failure.
class EditorText {
public:
    virtual ~EditorText() = default;
    // Writes the whole text byte for byte, no line end added, into a work file of the
    // job's own: created directly, since there is nothing there to keep safe.
    virtual void saveToNewFile(const std::string& name) = 0;
    // Loads the file (lone CR and lone LF made CR LF); the change event fires only when
    // the text differs.
    virtual void loadFromFile(const std::string& name) = 0;
    virtual void setVisible(bool visible) = 0;
    // The length of the text in bytes, as saveToNewFile writes it.
    virtual std::int64_t textSize() const = 0;
};

// The progress of a long Open, with its button that calls the load off. It shows once the
// load has taken a while.
class LoadProgress {
public:
    virtual ~LoadProgress() = default;
    // A load of `total` bytes begins (0 when the size is unknown).
    virtual void begin(std::int64_t total) = 0;
    // `done` bytes of the total have been taken.
    virtual void advance(std::int64_t done) = 0;
    // A question about the file waits for the user: the progress keeps out of its way, and
    // starts counting again once resumed.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // The user has called the load off.
    virtual bool cancelled() const = 0;
    // The load is over, whatever its outcome.
    virtual void end() = 0;
};

// What the editor's commands need of the view that shows the text.
class TextDisplay {
public:
    virtual ~TextDisplay() = default;
    // Hidden while the editor job works on the text, so that it is not drawn line by line.
    virtual void setTextVisible(bool visible) = 0;
    // A load from a file begins (true) or ends (false): the text is not to be edited
    // meanwhile, nor the commands run.
    virtual void setLoading(bool loading) = 0;
};

// What a job needs of its window.
struct JobServices {
    ProgressGauge& gauge;
    Messages& messages;
    EventLoopTurn& eventLoop;
};

} // namespace velorn
