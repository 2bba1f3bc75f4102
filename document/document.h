#pragma once

#include "document/memo_text.h"
#include "services/error_flag.h"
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
    Document(MemoText& memo, ErrorFlag& errorFlag, FileDialog& openDialog, FileDialog& saveDialog,
             Messages& messages);

    bool isModified() const { return modified_; }
    // Bound to a file exactly while it has a name: a Save writes there without a dialog.
    bool hasFileName() const { return !currentFileName_.empty(); }
    const std::string& boundFile() const { return currentFileName_; }

    // The commands' names are the same in every layer, from the window down. A command
    // asks the save-changes question first when the text is modified, and a cancelled
    // question leaves everything as it was; `WithoutAsking` skips the question, and a
    // name given in place of the open dialog's is opened as if the dialog had chosen it.

    // Clears the text and ends the binding to the file.
    void newDocument();
    // The open dialog, then the load. Throws the load's Error unguarded; the state is
    // then as it was.
    void open();
    void openWithoutAsking();
    // A name already chosen (the command line's): the same load, questions and messages.
    void open(const std::string& name);
    void openWithoutAsking(const std::string& name);
    // A text recovered after an unexpected end: the memo holds it, modified, bound to
    // `name` when it had a file. Nothing is written until the user saves.
    void openRecovered(const std::string& text, const std::string& name);
    // Each save returns whether the text was written; a failure has been reported.
    bool save();
    // An existing file under the final name is replaced only after a Yes; No acts as a
    // cancelled dialog.
    bool saveAs();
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

    // Save's write to the bound file, in place of Save As when there is one.
    bool saveToBoundFile();
    // What came of "Uložit změny?".
    enum class SaveChanges { Saved, NotSaved, Discarded, Cancelled };
    // Asks "Uložit změny?" and saves on Yes.
    SaveChanges askAndSave();
    // Tells, after a failed save's own messages, what it left for the user to know.
    void tellAftermath(const SaveAftermath& aftermath);
    // Asks whether a UTF-8 file is to be converted into the memo's character set.
    Utf8Answer askUtf8(const std::string& name, const Utf8Findings& findings);
    // The one place that writes the binding, as Qt's setCurrentFile(): the text is the
    // file's (a non-empty name), unmodified. A later change marks it modified.
    void bindFile(const std::string& name);
    // No file: a Save asks for a name. The text counts as unmodified.
    void unbindFile();

    MemoText& memo_;
    ErrorFlag& errorFlag_;
    // The binding; empty when there is no file.
    std::string currentFileName_;
    bool modified_ = false;
    FileDialog& openDialog_;
    FileDialog& saveDialog_;
    Messages& messages_;
    TextFile boundFile_;
};

} // namespace velorn
