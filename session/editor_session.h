#pragma once

#include "cipher/text_cipher_job.h"
#include "document/document.h"
#include "document/memo_text.h"
#include "services/services.h"
#include "session/recovery_record.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace velorn {

// What the editor takes from its window. The services must outlive the session.
struct EditorServices {
    FileDialog& openDialog;
    FileDialog& saveDialog;
    Messages& messages;
    // The editor job's gauge, and its turn of the event loop between lines.
    ProgressGauge& gauge;
    EventLoopTurn& jobTurn;
    // The turn between the reads of a load; a load holds it to its end.
    std::shared_ptr<EventLoopTurn> loadTurn;
    LoadProgress& loadProgress;
    TextDisplay& display;
    // The byte of a character in the memo's character set, for UTF-8 files converted.
    CharacterByte characterByte;
};

// The editor: the memo's text, the document that binds it to a file, and the editor
// cipher job, wired once. Windows, tests and benchmarks all build this one object; the
// views show its text model.
class EditorSession {
public:
    explicit EditorSession(const EditorServices& services);
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The text as the views show it and as the commands load and save it.
    MemoText& text() { return text_; }
    const MemoText& text() const { return text_; }
    TextModel& textModel() { return text_.model(); }

    // The text differs from the file's (or there is no file).
    bool isModified() const { return document_.isModified(); }
    // A Save writes to the bound file without asking for a name.
    bool hasFileName() const { return document_.hasFileName(); }
    // The file the text came from or went to last; empty when none.
    const std::string& boundFile() const { return document_.boundFile(); }
    bool isLoading() const { return text_.isLoading(); }
    bool cipherJobRunning() const { return cipherJob_.isRunning(); }
    // A step of the command running now has failed; every command clears it when done.
    bool errorFlag() const { return errorFlag_.isSet(); }

    // The commands, as Document gives them: each reports its own failures. Each leaves
    // the recovery record as the document is after it.
    // The names are Document's: `WithoutAsking` skips the save-changes question, a name
    // stands for the open dialog's choice.
    void newDocument() {
        const Settling settling(*this);
        document_.newDocument();
    }
    void open() {
        const Settling settling(*this);
        document_.open();
    }
    void openWithoutAsking() {
        const Settling settling(*this);
        document_.openWithoutAsking();
    }
    void open(const std::string& name) {
        const Settling settling(*this);
        document_.open(name);
    }
    void openWithoutAsking(const std::string& name) {
        const Settling settling(*this);
        document_.openWithoutAsking(name);
    }
    bool save() {
        const Settling settling(*this);
        return document_.save();
    }
    bool saveAs() {
        const Settling settling(*this);
        return document_.saveAs();
    }
    // The close query: whether the window may close, after the save-changes question.
    bool mayClose() {
        const Settling settling(*this);
        return document_.mayClose();
    }
    // Enciphers or deciphers the text in place; returns false when a job already runs.
    bool cipherText(bool encrypt) { return cipherJob_.cipherText(encrypt); }
    // The reset at the end of the main window's start.
    void activationReset() {
        const Settling settling(*this);
        document_.activationReset();
    }

    // The recovery record of this run, kept while the document is modified once asked for
    // (the main window does).
    void keepRecoveryRecord() {
        record_.enable();
        record_.settle(isModified(), boundFile(), true);
    }
    const UnsavedTextRecord& recoveryRecord() const { return record_; }
    // Told, once a run, that the record cannot be kept (the text, for the user), from
    // within the change that found it: the listener shows it once the change is over.
    void setRecordFailureListener(std::function<void(const std::string&)> listener) {
        recordFailureListener_ = std::move(listener);
    }
    // Told whenever the document becomes modified or unmodified (a logout inhibitor).
    void setModifiedListener(std::function<void(bool)> listener) {
        modifiedListener_ = std::move(listener);
        tellModified();
    }
    // An end from outside: a modified text is made durable in the state folder, and the
    // record of this run stays too should that fail. The failure, if any.
    sysfile::Error keepUnsavedText();
    // Offers, one by one and newest first, the records that runs which ended unexpectedly
    // left, until one is taken: Yes puts its text in the memo, modified and bound to its
    // file, No lets it go, Esc keeps it for the next start. One that cannot be applied is
    // reported and kept aside.
    void offerRecovery();

private:
    friend struct DocumentTestPeer;

    // A command runs: the record hears of its changes only as a whole, once it is over.
    class Settling {
    public:
        explicit Settling(EditorSession& session)
            : session_(session)
            , alive_(session.alive_)
            , outer_(std::exchange(session.settling_, true)) {
            session_.changedMeanwhile_ = session_.changedMeanwhile_ && outer_;
        }
        ~Settling() {
            // The window, and the session with it, may go during a turn of a command's
            // load (LoadAbandoned): nothing is left to settle then.
            if (alive_.expired())
                return;
            session_.settling_ = outer_;
            if (outer_)
                return;
            session_.record_.settle(session_.isModified(), session_.boundFile(),
                                    std::exchange(session_.changedMeanwhile_, false));
            session_.tellModified();
            session_.tellRecordFailure();
        }
        Settling(const Settling&) = delete;
        Settling& operator=(const Settling&) = delete;

    private:
        EditorSession& session_;
        const std::weak_ptr<const bool> alive_;
        bool outer_;
    };
    // Expires with the session, for a Settling that outlives it.
    const std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

    MemoText text_;
    // Shared by the document's saves and the editor job: each clears it when done.
    ErrorFlag errorFlag_;
    Document document_;
    TextCipherJob cipherJob_;
    Messages& messages_;
    UnsavedTextRecord record_;
    bool settling_ = false;
    bool changedMeanwhile_ = false;
    void tellModified();
    void tellRecordFailure();
    std::function<void(bool)> modifiedListener_;
    bool toldModified_ = false;
    std::function<void(const std::string&)> recordFailureListener_;
    bool toldRecordFailure_ = false;
};

} // namespace velorn
