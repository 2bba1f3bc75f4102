#pragma once

#include "memo_lines.h"
#include "services.h"

#include <string>

// The document in the editor: its state and the file commands.
class Document {
public:
    Document(MemoLines& memo, velorn::FileDialog& OpenDialog1, velorn::FileDialog& SaveDialog1,
             velorn::Messages& messages);

    bool HasFileName = false;
    bool Modified = false;
    std::string CurrentFileName;
    bool CloseAllowed = false;
    bool ErrorFlag = false;

    void NewWithPrompt();
    void OpenWithPrompt();
    void OpenFile();
    void Save();
    void SaveAs();
    void SaveToCurrentFile();
    // The close query: returns whether the window may close.
    bool FormCloseQuery();
    // The memo's change event.
    void Memo1Change();
    // The reset at the end of the main window's first activation.
    void ActivationReset();

private:
    // Asks "Uložit změny?" and saves on Yes; returns whether it was Yes.
    bool askAndSave();

    MemoLines& memo_;
    velorn::FileDialog& openDialog_;
    velorn::FileDialog& saveDialog_;
    velorn::Messages& messages_;
};
