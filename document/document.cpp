#include "document/document.h"

#include "document/text_save.h"
#include "services/guarded_step.h"
#include "services/replace_question.h"
#include "textfile/errors.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>

namespace velorn {

namespace {

// The texts the commands show.
namespace Text {
constexpr const char* SaveChanges = "Uložit změny?";
constexpr const char* SavingFailed = "Chyba při ukládání souboru";
constexpr const char* OpeningFailed = "Chyba při otevírání souboru";
constexpr const char* ClosingFailed = "Chyba při zavírání souboru";
constexpr const char* SavedTo = "Soubor uložen do: ";
constexpr const char* NoPlaceForBackup =
    "Zálohu původního textu nebylo kam uložit; soubor nebyl změněn";
constexpr const char* BackupKeptIn = "Původní text souboru zůstal v ";
constexpr const char* Utf8Before = "Soubor ";
constexpr const char* Utf8After = " je v kódování UTF-8. Převést text do kódování Windows-1250?";
constexpr const char* Utf8Lost =
    "\nPočet znaků, které kódování Windows-1250 nemá a které se změní na \"?\": ";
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

Document::Document(MemoText& memo, ErrorFlag& errorFlag, FileDialog& openDialog,
                   FileDialog& saveDialog, Messages& messages)
    : memo_(memo)
    , errorFlag_(errorFlag)
    , openDialog_(openDialog)
    , saveDialog_(saveDialog)
    , messages_(messages) {}

Document::SaveChanges Document::askAndSave() {
    switch (messages_.askYesNoCancel(Text::SaveChanges)) {
    case Answer::Yes:
        return save() ? SaveChanges::Saved : SaveChanges::NotSaved;
    case Answer::No:
        return SaveChanges::Discarded;
    case Answer::Cancel:
        break;
    }
    return SaveChanges::Cancelled;
}

void Document::newDocument() {
    // A Yes ends the command with the text kept, as Esc does.
    if (modified_ && askAndSave() != SaveChanges::Discarded)
        return;
    memo_.clear();
    // A later Save asks for a name instead of overwriting the file of before.
    unbindFile();
}

void Document::open() {
    if (modified_ && askAndSave() != SaveChanges::Discarded)
        return;
    openWithoutAsking();
}

void Document::openWithoutAsking() {
    if (!openDialog_.execute())
        return;
    openWithoutAsking(openDialog_.fileName());
}

void Document::open(const std::string& name) {
    if (modified_ && askAndSave() != SaveChanges::Discarded)
        return;
    openWithoutAsking(name);
}

void Document::openWithoutAsking(const std::string& name) {
    bool converted = false;
    try {
        memo_.openFromFile(name, [&](const Utf8Findings& findings) {
            const Utf8Answer answer = askUtf8(name, findings);
            converted = answer == Utf8Answer::Convert;
            return answer;
        });
    } catch (const LoadCancelled&) {
        // Called off by the user: everything stays as it was, with nothing to report.
        return;
    }
    // After the change event of the load, so an opened document starts unmodified. A
    // converted text is not what the file holds: a Save writes it, and a close asks.
    bindFile(name);
    if (converted)
        markModified();
}

void Document::openRecovered(const std::string& text, const std::string& name) {
    memo_.replaceText(text);
    if (name.empty())
        unbindFile();
    else
        bindFile(name);
    // Nothing of it is in a file yet.
    markModified();
}

Utf8Answer Document::askUtf8(const std::string& name, const Utf8Findings& findings) {
    std::string question = Text::Utf8Before + name + Text::Utf8After;
    if (findings.withoutByte > 0)
        question += Text::Utf8Lost + std::to_string(findings.withoutByte);
    switch (messages_.askYesNoCancel(question)) {
    case Answer::Yes:
        return Utf8Answer::Convert;
    case Answer::No:
        return Utf8Answer::KeepBytes;
    case Answer::Cancel:
        break;
    }
    return Utf8Answer::Cancel;
}

void Document::tellAftermath(const SaveAftermath& aftermath) {
    if (aftermath.noPlaceForBackup)
        messages_.showError(Text::NoPlaceForBackup);
    if (!aftermath.keptBackup.empty())
        messages_.showError(Text::BackupKeptIn + aftermath.keptBackup);
}

bool Document::save() {
    return hasFileName() ? saveToBoundFile() : saveAs();
}

bool Document::saveAs() {
    const auto cancelled = [this] {
        errorFlag_.clear();
        return false;
    };
    if (!saveDialog_.execute())
        return cancelled();
    std::string name = saveDialog_.fileName();
    if (!endsWithTextSuffix(name))
        name += TextSuffix;
    if (!mayReplace(name, messages_))
        return cancelled();
    SaveAftermath aftermath;
    if (!guardedStep(messages_, Text::SavingFailed, [&] {
            try {
                memo_.saveToFile(name);
            } catch (const Error& failure) {
                aftermath = failure.aftermath();
                throw;
            }
        }))
        errorFlag_.set();
    tellAftermath(aftermath);
    const bool saved = !errorFlag_.isSet();
    if (saved) {
        // Bound once the note is dismissed, as the text stands then.
        messages_.showMessage(Text::SavedTo + name);
        bindFile(name);
    }
    errorFlag_.clear();
    return saved;
}

bool Document::saveToBoundFile() {
    const auto step = [this](const char* failure, auto&& action) {
        if (!guardedStep(messages_, failure, action))
            errorFlag_.set();
    };

    // A safe save: the file on disk changes only when the whole text reached it.
    step(Text::OpeningFailed, [this] {
        boundFile_.bindName(currentFileName_);
        boundFile_.createReplacing(memo_.textSize());
    });
    // The text goes out in the model's pieces: no copy of it is built.
    step(Text::SavingFailed, [&] {
        TextFileSink sink(boundFile_);
        memo_.writeText(sink);
        boundFile_.flush();
        boundFile_.raiseRecordedError();
    });
    // The layer drops a save that missed any of the text, so the file stays as it was.
    step(Text::ClosingFailed, [&] { boundFile_.close(); });
    // A file written in place and left open by a failed write-out is let go.
    if (boundFile_.isOpen())
        boundFile_.bindName(currentFileName_);
    tellAftermath(boundFile_.takeAftermath());

    const bool saved = !errorFlag_.isSet();
    // The file holds the text now.
    if (saved)
        bindFile(currentFileName_);
    errorFlag_.clear();
    return saved;
}

bool Document::mayClose() {
    if (modified_) {
        switch (askAndSave()) {
        case SaveChanges::Saved:
            return true;
        case SaveChanges::NotSaved:
            // A save that failed or was cancelled keeps the window open, so the text is
            // not lost.
        case SaveChanges::Cancelled:
            return false;
        case SaveChanges::Discarded:
            break;
        }
    }
    return true;
}

void Document::markModified() {
    modified_ = true;
}

void Document::activationReset() {
    unbindFile();
    errorFlag_.clear();
}

void Document::bindFile(const std::string& name) {
    // Self-assignment is safe: a save binds the name it wrote to.
    currentFileName_ = name;
    modified_ = false;
}

void Document::unbindFile() {
    currentFileName_.clear();
    modified_ = false;
}

} // namespace velorn
