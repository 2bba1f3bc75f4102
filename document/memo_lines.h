#pragma once

#include "document/text_model.h"
#include "document/utf8_text.h"
#include "services/services.h"
#include "textfile/errors.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velorn {

// The bytes of memory a text may still take, when known.
using FreeMemory = std::function<std::optional<std::int64_t>()>;
// What the machine has free for a text: the available memory less a reserve for the rest
// of the system, and never more than the control group still allows.
std::optional<std::int64_t> freeMemoryForText(const sysfile::MemoryFigures& figures);
// The same for the figures the system gives now.
std::optional<std::int64_t> freeMemoryForText();

// What becomes of a file that is UTF-8 text on Open.
enum class Utf8Answer { KeepBytes, Convert, Cancel };
using Utf8Question = std::function<Utf8Answer(const Utf8Findings&)>;

// The memo's text as bytes (lines joined by CR LF, no line end after the last one),
// with the load and save rules of the editor.
class MemoLines : public EditorText {
public:
    // The memo holds less than 2 GiB.
    static constexpr std::int64_t Capacity = TextModel::Capacity;

    // Replaces the whole text; the change event fires only when the text differs.
    virtual void replaceText(const std::string& bytes) = 0;

    // The loads are MemoText's, through TextLoad. loadFromFile (of EditorText)
    // reads all of the file, turns every lone CR and lone LF into CR LF and takes the
    // result; a NUL byte is kept like any other. It throws PlatformError "Cannot open
    // file %s" when the file cannot be opened, "Text exceeds memo capacity" when the memo
    // cannot hold it, and IoError when reading fails. openFromFile is the same for the
    // Open command, which may show its progress and be called off (LoadCancelled). Once
    // the file is read and before the text changes, a file that is UTF-8 text is put to
    // `askUtf8` (when given), whose answer keeps the bytes, converts them (Utf8Conversion)
    // or calls the load off.
    virtual void openFromFile(const std::string& name, const Utf8Question& askUtf8) = 0;
    // Writes the text exactly; throws PlatformError "Cannot create file %s" when the
    // file cannot be created, IoError when writing fails. The file on disk is replaced
    // only once all is written.
    void saveToFile(const std::string& name);
    // Writes the text exactly into a plain created file, failing as saveToFile does; for
    // a file in a fresh folder of the program's own, where there is nothing to keep safe.
    void saveToNewFile(const std::string& name) override;
    // Empties the text (the change event fires only when it was not empty).
    void clear() { replaceText({}); }

    // Writes the text in order, piece by piece; no copy of the whole text is made.
    virtual void writeText(ByteSink& sink) const = 0;
    // The memory a load of a file of `fileBytes` takes at its peak: its text, with every
    // byte a line end that may double but never past the capacity, and the text of before
    // kept for a failure.
    virtual std::int64_t memoryNeed(std::int64_t fileBytes) const;
    // Where the free memory is learnt; freeMemoryForText() unless set.
    void setFreeMemory(FreeMemory freeMemory) { freeMemory_ = std::move(freeMemory); }
    // Throws "Text exceeds memo capacity" when a file of `fileBytes` needs more memory
    // than is free, before anything is touched. Returns how many bytes the file may have
    // grown by meanwhile and still fit.
    std::int64_t checkCapacity(std::int64_t fileBytes) const;

private:
    FreeMemory freeMemory_ = [] { return freeMemoryForText(); };
};

// Thrown out of a load that the user called off; the text is then as it was.
struct LoadCancelled {};

// Lone CR and lone LF become CR LF; CR LF stays.
std::string normaliseLineEnds(std::string_view bytes);

// The same rule over a text that arrives in pieces: a CR at the end of a piece waits
// for the next one, so CR LF is never split between two pieces of the result.
class LineEndNormaliser {
public:
    // Appends the normalised form of `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);
    // The end of the text: a CR still waiting becomes CR LF.
    void finish(std::string& out);

private:
    bool pendingCR_ = false;
};

// The error of a text the memo cannot hold.
PlatformError textExceedsCapacity();

// A file read for the memo piece by piece, so that the whole file never has to be held as
// bytes beside the memo's own copy. The pieces are the file's bytes (converted from UTF-8
// when asked); the text model applies the line rules as it takes them.
class TextLoad {
public:
    // Bytes read per system call; a piece is at most that.
    static constexpr std::size_t ReadSize = std::size_t{1} << 18;

    // Opens the file. Throws PlatformError "Cannot open file %s", or "Text exceeds memo
    // capacity" when its size alone is too big.
    explicit TextLoad(const std::string& name);
    TextLoad(const TextLoad&) = delete;
    TextLoad& operator=(const TextLoad&) = delete;

    // Puts the next piece of the file into `piece`, never empty. Returns false at the end
    // of the file, or where a file that grows passes what allowGrowth let in. Throws
    // IoError when reading fails.
    bool next(std::string& piece);

    // Reads the file as it was at the opening once ahead of the load, for its check
    // against UTF-8; `turn` runs after each read. Throws IoError when reading fails.
    void scan(const std::function<void()>& turn = {});
    // The load takes the size measured at the opening and at most `fileBytes` more of a
    // file that grows meanwhile.
    void allowGrowth(std::int64_t fileBytes);

    // The scan also checks the bytes against UTF-8 (call before scan); what it found is
    // known once the scan is over.
    void checkUtf8(CharacterByte characterByte);
    std::optional<Utf8Findings> utf8Findings() const;
    // After the scan: a file that is UTF-8 text is put to `ask`. On Convert the text is
    // read as UTF-8 and turned into the memo's bytes before the line rules apply; on
    // Cancel LoadCancelled is thrown. Other files are not asked about.
    void answerUtf8(const Utf8Question& ask);

    // The size measured at the opening (0 when unknown), and the bytes read so far.
    std::int64_t fileSize() const { return fileSize_; }
    std::int64_t bytesRead() const { return bytesRead_; }

private:
    std::string name_;
    // Before the handle, whose opening measures it.
    std::int64_t fileSize_ = 0;
    sysfile::UniqueHandle handle_;
    std::int64_t bytesRead_ = 0;
    bool scanned_ = false;
    std::optional<std::int64_t> growth_;
    bool ended_ = false;
    std::unique_ptr<char[]> buffer_;
    CharacterByte characterByte_ = nullptr;
    std::optional<Utf8Check> utf8Check_;
    std::optional<Utf8Conversion> conversion_;
};

// A file read for the text model as it lies (the model applies the load rules). Throws
// PlatformError "Cannot open file %s" when it cannot be opened, and IoError when a read
// fails.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(const std::string& name);
    std::size_t read(char* into, std::size_t capacity) override;
    // The size measured at the opening (0 when unknown).
    std::int64_t fileSize() const { return fileSize_; }

private:
    std::string name_;
    // Before the handle, whose opening measures it.
    std::int64_t fileSize_ = 0;
    sysfile::UniqueHandle handle_;
};

// The text's pieces written into a file, in order.
class TextFileSink : public ByteSink {
public:
    explicit TextFileSink(TextFile& file)
        : file_(file) {}
    void write(std::string_view piece) override;

private:
    TextFile& file_;
};

// Writes the model's text exactly, piece by piece, through the safe save of
// MemoLines::saveToFile, with its errors; no copy of the whole text is made.
void saveTextModel(const TextModel& model, const std::string& name);

} // namespace velorn
