#include "cipher/file_cipher_job.h"

#include "cipher/cipher_files.h"
#include "cipher/cipher_lines.h"
#include "services/guarded_step.h"
#include "services/replace_question.h"
#include "textfile/errors.h"
#include "textfile/text_file.h"

#include <optional>

namespace velorn {

namespace {

// Every text the file cipher job shows, as the user reads it.
namespace Text {
constexpr const char* NamesMissing = "CHybý zdrojový, nebo cílový soubor!!";
constexpr const char* OpenInputFailed = "Chyba při otevírání vstupního souboru";
constexpr const char* SizeUnknown = "Nepodařilo se zjistit velikost vstupního souboru";
// The capital H tells this close (of the measuring handle) from the later one.
constexpr const char* CloseMeasuredFailed = "CHyba při zavírání vstupního souboru";
constexpr const char* OpenOutputFailed = "Chyba při otevírání výstupního souboru";
constexpr const char* ReadFailed = "Chyba při čtení ze vstupního souboru";
constexpr const char* WriteFailed = "Chyba při ukládání do cílového souboru";
constexpr const char* CloseInputFailed = "Chyba při zavírání vstupního souboru";
constexpr const char* CloseOutputFailed = "Chyba při zavírání výstupního souboru";
constexpr const char* EraseQuestion = "Smazat původní soubor?";
constexpr const char* EraseFailed = "Chyba při odstraňování vstupního souboru souboru";
constexpr const char* TargetIncomplete = "Cílový soubor není úplný, původní soubor nebyl smazán";
constexpr const char* SourceChanged = "Zdrojový soubor se mezitím změnil, nebyl smazán";
} // namespace Text

// The same file, untouched since `before` was taken.
bool unchanged(const sysfile::FileStatus& before, const sysfile::FileStatus& now) {
    return before.identity == now.identity && before.size == now.size &&
           before.modified == now.modified && before.changed == now.changed;
}

// The erase after Yes removes only the file that was read, all of it: another program
// may have saved a new version under the name meanwhile, which the target lacks. A name
// that leads nowhere now (or cannot be looked up) fails as the erase would.
void eraseWhatWasRead(TextFile& input, const std::optional<sysfile::FileStatus>& opened,
                      Messages& messages) {
    const auto now = sysfile::status(input.name());
    if (!opened || !now) {
        messages.showError(Text::EraseFailed);
        return;
    }
    if (!unchanged(*opened, *now) || input.bytesRead() != opened->size) {
        messages.showError(Text::SourceChanged);
        return;
    }
    guardedStep(messages, Text::EraseFailed, [&] { input.erase(); });
}

// Closes a file on the way out of a job that ends with an error of its own. The file's
// buffer is written out so the target holds every line done; should that fail too, the
// error already on its way to the user is the one reported, and the release in the
// destructor closes the handle.
void closeOnErrorPath(TextFile& file) noexcept {
    if (!file.isOpen())
        return;
    try {
        file.close();
    } catch (const Error&) {
    }
}

} // namespace

bool fileNamesGiven(const std::string& source, const std::string& target, Messages& messages) {
    if (source.empty() || target.empty()) {
        messages.showError(Text::NamesMissing);
        return false;
    }
    return true;
}

void cipherFile(bool encrypt, const std::string& source, const std::string& target,
                ErrorFlag& fileErrorFlag, const JobServices& services, TargetName targetName) {
    Messages& messages = services.messages;

    // No to replacing the target leaves everything as it was, with nothing more to say.
    if (targetName == TargetName::NotConfirmed && !mayReplace(target, messages))
        return;

    // Steps 1-3: the size, through a handle opened for reading and writing.
    std::optional<std::int64_t> totalSize;
    {
        MeasuringFile measuring;
        measuring.bindName(source);
        guardedStep(messages, Text::OpenInputFailed, [&] { measuring.openForMeasuring(); });
        guardedStep(messages, Text::SizeUnknown, [&] { totalSize = measuring.size(); });
        guardedStep(messages, Text::CloseMeasuredFailed, [&] { measuring.close(); });
    }

    // Steps 4-5. With no source there is nothing to write: an existing target is not
    // emptied for nothing, and the loop's first end-of-input test ends the job.
    TextFile input(source);
    TextFile output(target);
    const auto sourceAsOpened =
        openCipherFiles(input, output, {Text::OpenInputFailed, Text::OpenOutputFailed}, messages,
                        WithoutSource::LeaveTarget)
            .status;

    // The progress needs a size: when measuring failed, the opened source gives it.
    if (!totalSize && sourceAsOpened)
        totalSize = sourceAsOpened->size;

    // Step 6. An error of its end-of-input test is not caught by the job: the job closes
    // what it opened, clears its flag and lets the error go on to the caller's report.
    LinesRead read;
    try {
        read = cipherLines(input, output, encrypt, totalSize, Text::ReadFailed, Text::WriteFailed,
                           fileErrorFlag, services);
    } catch (...) {
        closeOnErrorPath(input);
        closeOnErrorPath(output);
        fileErrorFlag.clear();
        throw;
    }

    // Steps 7-8.
    guardedStep(messages, Text::CloseInputFailed, [&] { input.close(); });
    // The target is on the disk before the source may go: a power cut after the erase
    // must not take both.
    const bool targetClosed =
        guardedStep(messages, Text::CloseOutputFailed, [&] { output.closeDurably(); });

    // Step 9, never after a failed write. Otherwise the source may go only when the
    // target holds all of it: every line read whole up to the source's end, and the
    // close that writes the last buffer done; else the user learns why it stays.
    if (!fileErrorFlag.isSet()) {
        if (!read.complete() || !targetClosed)
            messages.showError(Text::TargetIncomplete);
        else if (messages.askYesNo(Text::EraseQuestion))
            eraseWhatWasRead(input, sourceAsOpened, messages);
    }

    // Step 10.
    fileErrorFlag.clear();
}

} // namespace velorn
