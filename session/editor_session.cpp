#include "session/editor_session.h"

namespace velorn {

EditorSession::EditorSession(const EditorServices& services)
    : text_(services.characterByte)
    , document_(text_, errorFlag_, services.openDialog, services.saveDialog, services.messages)
    , cipherJob_(text_, errorFlag_,
                 JobServices{services.gauge, services.messages, services.jobTurn}) {
    text_.setLoadServices({services.loadTurn, &services.loadProgress, &services.display});
    // Every change of the text, the user's edits and the loads alike, makes it differ
    // from the file; Open resets that after its load.
    text_.setChangeListener([this] { document_.markModified(); });
}

} // namespace velorn
