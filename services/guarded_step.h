#pragma once

#include "services/services.h"

#include <exception>

namespace velorn {

// Runs one guarded step of a command: a failure shows the step's own message and the
// command goes on with its next step. Returns whether the step succeeded.
template <typename Action>
bool guardedStep(Messages& messages, const char* failureText, Action&& action) {
    try {
        action();
        return true;
    } catch (const std::exception&) {
        messages.showError(failureText);
        return false;
    }
}

} // namespace velorn
