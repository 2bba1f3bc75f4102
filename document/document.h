#pragma once

#include "memo_lines.h"
#include "services.h"
#include "text_file.h"

#include <string>

// The document in the editor: its state and the file commands. The window wires the
// memo's change event to Memo1Change.
class Document {
public:
    Document(MemoLines& memo, velorn::FileDialog& OpenDialog1, velorn::FileDialog& SaveDialog1,
             velorn::Messages& messages);

    bool HasFileName = false;
    bool Modified = false;
    std::string CurrentFileName;
    bool CloseAllowed = false;
    bool ErrorFlag = false;

    // Clears the text (after the save-changes question when modified) and ends the
    // binding to the file.
    void NewWithPrompt();
    void OpenWithPrompt();
    // Throws the load's Error unguarded; the state is then as it was.
    void OpenFile();
    // Each save returns whether the text was written; a failure has been reported.
    bool Save();
    bool SaveAs();
    bool SaveToCurrentFile();
    // The close query: returns whether the window may close.
    bool FormCloseQuery();
    // The memo's change event.
    void Memo1Change();
    // The reset at the end of the main window's first activation.
    void ActivationReset();

private:
    // Asks "Uložit změny?" and saves on Yes; returns whether it was Yes, and in `saved`
    // whether the save succeeded.
    bool askAndSave(bool& saved);

    MemoLines& memo_;
    velorn::FileDialog& openDialog_;
    velorn::FileDialog& saveDialog_;
    velorn::Messages& messages_;
    velorn::TextFile CurrentFile;
};
