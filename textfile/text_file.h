#pragma once

#include "textfile/errors.h"
#include "textfile/safe_save.h"
#include "textfile/sys_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The text-file layer: the buffered text file and the one-byte-record file used for
// measuring, with the line, buffering, sharing and failure rules the program relies on.
namespace velorn {

// The text file's buffer starts at 128 bytes and doubles at each write-out and each
// refill up to its largest size: the first write-out, where a missing, full or
// unwritable target fails, comes where a 128-byte buffer puts it, and a long file moves
// in blocks of the largest size, one system call each.
inline constexpr std::size_t TextBufferFirstSize = 128;
inline constexpr std::size_t TextBufferLargestSize = 256 * 1024;

// A text file variable. Operations that open, close or erase throw IoError at once.
// Reading and writing record the first failure instead, and finish the operation as at
// the end of the data (reading) or by dropping the failed buffer (writing);
// raiseRecordedError() then throws it, so that a read line with its line end, or a
// written line with its line end, fails as one step.
class TextFile {
public:
    TextFile() = default;
    explicit TextFile(std::string name)
        : name_(std::move(name)) {}
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Ties a name to the variable and leaves it closed; a handle still open is released.
    void bindName(std::string name);
    const std::string& name() const { return name_; }
    bool isOpen() const { return mode_ != Mode::Closed; }

    // Opens the existing file for reading; others may read it but not write it.
    void openForReading();
    // Creates the file or empties an existing one; others may read it meanwhile. A new
    // file is made with `permissions` (under the umask); an existing one keeps its own.
    void create(unsigned permissions = sysfile::EveryoneReadWrite);
    // Like create(), but as a safe save (SafeSave): close() puts the text in the file's
    // place only when all of it was written, and the file keeps what it is. `newSize`,
    // the length about to be written, lets a save in place reserve the space first.
    // A symbolic link stays a link: the file it leads to is saved.
    void createReplacing(std::optional<std::int64_t> newSize = std::nullopt);

    // True when no byte is left or the next byte is 26; consumes nothing.
    bool endOfInput() {
        // The usual case, run once per line, stays inline: the next byte is in the buffer.
        if (mode_ == Mode::Reading && position_ < count_)
            return buffer_[position_] == EndOfTextByte;
        return endOfInputFetching();
    }
    // Where the data ended, once the end-of-input test has reported the end.
    enum class InputEnd {
        EndOfData,    // no byte left
        FinalEndMark, // nothing left but a single byte 26, the old end-of-text mark
        BeforeTheEnd  // more follows a 26, or reading on past it failed
    };
    // It reads on past a 26, so it comes after the last read.
    InputEnd whereInputEnded();
    // Takes the bytes up to the next CR or 26 (not consumed) or the end of the data.
    void readLine(std::string& line);
    // Consumes up to and including the next CR, and an LF right after it.
    void skipLineEnd() {
        // The usual case: the line end lies whole in the buffer.
        if (mode_ == Mode::Reading && recorded_ == 0 && position_ + 1 < count_ &&
            buffer_[position_] == '\r') {
            position_ += buffer_[position_ + 1] == '\n' ? 2 : 1;
            return;
        }
        skipLineEndFetching();
    }

    void writeBytes(std::string_view bytes) {
        // The usual case: the bytes fit without filling the buffer.
        if (mode_ == Mode::Writing && position_ + bytes.size() < size_) {
            std::memcpy(buffer_.get() + position_, bytes.data(), bytes.size());
            position_ += bytes.size();
            return;
        }
        put(bytes.data(), bytes.size());
    }
    void writeLineEnd() { writeBytes({"\r\n", 2}); }
    // Nothing reaches the disk before the buffer is full or the file closed.
    void flush();

    // Throws the failure that reading or writing recorded, and forgets it.
    void raiseRecordedError() {
        if (recorded_ != 0)
            raise();
    }

    // Writes out the buffer and closes. When writing out fails the file stays open; a
    // safe save is dropped instead, and the file stays as it was.
    void close();
    // Like close(), and makes the written file and its name durable first: the file and
    // then its folder are synced. A failed sync fails the close, the file closed all the same.
    void closeDurably();

    // Deletes the file of the bound name.
    void erase();

    // What the last safe save that failed left for the user to know (a backup that had to
    // stay, or no place for one), and forgets it.
    SaveAftermath takeAftermath();

    // What the open file is, as it stands now; empty when closed or unknown.
    std::optional<sysfile::FileStatus> openFileStatus() const;
    // The bytes read from the file since it was opened for reading; kept after the close.
    std::int64_t bytesRead() const { return bytesRead_; }

private:
    enum class Mode { Closed, Reading, Writing };

    static constexpr char EndOfTextByte = 26;

    void open(Mode mode, sysfile::OpenMode how, bool truncate, unsigned permissions);
    bool endOfInputFetching();
    void skipLineEndFetching();
    // Back to the first size, for a file just opened.
    void startBuffer();
    // The next bufferful is twice this one, up to the largest size; called while the
    // buffer is empty, so the bytes it holds need no copy.
    void growBuffer();
    // Reads the next bufferful into the emptied buffer; it stays empty after a failure.
    sysfile::Error refill();
    bool fetch();
    void put(const char* data, std::size_t count);
    // Writes `count` bytes to the file; every write of the file goes through here.
    sysfile::Error writeOut(const char* data, std::size_t count);
    // Writes out the buffer and empties it.
    sysfile::Error writeOutBuffer();
    void record(int code);
    [[noreturn]] void raise();
    void release();
    void closeSafeSave();
    void closeFile(bool durably);

    std::string name_;
    Mode mode_ = Mode::Closed;
    // The open file: owned by file_, or by save_ for a safe save; handle_ reads and writes it.
    sysfile::UniqueHandle file_;
    std::unique_ptr<SafeSave> save_;
    sysfile::Handle handle_ = sysfile::InvalidHandle;
    // On the heap: allocated as it grows and kept for the next open, which starts again
    // at the first size. size_ is the size in use, at most allocated_.
    std::unique_ptr<char[]> buffer_;
    std::size_t allocated_ = 0;
    std::size_t size_ = 0;
    // The buffer grows before each refill but the first.
    bool refilled_ = false;
    std::size_t position_ = 0;
    std::size_t count_ = 0;
    int recorded_ = 0;
    // A safe save: the first write failure (it outlives raiseRecordedError(), since the
    // text now has a gap), and the bytes written so far.
    int saveFailure_ = 0;
    std::int64_t written_ = 0;
    std::int64_t bytesRead_ = 0;
    SaveAftermath aftermath_;
};

// A file opened as a file of one-byte records, used only to measure its size.
class MeasuringFile {
public:
    MeasuringFile() = default;
    ~MeasuringFile();
    MeasuringFile(const MeasuringFile&) = delete;
    MeasuringFile& operator=(const MeasuringFile&) = delete;

    void bindName(std::string name);
    // Opens the existing file with read and write access; others may read and write it.
    void openForMeasuring();
    std::int64_t size();
    void close();

private:
    std::string name_;
    sysfile::UniqueHandle file_;
};

// Deletes the named file.
void eraseFile(const std::string& name);

} // namespace velorn
