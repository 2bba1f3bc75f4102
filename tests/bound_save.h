#pragma once

// The document's Save to the file it is bound to, as the menu's Save does it, for the tests
// that make a save meet a real or planned fault.

#include "document/document.h"
#include "tests/test_support.h"
#include "ui/memo_edit.h"

#include <string>
#include <vector>

namespace testing_support {

struct SaveOutcome {
    std::vector<std::string> log; // the messages shown
    bool modified = false;        // the text still counts as unsaved
};

// Saves `text` to the bound file `name`.
inline SaveOutcome saveToBoundFile(const std::string& name, const std::string& text) {
    velorn::MemoEdit memo;
    ScriptedFileDialog openDialog, saveDialog;
    ScriptedMessages messages;
    velorn::Document document(memo, openDialog, saveDialog, messages);
    document.activationReset();
    memo.replaceText(text);
    document.CurrentFileName = name;
    document.HasFileName = true;
    document.Modified = true;
    document.save();
    return {messages.log, document.Modified};
}

} // namespace testing_support
