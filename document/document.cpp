#include "document.h"

#include "errors.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>

namespace {

// The texts the commands show.
namespace Text {
constexpr const char* SaveChanges = "Uložit změny?";
constexpr const char* SavingFailed = "Chyba při ukládání souboru";
constexpr const char* OpeningFailed = "Chyba při otevírání souboru";
constexpr const char* ClosingFailed = "Chyba při zavírání souboru";
constexpr const char* SavedTo = "Soubor uložen do: ";
} // namespace Text

constexpr std::string_view TextSuffix = ".txt";

bool endsWithTextSuffix(const std::string& name) {
    if (name.size() < TextSuffix.size())
        return false;
    return std::equal(
        TextSuffix.begin(), TextSuffix.end(), name.end() - TextSuffix.size(),
        [](char suffix, char c) { return suffix == std::tolower(static_cast<unsigned char>(c)); });
}

} // namespace

Document::Document(MemoLines& memo, velorn::FileDialog& OpenDialog1,
                   velorn::FileDialog& SaveDialog1, velorn::Messages& messages)
    : memo_(memo)
    , openDialog_(OpenDialog1)
    , saveDialog_(SaveDialog1)
    , messages_(messages) {}

bool Document::askAndSave(bool& saved) {
    if (!messages_.AskYesNo(Text::SaveChanges))
        return false;
    saved = HasFileName ? SaveToCurrentFile() : SaveAs();
    return true;
}

void Document::NewWithPrompt() {
    bool saved = false;
    if (Modified && askAndSave(saved))
        return;
    memo_.clear();
    Modified = false;
    // A later Save asks for a name instead of overwriting the file of before.
    HasFileName = false;
    CurrentFileName.clear();
}

void Document::OpenWithPrompt() {
    bool saved = false;
    if (Modified && askAndSave(saved))
        return;
    OpenFile();
}

void Document::OpenFile() {
    if (!openDialog_.Execute())
        return;
    const std::string name = openDialog_.FileName();
    memo_.loadFromFile(name);
    // After the change event of the load, so an opened document starts unmodified.
    CurrentFileName = name;
    HasFileName = true;
    Modified = false;
}

bool Document::Save() {
    return HasFileName ? SaveToCurrentFile() : SaveAs();
}

bool Document::SaveAs() {
    if (!saveDialog_.Execute()) {
        CloseAllowed = false;
        ErrorFlag = false;
        return false;
    }
    std::string name = saveDialog_.FileName();
    if (!endsWithTextSuffix(name))
        name += TextSuffix;
    try {
        memo_.saveToFile(name);
    } catch (const std::exception&) {
        messages_.ShowError(Text::SavingFailed);
        ErrorFlag = true;
    }
    const bool saved = !ErrorFlag;
    if (saved) {
        CurrentFileName = name;
        messages_.ShowMessage(Text::SavedTo + CurrentFileName);
        HasFileName = true;
        Modified = false;
        CloseAllowed = true;
    }
    ErrorFlag = false;
    return saved;
}

bool Document::SaveToCurrentFile() {
    const auto step = [this](const char* failure, auto&& action) {
        try {
            action();
            return true;
        } catch (const std::exception&) {
            messages_.ShowError(failure);
            ErrorFlag = true;
            return false;
        }
    };

    // The text goes to a new file beside the bound one, which it replaces at the close.
    step(Text::OpeningFailed, [this] {
        CurrentFile.bindName(CurrentFileName);
        CurrentFile.createReplacing();
    });
    const bool written = step(Text::SavingFailed, [this] {
        CurrentFile.writeBytes(memo_.text());
        CurrentFile.flush();
        CurrentFile.raiseRecordedError();
    });
    if (!written && CurrentFile.isOpen()) {
        // A copy with a gap must not take the file's place: it is dropped unclosed.
        CurrentFile.bindName(CurrentFileName);
        messages_.ShowError(Text::ClosingFailed);
        ErrorFlag = true;
    } else {
        if (!step(Text::ClosingFailed, [this] { CurrentFile.close(); })) {
            // Still open after a failed write-out: released, with the copy beside it.
            CurrentFile.bindName(CurrentFileName);
        }
    }

    const bool saved = !ErrorFlag;
    if (saved) {
        Modified = false;
        CloseAllowed = true;
    }
    ErrorFlag = false;
    return saved;
}

bool Document::FormCloseQuery() {
    bool saved = false;
    if (Modified && askAndSave(saved)) {
        // A save that failed keeps the window open, so the text is not lost.
        return saved && CloseAllowed;
    }
    CloseAllowed = true;
    return CloseAllowed;
}

void Document::Memo1Change() {
    Modified = true;
    if (CurrentFileName.empty())
        HasFileName = false;
}

void Document::ActivationReset() {
    HasFileName = false;
    Modified = false;
    CurrentFileName.clear();
    CloseAllowed = true;
    ErrorFlag = false;
}
