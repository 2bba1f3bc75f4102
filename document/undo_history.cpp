#include "document/undo_history.h"

#include <utility>

namespace velorn {

namespace {

const std::vector<UndoHistory::Operation> None;

} // namespace

bool UndoHistory::continues(const Step& last, const Operation& operation, EditKind kind) const {
    const Operation& before = last.operations.back();
    if (kind == EditKind::Typing) {
        const auto insertedEnd =
            before.position + static_cast<std::int64_t>(before.inserted.size());
        return operation.removed.empty() && !before.inserted.empty() &&
               operation.position == insertedEnd;
    }
    const auto removedEnd =
        operation.position + static_cast<std::int64_t>(operation.removed.size());
    const bool deletion = operation.inserted.empty() && before.inserted.empty();
    return deletion && last.deleting &&
           (operation.position == before.position || removedEnd == before.position);
}

const UndoHistory::Operation& UndoHistory::record(Operation operation, EditKind kind) {
    const bool atEnd = done_ > 0 && done_ == steps_.size();
    if (std::exchange(joinNext_, false) && atEnd) {
        Step& last = steps_[done_ - 1];
        last.operations.push_back(std::move(operation));
        last.open = false;
        return last.operations.back();
    }
    if (kind != EditKind::Other && atEnd && steps_[done_ - 1].open &&
        continues(steps_[done_ - 1], operation, kind)) {
        steps_[done_ - 1].operations.push_back(std::move(operation));
        return steps_[done_ - 1].operations.back();
    }
    steps_.resize(done_);
    steps_.push_back({{std::move(operation)}, kind != EditKind::Other, kind == EditKind::Deleting});
    done_ = steps_.size();
    return steps_.back().operations.back();
}

void UndoHistory::closeStep() {
    if (done_ > 0)
        steps_[done_ - 1].open = false;
}

void UndoHistory::clear() {
    steps_.clear();
    done_ = 0;
}

const std::vector<UndoHistory::Operation>& UndoHistory::undo() {
    return canUndo() ? steps_[--done_].operations : None;
}

const std::vector<UndoHistory::Operation>& UndoHistory::redo() {
    return canRedo() ? steps_[done_++].operations : None;
}

} // namespace velorn
