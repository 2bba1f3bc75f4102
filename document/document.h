#pragma once

#include "document/memo_text.h"
#include "services/services.h"
#include "textfile/text_file.h"

#include <string>

namespace velorn {

// The document in the editor: its state and the file commands. The editor session wires
// the text's change event to markModified.
class Document {
public:
    // `errorFlag` is shared with the editor job: a failed step sets it, and the command
    // clears it when done.
    Document(MemoText& memo, bool& errorFlag, FileDialog& openDialog, FileDialog& saveDialog,
             Messages& messages);

    bool isModified() const { return modified_; }
    bool hasFileName() const { return hasFileName_; }
    const std::string& boundFile() const { return currentFileName_; }

    // Clears the text (after the save-changes question when modified) and ends the
    // binding to the file. A cancelled question leaves everything as it was, and so
    // does Open's.
    void newWithPrompt();
    void openWithPrompt();
    // Throws the load's Error unguarded; the state is then as it was.
    void openFile();
    // Open without the dialog, for a name already chosen (the command line's): the
    // same load, questions and messages.
    void openNamed(const std::string& name);
    // Open of a name already chosen as Otevřít does it: the save-changes question first.
    void openNamedWithPrompt(const std::string& name);
    // A text recovered after an unexpected end: the memo holds it, modified, bound to
    // `name` when it had a file. Nothing is written until the user saves.
    void adoptRecovered(const std::string& text, const std::string& name);
    // Each save returns whether the text was written; a failure has been reported.
    bool save();
    // An existing file under the final name is replaced only after a Yes; No acts as a
    // cancelled dialog.
    bool saveAs();
    bool saveToCurrentFile();
    // The close query: returns whether the window may close. A cancelled question, or a
    // save that did not happen, keeps it open.
    bool mayClose();
    // The memo's change event: the text differs from the file's.
    void markModified();
    // The reset at the end of the main window's first activation.
    void activationReset();

private:
    // The tests' way to bind a name without a load (tests/bound_save.h).
    friend struct DocumentTestPeer;

    // What came of "Uložit změny?".
    enum class SaveChanges { Saved, NotSaved, Discarded, Cancelled };
    // Asks "Uložit změny?" and saves on Yes.
    SaveChanges askAndSave();
    // Tells, after a failed save's own messages, what it left for the user to know.
    void tellAftermath(const SaveAftermath& aftermath);
    // Asks whether a UTF-8 file is to be converted into the memo's character set.
    Utf8Answer askUtf8(const std::string& name, const Utf8Findings& findings);

    MemoText& memo_;
    bool& errorFlag_;
    bool hasFileName_ = false;
    bool modified_ = false;
    std::string currentFileName_;
    FileDialog& openDialog_;
    FileDialog& saveDialog_;
    Messages& messages_;
    TextFile boundFile_;
};

} // namespace velorn
