#pragma once

// The document's Save to the file it is bound to, as the menu's Save does it, for the tests
// that make a save meet a real or planned fault.

#include "session/editor_session.h"
#include "tests/editor_fixture.h"
#include "tests/test_support.h"

#include <string>
#include <vector>

namespace velorn {

// Binds a name as an Open of that file would, without reading it: a save must meet files
// that no Open could read (a dangling link, a folder only root may enter), as after the
// file changed under the editor.
struct DocumentTestPeer {
    static void bind(EditorSession& session, const std::string& name) {
        session.document_.bindFile(name);
    }
};

} // namespace velorn

namespace testing_support {

struct SaveOutcome {
    std::vector<std::string> log; // the messages shown
    bool modified = false;        // the text still counts as unsaved
};

// Saves `text` to the bound file `name`.
inline SaveOutcome saveToBoundFile(const std::string& name, const std::string& text) {
    EditorFixture editor;
    editor.session.activationReset();
    // Bound first, so the text then counts as unsaved as after any edit.
    velorn::DocumentTestPeer::bind(editor.session, name);
    editor.memo.replaceText(text);
    editor.session.save();
    return {editor.messages.log, editor.session.isModified()};
}

} // namespace testing_support
