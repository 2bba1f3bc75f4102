#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velorn {

// How an edit joins the steps of undo, as the memo has always merged them: typed text
// joins the step before when that step ended by inserting just where it goes (typing
// over a selection included); a deleted character (Backspace or Delete) joins a step of
// deleted characters that it touches on either side. Anything else (Enter, paste, a
// word deleted, a drop) is a step of its own, and typing after it starts a new one.
enum class EditKind { Other, Typing, Deleting };

// The steps of undo and redo: each a list of operations, merged by the rule above, or a
// whole text kept as one piece. It holds the bytes only; whoever applies them owns the text.
class UndoHistory {
public:
    // A whole text, as its owner keeps it: undo and redo swap it with the one in place.
    class WholeText {
    public:
        virtual ~WholeText() = default;
    };
    // `removed` bytes at `position` were replaced by `inserted`.
    struct Operation {
        std::int64_t position = 0;
        std::string removed;
        std::string inserted;
    };

    // Adds an operation just applied, to the last step or as a new one; the steps undone
    // go. Returns the operation as kept.
    const Operation& record(Operation operation, EditKind kind);
    // Adds a step that replaces the whole text, the steps undone gone, and hands back its
    // place for the text replaced, which the caller fills. Nothing joins it. Throws
    // std::bad_alloc before any change; nothing after it throws.
    std::unique_ptr<WholeText>& recordWhole();
    // Ends the step that typing is adding to, so that the next edit starts one.
    void closeStep();
    // The next operation joins the last step done, whatever its kind, and ends it.
    void joinNext() { joinNext_ = true; }
    // Forgets every step.
    void clear();

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    int stepsDone() const { return static_cast<int>(done_); }
    struct Step {
        std::vector<Operation> operations;
        // A whole-text step has no operations: this text goes in place of the one there,
        // and that one is kept here instead.
        std::unique_ptr<WholeText> wholeText;
        // Typing or deleting may still join it.
        bool open = false;
        bool deleting = false;
    };
    // The step to undo (its operations to apply backwards) or to redo (forwards), then
    // counted as undone or done; nullptr when there is none. A step redone may be added
    // to again, as before its undo.
    Step* undo();
    Step* redo();

private:
    bool continues(const Step& last, const Operation& operation, EditKind kind) const;

    std::vector<Step> steps_;
    // The steps before it are done; those from it on were undone.
    std::size_t done_ = 0;
    bool joinNext_ = false;
};

} // namespace velorn
