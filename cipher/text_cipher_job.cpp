#include "cipher/text_cipher_job.h"

#include "cipher/cipher_files.h"
#include "cipher/cipher_lines.h"
#include "cipher/work_folder.h"
#include "services/guarded_step.h"
#include "textfile/errors.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace velorn {

namespace {

// The texts the job shows.
namespace Text {
constexpr const char* SavingFailed = "Chyba při ukládání dočasného souboru";
constexpr const char* OpeningFailed = "Chyba při otevírání dočasného souboru";
constexpr const char* SizeFailed = "Nepodařilo se zjistit velikost dočasného souboru";
constexpr const char* ClosingFailed = "Nepodařilo se zavřít dočasný soubor";
constexpr const char* ClosingInputFailed = "Nepodařilo se zavřít dočasný soubor soubor";
constexpr const char* ReadingFailed = "Chyba při čtení z dočasného souboru";
constexpr const char* LoadingFailed = "Chyba při načítání z dočasného souboru";
constexpr const char* ErasingFailed = "Chyba při odstraňování dočasného souboru";
constexpr const char* StoppedAt26 = "Text obsahuje znak s kódem 26, zůstal beze změny";
} // namespace Text

// Closes what a failed line loop left open, each failure shown.
void closeLeftOpen(TextFile& input, TextFile& output, Messages& messages) {
    if (input.isOpen())
        guardedStep(messages, Text::ClosingInputFailed, [&] { input.close(); });
    if (output.isOpen())
        guardedStep(messages, Text::ClosingFailed, [&] { output.close(); });
}

// Binds both files anew (and so closes them), then erases them and the folder. After a
// failed line loop (`early`) only the files that exist are erased.
void eraseWorkFiles(WorkFolder& folder, TextFile& input, TextFile& output, bool early,
                    Messages& messages) {
    input.bindName(folder.fileName(PlainWorkFile));
    output.bindName(folder.fileName(CipheredWorkFile));
    bool erased = true;
    for (TextFile* file : {&input, &output}) {
        if (early && (folder.path().empty() || !sysfile::status(file->name())))
            continue;
        erased = guardedStep(messages, Text::ErasingFailed,
                             [&] {
                                 folder.requireMade();
                                 file->erase();
                             }) &&
                 erased;
    }
    // A folder left behind by a failed erase was reported with it.
    if (!folder.path().empty() && folder.remove() && erased)
        messages.showError(Text::ErasingFailed);
}

} // namespace

bool TextCipherJob::cipherText(bool encrypt) {
    if (running_)
        return false;
    running_ = true;
    struct Finished {
        bool& running;
        ~Finished() { running = false; }
    } finished{running_};

    Messages& messages = services_.messages;
    const auto step = [&messages](const char* failure, auto&& action) {
        return guardedStep(messages, failure, action);
    };

    // The work files live in a folder of the job's own, so no file of the user's is
    // touched. Without it every step fails as in a folder that takes no files.
    // It goes where there is room for both work files, checked first.
    WorkFolder folder(workFilesNeed(memo_.textSize()));
    const std::string plainName = folder.fileName(PlainWorkFile);
    const std::string cipheredName = folder.fileName(CipheredWorkFile);

    const bool saved = step(Text::SavingFailed, [&] {
        folder.requireMade();
        memo_.saveToNewFile(plainName);
    });
    // No place has room: one message, and the text stays as it is, shown as after any job.
    if (folder.noRoom()) {
        memo_.setVisible(true);
        return true;
    }
    std::optional<std::int64_t> totalSize;
    MeasuringFile measuring;
    step(Text::OpeningFailed, [&] {
        measuring.bindName(plainName);
        folder.requireMade();
        measuring.openForMeasuring();
    });
    step(Text::SizeFailed, [&] { totalSize = measuring.size(); });
    step(Text::ClosingFailed, [&] { measuring.close(); });

    TextFile input(plainName);
    TextFile output(cipheredName);
    const auto opened =
        openCipherFiles(input, output, {Text::OpeningFailed, Text::OpeningFailed}, messages,
                        WithoutSource::CreateTarget, [&] { folder.requireMade(); });
    // The progress needs a size: when measuring failed, the opened input gives it.
    if (!totalSize && opened.status)
        totalSize = opened.status->size;

    memo_.setVisible(false);
    LinesRead read;
    try {
        read = cipherLines(input, output, encrypt, totalSize, Text::ReadingFailed,
                           Text::SavingFailed, errorFlag_, services_);
    } catch (...) {
        finish(folder, input, output, true);
        throw;
    }

    step(Text::ClosingInputFailed, [&] { input.close(); });
    const bool outputClosed = step(Text::ClosingFailed, [&] { output.close(); });
    // The conversion replaces the text only when all of the text went through it: a
    // byte 26 would cut it there, and a final one is the user's own byte, not an end mark.
    if (read.calledOff) {
        // Called off (the program is ended from outside): the text stays as it was.
    } else if (!read.toTheEnd || read.finalEndMark) {
        messages.showError(Text::StoppedAt26);
    } else if (!errorFlag_.isSet() && saved && read.everyLineWhole && outputClosed) {
        step(Text::LoadingFailed, [&] { memo_.loadFromFile(cipheredName); });
    }
    finish(folder, input, output, false);
    return true;
}

void TextCipherJob::finish(WorkFolder& folder, TextFile& input, TextFile& output, bool early) {
    if (early)
        closeLeftOpen(input, output, services_.messages);
    eraseWorkFiles(folder, input, output, early, services_.messages);
    memo_.setVisible(true);
    errorFlag_.clear();
}

} // namespace velorn
