#include "session/editor_session.h"

namespace velorn {

EditorSession::EditorSession(const EditorServices& services)
    : text_(services.characterByte)
    , document_(text_, errorFlag_, services.openDialog, services.saveDialog, services.messages)
    , cipherJob_(text_, errorFlag_,
                 JobServices{services.gauge, services.messages, services.jobTurn})
    , messages_(services.messages)
    , record_(text_.model()) {
    text_.setLoadServices({services.loadTurn, &services.loadProgress, &services.display});
    // Every change of the text, the user's edits and the loads alike, makes it differ
    // from the file; Open resets that after its load.
    text_.setChangeListener([this] { document_.markModified(); });
    // The record follows the edits; those of a command it takes as a whole at its end.
    text_.model().addChangeListener([this](const TextChange& change) {
        if (settling_) {
            changedMeanwhile_ = true;
            return;
        }
        record_.changed(change, boundFile());
        tellModified();
        tellRecordFailure();
    });
}

void EditorSession::tellRecordFailure() {
    if (record_.error() && recordFailureListener_ && !std::exchange(toldRecordFailure_, true))
        recordFailureListener_(recordFailedMessage(record_.error()));
}

void EditorSession::tellModified() {
    if (modifiedListener_ && isModified() != toldModified_) {
        toldModified_ = isModified();
        modifiedListener_(toldModified_);
    }
}

sysfile::Error EditorSession::keepUnsavedText() {
    if (!isModified())
        return {};
    const sysfile::Error error = keepDurably(text_.model(), boundFile());
    if (error)
        record_.keepForNextStart();
    return error;
}

void EditorSession::offerRecovery() {
    for (LeftRecord& record : findLeftRecords()) {
        RecoveredText found = record.read();
        switch (found.outcome) {
        case RecoveredText::Outcome::Damaged:
            messages_.showError(damagedMessage(record, record.keepAside()));
            continue;
        case RecoveredText::Outcome::FileChanged:
            messages_.showMessage(fileChangedMessage(record, record.keepAside()));
            continue;
        case RecoveredText::Outcome::Text:
            break;
        }
        switch (messages_.askYesNoCancel(recoveryQuestion(record))) {
        case Answer::Yes: {
            const Settling settling(*this);
            document_.openRecovered(found.text, record.boundFile());
        }
            // This run's own record holds the text now.
            if (record_.exists())
                record.remove();
            return;
        case Answer::No:
            record.remove();
            continue;
        case Answer::Cancel:
            continue;
        }
    }
}

} // namespace velorn
