#include "cipher/text_cipher_job.h"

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

} // namespace

bool TextCipherJob::CipherText(bool Encrypt) {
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
    WorkFolder folder;
    const auto needFolder = [&] {
        if (folder.path().empty())
            throw IoError(sysfile::ioCode(folder.error()));
    };
    const std::string plainName = folder.fileName(PlainWorkFile);
    const std::string cipheredName = folder.fileName(CipheredWorkFile);

    TextFile input;
    TextFile output;
    MeasuringFile measuring;
    std::optional<std::int64_t> TotalSize;

    // The end of every job: both variables bound anew (and so closed), the work files
    // and their folder erased, the memo shown, the flag cleared. Also on the way out
    // when the loop's end-of-input test failed; then only what is still open is closed
    // and only what exists is erased.
    const auto finish = [&](bool early) {
        if (early) {
            if (input.isOpen())
                step(Text::ClosingInputFailed, [&] { input.close(); });
            if (output.isOpen())
                step(Text::ClosingFailed, [&] { output.close(); });
        }
        input.bindName(plainName);
        output.bindName(cipheredName);
        bool erased = true;
        for (TextFile* file : {&input, &output}) {
            if (early && (folder.path().empty() || !sysfile::status(file->name())))
                continue;
            erased = step(Text::ErasingFailed,
                          [&] {
                              needFolder();
                              file->erase();
                          }) &&
                     erased;
        }
        if (!folder.path().empty()) {
            // A folder left behind by a failed erase was reported with it.
            if (const sysfile::Error error = folder.remove(); error && erased)
                messages.ShowError(Text::ErasingFailed);
        }
        memo_.setVisible(true);
        errorFlag_ = false;
    };

    const bool saved = step(Text::SavingFailed, [&] {
        needFolder();
        memo_.saveToNewFile(plainName);
    });
    step(Text::OpeningFailed, [&] {
        measuring.bindName(plainName);
        needFolder();
        measuring.openForMeasuring();
    });
    step(Text::SizeFailed, [&] { TotalSize = measuring.size(); });
    step(Text::ClosingFailed, [&] { measuring.close(); });
    input.bindName(plainName);
    output.bindName(cipheredName);
    step(Text::OpeningFailed, [&] {
        needFolder();
        input.openForReading();
    });
    step(Text::OpeningFailed, [&] {
        needFolder();
        output.create();
    });

    // The progress needs a size: when measuring failed, the opened input gives it.
    if (!TotalSize)
        TotalSize = input.openFileSize();

    memo_.setVisible(false);
    LinesRead read;
    try {
        read = CipherLines(input, output, Encrypt, TotalSize, Text::ReadingFailed,
                           Text::SavingFailed, errorFlag_, services_);
    } catch (...) {
        finish(true);
        throw;
    }

    step(Text::ClosingInputFailed, [&] { input.close(); });
    const bool outputClosed = step(Text::ClosingFailed, [&] { output.close(); });
    // The conversion replaces the text only when all of the text went through it: a
    // byte 26 would cut it there, and a final one is the user's own byte, not an end mark.
    if (!read.toTheEnd || read.finalEndMark)
        messages.ShowError(Text::StoppedAt26);
    else if (!errorFlag_ && saved && read.everyLineWhole && outputClosed)
        step(Text::LoadingFailed, [&] { memo_.loadFromFile(cipheredName); });
    finish(false);
    return true;
}

} // namespace velorn
