#include "textfile/text_file.h"

#include "textfile/errors.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace velorn {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char EndOfText = 26;

enum Access : unsigned { Read = 1, Write = 2 };

// Which of the program's own files are open, and what each opener lets others do, by
// device and inode: a second open is refused with a sharing violation when it asks for
// an access that an earlier opener denies, or denies one that an earlier opener holds.
class ShareTable {
public:
    static ShareTable& instance() {
        static ShareTable table;
        return table;
    }

    bool admits(const sysfile::Identity& id, unsigned access, unsigned share) const {
        const auto found = openers_.find(id);
        if (found == openers_.end())
            return true;
        return std::ranges::all_of(found->second, [&](const Opener& other) {
            return (access & ~other.share) == 0 && (other.access & ~share) == 0;
        });
    }

    bool isOpen(const sysfile::Identity& id) const { return openers_.contains(id); }

    void add(const sysfile::Identity& id, const void* owner, unsigned access, unsigned share) {
        openers_[id].push_back({owner, access, share});
    }

    void remove(const void* owner) {
        for (auto it = openers_.begin(); it != openers_.end();) {
            std::erase_if(it->second, [&](const Opener& o) { return o.owner == owner; });
            it = it->second.empty() ? openers_.erase(it) : std::next(it);
        }
    }

private:
    struct Opener {
        const void* owner;
        unsigned access;
        unsigned share;
    };
    std::map<sysfile::Identity, std::vector<Opener>> openers_;
};

// Opens `name` and registers the opener, or throws; a refused share closes it again.
sysfile::UniqueHandle openShared(const std::string& name, sysfile::OpenMode how, const void* owner,
                                 unsigned access, unsigned share,
                                 unsigned permissions = sysfile::EveryoneReadWrite) {
    const auto opened = sysfile::open(name, how, permissions);
    if (opened.error)
        throw IoError(sysfile::ioCode(opened.error, name));
    sysfile::UniqueHandle handle(opened.handle);
    if (const auto file = sysfile::status(handle.get())) {
        // Nothing was read or written through a refused one; its close has nothing to report.
        if (!ShareTable::instance().admits(file->identity, access, share))
            throw IoError(IoCode::SharingViolation);
        ShareTable::instance().add(file->identity, owner, access, share);
    }
    return handle;
}

} // namespace

TextFile::~TextFile() {
    release();
}

void TextFile::release() {
    // Only a file whose failure was already reported (a failed write-out at close, an
    // end-of-input test that threw) is still open here: there is nothing new to tell.
    // A safe save dropped here leaves its file as it was.
    if (handle_ != sysfile::InvalidHandle)
        ShareTable::instance().remove(this);
    if (save_) {
        if (std::string kept = save_->abandon(); !kept.empty())
            aftermath_.keptBackup = std::move(kept);
        save_.reset();
    }
    file_ = {};
    handle_ = sysfile::InvalidHandle;
    saveFailure_ = 0;
    written_ = 0;
    mode_ = Mode::Closed;
    position_ = 0;
    count_ = 0;
}

void TextFile::bindName(std::string name) {
    release();
    name_ = std::move(name);
    recorded_ = 0;
}

void TextFile::open(Mode mode, sysfile::OpenMode how, bool truncate, unsigned permissions) {
    release();
    recorded_ = 0;
    bytesRead_ = 0;
    const unsigned access = mode == Mode::Reading ? Read : Write;
    file_ = openShared(name_, how, this, access, Read, permissions);
    handle_ = file_.get();
    startBuffer();
    if (truncate) {
        if (const sysfile::Error error = sysfile::truncate(handle_)) {
            release();
            throw IoError(sysfile::ioCode(error, name_));
        }
    }
    mode_ = mode;
}

void TextFile::openForReading() {
    open(Mode::Reading, sysfile::OpenMode::Read, false, sysfile::EveryoneReadWrite);
}

void TextFile::create(unsigned permissions) {
    open(Mode::Writing, sysfile::OpenMode::CreateWrite, true, permissions);
}

void TextFile::createReplacing(std::optional<std::int64_t> newSize) {
    release();
    recorded_ = 0;
    aftermath_ = {};
    // Always through the name itself: the system follows a link by its own rules.
    sysfile::Error lookUpError;
    const auto existing = sysfile::status(name_, lookUpError);
    // Only a name that leads nowhere is a new file; any other failure to look it up
    // would replace a file that may well be there.
    if (!existing && lookUpError != sysfile::Fault::NotFound)
        throw IoError(sysfile::ioCode(lookUpError, name_));
    if (existing && !ShareTable::instance().admits(existing->identity, Write, Read))
        throw IoError(IoCode::SharingViolation);
    if (existing) {
        // A file that may not be written (read-only, immutable, on a read-only medium)
        // is refused as Create refuses it, not replaced by a copy written beside it.
        if (const sysfile::Error error = sysfile::writeAccess(name_))
            throw IoError(sysfile::ioCode(error, name_));
        // A device is written, never replaced by a file; a pipe fails at its open.
        if (existing->kind != sysfile::FileKind::Regular) {
            create();
            return;
        }
    }
    try {
        save_ = std::make_unique<SafeSave>(name_, newSize);
    } catch (const Error& failure) {
        aftermath_ = failure.aftermath();
        throw;
    }
    handle_ = save_->handle();
    if (const auto file = sysfile::status(handle_))
        ShareTable::instance().add(file->identity, this, Write, Read);
    startBuffer();
    mode_ = Mode::Writing;
}

SaveAftermath TextFile::takeAftermath() {
    return std::exchange(aftermath_, {});
}

void TextFile::record(int code) {
    if (recorded_ == 0)
        recorded_ = code;
    // Remembered past raiseRecordedError(): the safe save's text has a gap now.
    if (mode_ == Mode::Writing && save_ && saveFailure_ == 0)
        saveFailure_ = code;
}

void TextFile::raise() {
    const int code = recorded_;
    recorded_ = 0;
    throw IoError(code);
}

void TextFile::startBuffer() {
    size_ = TextBufferFirstSize;
    refilled_ = false;
    if (allocated_ < size_) {
        buffer_ = std::make_unique<char[]>(size_);
        allocated_ = size_;
    }
}

void TextFile::growBuffer() {
    const std::size_t next = std::min(size_ * 2, TextBufferLargestSize);
    if (next > allocated_) {
        // Short of memory the buffer stays as it is: only slower, never wrong.
        std::unique_ptr<char[]> grown(new (std::nothrow) char[next]);
        if (!grown)
            return;
        buffer_ = std::move(grown);
        allocated_ = next;
    }
    size_ = next;
}

sysfile::Error TextFile::refill() {
    position_ = 0;
    count_ = 0;
    if (std::exchange(refilled_, true))
        growBuffer();
    const auto got = sysfile::read(handle_, buffer_.get(), size_);
    count_ = got.bytes;
    bytesRead_ += static_cast<std::int64_t>(count_);
    return got.error;
}

bool TextFile::fetch() {
    if (position_ < count_)
        return true;
    if (const sysfile::Error error = refill()) {
        record(sysfile::ioCode(error, name_));
        return false;
    }
    return count_ > 0;
}

bool TextFile::endOfInputFetching() {
    if (mode_ != Mode::Reading)
        throw IoError(IoCode::NotOpenForInput);
    if (position_ == count_) {
        if (const sysfile::Error error = refill())
            throw IoError(sysfile::ioCode(error, name_));
        if (count_ == 0)
            return true;
    }
    return buffer_[position_] == EndOfText;
}

TextFile::InputEnd TextFile::whereInputEnded() {
    if (mode_ != Mode::Reading)
        return InputEnd::BeforeTheEnd;
    // The test's own fetch found no byte: the physical end.
    if (position_ == count_)
        return InputEnd::EndOfData;
    if (buffer_[position_] != EndOfText)
        return InputEnd::BeforeTheEnd;
    ++position_;
    if (position_ < count_)
        return InputEnd::BeforeTheEnd;
    if (refill())
        return InputEnd::BeforeTheEnd;
    return count_ == 0 ? InputEnd::FinalEndMark : InputEnd::BeforeTheEnd;
}

void TextFile::readLine(std::string& line) {
    line.clear();
    if (mode_ != Mode::Reading) {
        record(IoCode::NotOpenForInput);
        return;
    }
    for (;;) {
        if (!fetch())
            return;
        const char* begin = buffer_.get() + position_;
        const char* end = buffer_.get() + count_;
        // Two memchr scans beat one byte-by-byte search for either byte: a buffer of
        // text seldom holds a 26, and the scan for it stops at the CR.
        const char* stop = static_cast<const char*>(std::memchr(begin, CR, end - begin));
        if (stop == nullptr)
            stop = end;
        if (const void* eot = std::memchr(begin, EndOfText, stop - begin))
            stop = static_cast<const char*>(eot);
        line.append(begin, stop);
        position_ = static_cast<std::size_t>(stop - buffer_.get());
        if (stop != end)
            return;
    }
}

void TextFile::skipLineEndFetching() {
    if (mode_ != Mode::Reading) {
        record(IoCode::NotOpenForInput);
        return;
    }
    if (recorded_ != 0)
        return; // a failed fetch ended the line as at the end of the data
    for (;;) {
        if (!fetch())
            return;
        const char byte = buffer_[position_];
        if (byte == EndOfText)
            return;
        ++position_;
        if (byte == CR) {
            if (fetch() && buffer_[position_] == LF)
                ++position_;
            return;
        }
    }
}

sysfile::Error TextFile::writeOut(const char* data, std::size_t count) {
    // Counted even when the write fails: its bytes are lost, the next ones go on.
    written_ += static_cast<std::int64_t>(count);
    return sysfile::write(handle_, data, count).error;
}

sysfile::Error TextFile::writeOutBuffer() {
    const sysfile::Error error = writeOut(buffer_.get(), std::exchange(position_, 0));
    growBuffer();
    return error;
}

void TextFile::put(const char* data, std::size_t count) {
    if (mode_ != Mode::Writing) {
        record(IoCode::NotOpenForOutput);
        return;
    }
    const auto recordFailure = [this](sysfile::Error error) {
        if (error)
            record(sysfile::ioCode(error, name_));
    };
    while (count > 0) {
        if (position_ == 0 && count >= size_) {
            // A full buffer's worth of a long text goes out straight from the text,
            // without the copy, but still one buffer per call: a failed one drops just
            // its own bytes, as the buffer would. A safe save is of no use once any
            // write has failed, so all its full buffers go out in one call.
            const std::size_t whole = save_ ? count - count % size_ : size_;
            recordFailure(writeOut(data, whole));
            growBuffer();
            data += whole;
            count -= whole;
            continue;
        }
        const std::size_t take = std::min(count, size_ - position_);
        std::memcpy(buffer_.get() + position_, data, take);
        position_ += take;
        data += take;
        count -= take;
        if (position_ == size_)
            recordFailure(writeOutBuffer());
    }
}

void TextFile::flush() {
    if (mode_ == Mode::Closed)
        record(IoCode::FileNotOpen);
}

void TextFile::close() {
    closeFile(false);
}

void TextFile::closeDurably() {
    closeFile(true);
}

void TextFile::closeFile(bool durably) {
    if (mode_ == Mode::Closed)
        throw IoError(IoCode::FileNotOpen);
    if (save_) {
        closeSafeSave();
        return;
    }
    const bool writing = mode_ == Mode::Writing;
    // Where the file really stands, for syncing its folder: known only while it is open.
    const std::string opened = durably && writing ? sysfile::openedName(handle_) : std::string();
    if (writing && position_ > 0) {
        if (const sysfile::Error error = writeOutBuffer())
            throw IoError(sysfile::ioCode(error, name_)); // the file stays open
    }
    // A device has nothing to sync, and the sync says so without failing.
    const sysfile::Error syncError = durably && writing ? sysfile::sync(handle_) : sysfile::Error{};
    const sysfile::Error closeError = file_.close();
    ShareTable::instance().remove(this);
    handle_ = sysfile::InvalidHandle;
    mode_ = Mode::Closed;
    count_ = 0;
    sysfile::Error error = syncError ? syncError : closeError;
    // The name of a file just created is durable only once its folder is.
    if (!error && durably && writing)
        error = sysfile::syncFolderOf(opened.empty() ? name_ : opened);
    if (error)
        throw IoError(sysfile::ioCode(error, name_));
}

void TextFile::closeSafeSave() {
    // Any failure drops the save: a text with a gap never takes the file's place, and
    // the file stays as it was.
    const auto fail = [this](int code) {
        release();
        throw IoError(code);
    };
    if (saveFailure_)
        fail(saveFailure_);
    if (position_ > 0) {
        if (const sysfile::Error error = writeOutBuffer())
            fail(sysfile::ioCode(error, name_));
    }
    ShareTable::instance().remove(this);
    handle_ = sysfile::InvalidHandle;
    mode_ = Mode::Closed;
    const auto save = std::move(save_);
    try {
        save->commit(written_);
    } catch (const Error& failure) {
        aftermath_ = failure.aftermath();
        throw;
    }
}

std::optional<sysfile::FileStatus> TextFile::openFileStatus() const {
    if (handle_ == sysfile::InvalidHandle)
        return std::nullopt;
    return sysfile::status(handle_);
}

void TextFile::erase() {
    eraseFile(name_);
}

MeasuringFile::~MeasuringFile() {
    // Only measured, never written: its close has nothing to report.
    if (file_)
        ShareTable::instance().remove(this);
}

void MeasuringFile::bindName(std::string name) {
    name_ = std::move(name);
}

void MeasuringFile::openForMeasuring() {
    if (file_)
        close();
    file_ = openShared(name_, sysfile::OpenMode::ReadWrite, this, Read | Write, Read | Write);
}

std::int64_t MeasuringFile::size() {
    if (!file_)
        throw IoError(IoCode::FileNotOpen);
    sysfile::Error error;
    const auto file = sysfile::status(file_.get(), error);
    if (!file)
        throw IoError(sysfile::ioCode(error, name_));
    return file->size;
}

void MeasuringFile::close() {
    if (!file_)
        throw IoError(IoCode::FileNotOpen);
    const sysfile::Error error = file_.close();
    ShareTable::instance().remove(this);
    if (error)
        throw IoError(sysfile::ioCode(error, name_));
}

void eraseFile(const std::string& name) {
    if (const auto file = sysfile::status(name);
        file && ShareTable::instance().isOpen(file->identity))
        throw IoError(IoCode::SharingViolation);
    if (const sysfile::Error error = sysfile::unlink(name))
        throw IoError(sysfile::ioCode(error, name));
}

} // namespace velorn
