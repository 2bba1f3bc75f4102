#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velorn {

// How an edit joins the steps of undo, as the memo has always merged them: typed text
// joins the step before when that step ended by inserting just where it goes (typing
// over a selection included); a deleted character (Backspace or Delete) joins a step of
// deleted characters that it touches on either side. Anything else (Enter, paste, a
// word deleted, a drop) is a step of its own, and typing after it starts a new one.
enum class EditKind { Other, Typing, Deleting };

// The steps of undo and redo: each a list of operations, merged by the rule above. It
// holds the bytes only; whoever applies them owns the text.
class UndoHistory {
public:
    // `removed` bytes at `position` were replaced by `inserted`.
    struct Operation {
        std::int64_t position = 0;
        std::string removed;
        std::string inserted;
    };

    // Adds an operation just applied, to the last step or as a new one; the steps undone
    // go. Returns the operation as kept.
    const Operation& record(Operation operation, EditKind kind);
    // Ends the step that typing is adding to, so that the next edit starts one.
    void closeStep();
    // The next operation joins the last step done, whatever its kind, and ends it.
    void joinNext() { joinNext_ = true; }
    // Forgets every step.
    void clear();

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    int stepsDone() const { return static_cast<int>(done_); }
    // The operations of the step to undo (to apply backwards) or to redo (forwards), the
    // step then counted as undone or done; empty when there is none. A step redone may be
    // added to again, as before its undo.
    const std::vector<Operation>& undo();
    const std::vector<Operation>& redo();

private:
    struct Step {
        std::vector<Operation> operations;
        // Typing or deleting may still join it.
        bool open = false;
        bool deleting = false;
    };
    bool continues(const Step& last, const Operation& operation, EditKind kind) const;

    std::vector<Step> steps_;
    // The steps before it are done; those from it on were undone.
    std::size_t done_ = 0;
    bool joinNext_ = false;
};

} // namespace velorn
