/*
 * Keeps the steps in one vector, with done_ as the border between those done and those undone:
 * undo moves it down, redo up, and neither erases a step. A new step first cuts off what lies past
 * the border, then is appended and counted as done. An operation can join a step only while
 * nothing stands undone.
 */
#include "document/undo_history.h"

#include <utility>

namespace velorn {

bool UndoHistory::continues(const Step& last, const Operation& operation, EditKind kind) const {
    const Operation& before = last.operations.back();
    if (kind == EditKind::Typing) {
        const auto insertedEnd =
            before.position + static_cast<std::int64_t>(before.inserted.size());
        return operation.removed.empty() && !before.inserted.empty() &&
               operation.position == insertedEnd;
    }
    // With the last deletion at 5, a Backspace that removes [4, 5) has removedEnd 5, and a Delete
    // that removes [5, 6) has position 5: both join.
    const auto removedEnd =
        operation.position + static_cast<std::int64_t>(operation.removed.size());
    const bool deletion = operation.inserted.empty() && before.inserted.empty();
    return deletion && last.deleting &&
           (operation.position == before.position || removedEnd == before.position);
}

const UndoHistory::Operation& UndoHistory::record(Operation operation, EditKind kind) {
    const bool atEnd = done_ > 0 && done_ == steps_.size();
    // The exchange comes first, so this operation uses up the request even when no step can take
    // it.
    if (std::exchange(joinNext_, false) && atEnd && !steps_[done_ - 1].wholeText) {
        Step& last = steps_[done_ - 1];
        last.operations.push_back(std::move(operation));
        last.open = false;
        return last.operations.back();
    }
    // recordWhole() leaves its step not open, so continues() is not asked about a step with an
    // empty operation list.
    if (kind != EditKind::Other && atEnd && steps_[done_ - 1].open &&
        continues(steps_[done_ - 1], operation, kind)) {
        steps_[done_ - 1].operations.push_back(std::move(operation));
        return steps_[done_ - 1].operations.back();
    }
    steps_.resize(done_);
    steps_.push_back(
        {{std::move(operation)}, nullptr, kind != EditKind::Other, kind == EditKind::Deleting});
    done_ = steps_.size();
    return steps_.back().operations.back();
}

std::unique_ptr<UndoHistory::WholeText>& UndoHistory::recordWhole() {
    // The room first: with it, moving a step in cannot throw.
    steps_.reserve(done_ + 1);
    joinNext_ = false;
    steps_.resize(done_);
    steps_.emplace_back();
    done_ = steps_.size();
    return steps_.back().wholeText;
}

void UndoHistory::closeStep() {
    if (done_ > 0)
        steps_[done_ - 1].open = false;
}

void UndoHistory::clear() {
    steps_.clear();
    done_ = 0;
}

UndoHistory::Step* UndoHistory::undo() {
    return canUndo() ? &steps_[--done_] : nullptr;
}

UndoHistory::Step* UndoHistory::redo() {
    return canRedo() ? &steps_[done_++] : nullptr;
}

} // namespace velorn
