#pragma once

#include "document/text_model.h"
#include "document/utf8_text.h"
#include "textfile/sys_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velorn {

// What becomes of a file that is UTF-8 text on Open.
enum class Utf8Answer { KeepBytes, Convert, Cancel };
using Utf8Question = std::function<Utf8Answer(const Utf8Findings&)>;

// Thrown out of a load that the user called off; the text is then as it was.
struct LoadCancelled {};

// A file read for the memo piece by piece, so that the whole file never has to be held as
// bytes beside the memo's own copy. It reads the file's bytes (converted from UTF-8 when
// asked); the text model applies the line rules as it takes them.
class TextLoad : public ByteSource {
public:
    // Bytes read per system call.
    static constexpr std::size_t ReadSize = std::size_t{1} << 18;

    // Opens the file. Throws PlatformError "Cannot open file %s", or "Text exceeds memo
    // capacity" when its size alone is too big.
    explicit TextLoad(const std::string& name);
    TextLoad(const TextLoad&) = delete;
    TextLoad& operator=(const TextLoad&) = delete;

    // The file's bytes, up to `capacity` of them; 0 at the end of the file, or where a file
    // that grows passes what allowGrowth let in. Throws IoError when reading fails.
    std::size_t read(char* into, std::size_t capacity) override;
    // Runs each time a piece of the file has been read (bytesRead() has moved): the load's progress
    // and the event loop's turns.
    void setAfterRead(std::function<void()> afterRead) { afterRead_ = std::move(afterRead); }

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
    // Puts the next piece of the file into `piece`, never empty; false at the end.
    bool next(std::string& piece);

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
    std::function<void()> afterRead_;
    // What read has not handed on yet of the last piece.
    std::string piece_;
    std::size_t taken_ = 0;
};

} // namespace velorn
