#include "textfile/safe_save.h"

#include "textfile/errors.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velorn {

namespace {

// Bytes moved per call when the old text is kept or put back.
constexpr std::size_t CopyChunk = 1 << 16;

// Copies the first `size` bytes of `from` to `to`; 0 or the errno value of a failure.
int copyBytes(sysfile::Handle from, sysfile::Handle to, std::int64_t size) {
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(size, CopyChunk)));
    for (std::int64_t at = 0; at < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - at, CopyChunk));
        const auto got = sysfile::readAt(from, chunk.data(), want, at);
        if (got.error)
            return got.error;
        if (got.bytes == 0)
            break; // the file is shorter than it was: nothing more to copy
        if (const auto put = sysfile::writeAt(to, chunk.data(), got.bytes, at); put.error)
            return put.error;
        at += static_cast<std::int64_t>(got.bytes);
    }
    return 0;
}

} // namespace

SafeSave::SafeSave(std::string target, std::optional<std::int64_t> newSize)
    : target_(std::move(target)) {
    int lookUpError = 0;
    const auto existing = sysfile::statusOfName(target_, lookUpError);
    if (!existing && !sysfile::isNotFound(lookUpError))
        throw IoError(sysfile::ioCode(lookUpError, target_));
    if (openBeside(existing))
        return;
    if (!existing)
        throw IoError(IoCode::AccessDenied); // the folder takes no new file
    openInPlace(*existing, newSize);
}

SafeSave::~SafeSave() {
    discard();
}

bool SafeSave::openBeside(const std::optional<sysfile::FileStatus>& existing) {
    // A copy can only stand in for a file that has no other name, in a folder that lets
    // us replace it.
    if (existing && (existing->links != 1 || !sysfile::mayReplaceInFolder(target_, *existing)))
        return false;
    const std::string beside = sysfile::besideName(target_);
    // Private until it has the target's identity.
    const auto opened =
        sysfile::open(beside, sysfile::OpenMode::CreateNewWrite, existing ? 0600 : 0666);
    if (opened.error) {
        if (sysfile::isRefusal(opened.error))
            return false; // the folder takes no new file: the file itself may be writable
        throw IoError(sysfile::ioCode(opened.error, beside));
    }
    file_ = sysfile::UniqueHandle(opened.handle);
    beside_ = beside;
    if (existing && sysfile::copyIdentity(target_, file_.get()) != 0) {
        // Another owner, or an attribute we may not set: the file is written in place.
        discard();
        return false;
    }
    return true;
}

void SafeSave::openInPlace(const sysfile::FileStatus& existing,
                           std::optional<std::int64_t> newSize) {
    const auto opened = sysfile::open(target_, sysfile::OpenMode::UpdateWrite);
    if (opened.error)
        throw IoError(sysfile::ioCode(opened.error, target_));
    file_ = sysfile::UniqueHandle(opened.handle);
    inPlace_ = true;
    keepOldBytes(existing.size);
    bool reserved = false;
    if (newSize) {
        const int error = sysfile::reserve(file_.get(), *newSize);
        if (sysfile::isNoSpace(error)) {
            // The new text cannot fit: fail before a byte of the old one changes.
            discard();
            throw IoError(sysfile::ioCode(error, target_));
        }
        // Other errors: this file system reserves nothing; the kept bytes protect it.
        reserved = error == 0;
    }
    if (!reserved && !backupSize_) {
        discard();
        throw IoError(IoCode::AccessDenied);
    }
}

void SafeSave::keepOldBytes(std::int64_t size) {
    const auto opened = sysfile::openAnonymous();
    if (opened.error)
        return; // no copy; the reservation alone may still do
    sysfile::UniqueHandle backup(opened.handle);
    if (copyBytes(file_.get(), backup.get(), size) != 0)
        return;
    backup_ = std::move(backup);
    backupSize_ = size;
}

int SafeSave::restore(sysfile::Handle into) {
    if (!backupSize_)
        return 0; // the reservation kept the disk from filling; nothing else can be done
    if (const int error = copyBytes(backup_.get(), into, *backupSize_))
        return error;
    return sysfile::truncate(into, *backupSize_);
}

void SafeSave::commit(std::int64_t length) {
    const auto fail = [this](int error) {
        discard();
        throw IoError(sysfile::ioCode(error, target_));
    };
    if (!file_)
        throw IoError(IoCode::FileNotOpen);
    if (!inPlace_) {
        if (const int error = sysfile::sync(file_.get()))
            fail(error);
        if (const int error = file_.close())
            fail(error);
        const std::string beside = std::exchange(beside_, {});
        if (const int error = sysfile::rename(beside, target_)) {
            // Nothing to report beyond the rename itself: the copy is only ours.
            sysfile::unlink(beside);
            throw IoError(sysfile::ioCode(error, target_));
        }
        return;
    }
    if (const int error = sysfile::truncate(file_.get(), length))
        fail(error);
    if (const int error = sysfile::sync(file_.get()))
        fail(error);
    if (const int error = file_.close()) {
        // The close may have lost what it was to write: the old text goes back.
        const auto reopened = sysfile::open(target_, sysfile::OpenMode::UpdateWrite);
        if (!reopened.error) {
            sysfile::UniqueHandle again(reopened.handle);
            restore(again.get());
        }
        backup_ = {};
        backupSize_.reset();
        throw IoError(sysfile::ioCode(error, target_));
    }
    backup_ = {};
    backupSize_.reset();
}

void SafeSave::discard() {
    if (!beside_.empty()) {
        file_ = {};
        // The half-written copy beside the file; the caller already reports why.
        sysfile::unlink(std::exchange(beside_, {}));
        return;
    }
    if (file_ && inPlace_)
        restore(file_.get()); // its failure is the caller's failure, already reported
    file_ = {};
    backup_ = {};
    backupSize_.reset();
}

} // namespace velorn
