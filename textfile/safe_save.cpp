#include "textfile/safe_save.h"

#include "textfile/errors.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velorn {

namespace {

// Bytes moved per call when the old text is kept or put back.
constexpr std::size_t CopyChunk = 1 << 16;

// The copy beside a document: short, so that any name the folder takes has room for it.
constexpr std::string_view CopyStem = ".velorn-copy-";
constexpr std::size_t UniqueSuffixLength = 6;
constexpr std::string_view BackupTag = ".velorn-backup-";
constexpr std::size_t LongestName = 255;

// Copies the first `size` bytes of `from` to `to`; the failure, if any.
sysfile::Error copyBytes(sysfile::Handle from, sysfile::Handle to, std::int64_t size) {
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
    return {};
}

// `.<name>.velorn-backup-`, the name cut (never inside a UTF-8 character) so that the
// whole name with its unique suffix fits the longest name a folder takes.
std::string backupStem(const std::string& target) {
    std::string base = sysfile::baseName(target);
    const std::size_t room = LongestName - 1 - BackupTag.size() - UniqueSuffixLength;
    if (base.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    return "." + base + std::string(BackupTag);
}

bool isCopyName(const std::string& name) {
    return name.starts_with(CopyStem) && name.size() == CopyStem.size() + UniqueSuffixLength;
}

bool within(const std::string& name, const std::string& folder) {
    return !folder.empty() && (name == folder || name.starts_with(folder + "/"));
}

} // namespace

SafeSave::SafeSave(std::string target, std::optional<std::int64_t> newSize)
    : target_(std::move(target)) {
    sysfile::Error lookUpError;
    existing_ = sysfile::status(target_, lookUpError);
    if (!existing_) {
        // Only a name that leads nowhere is a new file: any other failure to look it up
        // would replace a file that may well be there.
        if (lookUpError != sysfile::Fault::NotFound)
            throw IoError(sysfile::ioCode(lookUpError, target_));
        if (sysfile::isSymbolicLink(target_))
            createThroughLink();
    }
    removeStaleCopies();
    sysfile::Error why;
    if (openBeside(newSize, why))
        return;
    if (!existing_)
        throw IoError(why ? sysfile::ioCode(why, target_) : IoCode::AccessDenied);
    openInPlace(newSize);
}

SafeSave::~SafeSave() {
    discard();
}

void SafeSave::createThroughLink() {
    // Opened through the link, so that the system's rules for following it (a link
    // planted in a shared sticky folder) and for creating there apply.
    const auto opened = sysfile::open(target_, sysfile::OpenMode::CreateWrite);
    if (opened.error)
        throw IoError(sysfile::ioCode(opened.error, target_));
    sysfile::UniqueHandle made(opened.handle);
    if (const auto madeStatus = sysfile::status(made.get()))
        createdThroughLink_ = madeStatus->identity;
    // Nothing was written through it: its close has nothing to lose.
    made.close();
    target_ = sysfile::resolvedName(target_);
    sysfile::Error lookUpError;
    existing_ = sysfile::status(target_, lookUpError);
    if (!existing_) {
        discard();
        throw IoError(sysfile::ioCode(lookUpError, target_));
    }
}

bool SafeSave::openBeside(std::optional<std::int64_t> newSize, sysfile::Error& why) {
    why = {};
    // A copy can only stand in for a file that has no other name, is not mounted over
    // another, in a folder that lets us replace it.
    if (existing_ && (existing_->links != 1 || existing_->mountRoot ||
                      !sysfile::mayReplaceInFolder(target_, *existing_)))
        return false;
    // Private until it has the target's identity.
    const auto copy = sysfile::createUnique(
        sysfile::folderOf(target_), std::string(CopyStem),
        existing_ ? sysfile::OwnerReadWrite : sysfile::EveryoneReadWrite, true);
    if (copy.error) {
        why = copy.error;
        // The folder takes no new file, or not this name: the file itself may be writable.
        if (sysfile::isRefusal(copy.error) || copy.error == sysfile::Fault::NameTooLong ||
            sysfile::isNoSpace(copy.error))
            return false;
        throw IoError(sysfile::ioCode(copy.error, target_));
    }
    file_ = sysfile::UniqueHandle(copy.handle);
    beside_ = copy.name;
    if (newSize) {
        const sysfile::Error error = sysfile::reserve(file_.get(), *newSize);
        if (sysfile::isNoSpace(error)) {
            // The copy and the file together do not fit; the new text alone may.
            why = error;
            discard();
            return false;
        }
        // Other errors: this file system reserves nothing; the writes tell.
    }
    if (existing_ && (why = sysfile::copyIdentity(target_, file_.get()))) {
        // Another owner, or an attribute we may not set or take away: written in place.
        discard();
        return false;
    }
    return true;
}

void SafeSave::openInPlace(std::optional<std::int64_t> newSize) {
    const auto opened = sysfile::open(target_, sysfile::OpenMode::UpdateWrite);
    if (opened.error)
        throw IoError(sysfile::ioCode(opened.error, target_));
    file_ = sysfile::UniqueHandle(opened.handle);
    inPlace_ = true;
    const auto fail = [this](sysfile::Error error) {
        discard();
        throw IoError(sysfile::ioCode(error, target_));
    };
    sysfile::Error error;
    const auto old = sysfile::status(file_.get(), error);
    if (!old)
        fail(error);
    oldSize_ = old->size;
    if (newSize) {
        error = sysfile::reserve(file_.get(), *newSize);
        // The new text cannot fit: fail before a byte of the old one changes.
        if (sysfile::isNoSpace(error))
            fail(error);
        // Other errors: this file system reserves nothing; the backup keeps the text.
    }
    if ((error = keepOldBytes()))
        fail(error);
}

sysfile::Error SafeSave::keepOldBytes() {
    const sysfile::Error error = keepOldBytesIn(sysfile::folderOf(target_));
    if (!error)
        return {};
    // Not beside the file: in the temporary folder, where the backup survives whatever the
    // file survives. The runtime folder and a file system in memory are gone after a power
    // cut that a file on a disk outlives.
    const std::string elsewhere = sysfile::resolvedName(sysfile::temporaryFolder());
    const std::string folder = sysfile::resolvedName(sysfile::folderOf(target_));
    if (within(elsewhere, sysfile::resolvedName(sysfile::runtimeFolder())) ||
        (sysfile::inMemory(elsewhere) && !sysfile::inMemory(folder)))
        return error;
    return keepOldBytesIn(elsewhere) ? error : sysfile::Error{};
}

sysfile::Error SafeSave::keepOldBytesIn(const std::string& folder) {
    const auto made = sysfile::createUnique(folder, backupStem(target_), sysfile::OwnerReadWrite,
                                            false, sysfile::Inherit::NoAcl);
    if (made.error)
        return made.error;
    sysfile::UniqueHandle backup(made.handle);
    // Made without one where the file system allows; where it does not, it goes here,
    // before the first byte.
    sysfile::Error error = sysfile::removeInheritedAcl(backup.get());
    if (!error)
        error = copyBytes(file_.get(), backup.get(), oldSize_);
    if (!error)
        error = sysfile::sync(backup.get());
    if (!error)
        error = sysfile::syncFolderOf(made.name);
    if (error) {
        backup = {};
        // Half made and ours alone; the failure itself is what the caller reports.
        sysfile::unlink(made.name);
        return error;
    }
    backup_ = std::move(backup);
    backupName_ = made.name;
    return {};
}

sysfile::Error SafeSave::restore(sysfile::Handle into) {
    if (backupName_.empty())
        return {}; // no byte of the file was written yet
    if (const sysfile::Error error = copyBytes(backup_.get(), into, oldSize_))
        return error;
    if (const sysfile::Error error = sysfile::truncate(into, oldSize_))
        return error;
    return sysfile::sync(into);
}

void SafeSave::dropBackup() {
    backup_ = {};
    if (!backupName_.empty()) {
        // The file holds its text: a backup that could not be removed harms nothing, and
        // there is no step left to report it in.
        sysfile::unlink(std::exchange(backupName_, {}));
    }
}

void SafeSave::commit(std::int64_t length) {
    if (!file_)
        throw IoError(IoCode::FileNotOpen);
    if (inPlace_)
        commitInPlace(length);
    else
        commitBeside(length);
}

void SafeSave::commitBeside(std::int64_t length) {
    const auto fail = [this](sysfile::Error error) {
        discard();
        throw IoError(sysfile::ioCode(error, target_));
    };
    if (const sysfile::Error error = sysfile::sync(file_.get()))
        fail(error);
    // The copy stays locked until it has taken the file's place, so that no cleanup
    // removes it meanwhile: the lock lives as long as any handle of this open does.
    const sysfile::UniqueHandle lock(sysfile::duplicate(file_.get()));
    if (const sysfile::Error error = file_.close())
        fail(error);
    if (const sysfile::Error error = sysfile::rename(beside_, target_)) {
        if (existing_ && sysfile::isRenameImpossible(error)) {
            moveCopyInPlace(length);
            return;
        }
        fail(error);
    }
    beside_.clear();
    createdThroughLink_.reset();
    // The rename is durable only once the folder is: until then a power cut may bring
    // back the old file, or none.
    if (const sysfile::Error error = sysfile::syncFolderOf(target_))
        throw IoError(sysfile::ioCode(error, target_));
}

void SafeSave::moveCopyInPlace(std::int64_t length) {
    // The copy cannot be renamed there (a mount point, another file system): its text is
    // written into the file, as a save in place.
    const std::string copyName = std::exchange(beside_, {});
    const auto removeCopy = [&] {
        // Ours alone, and its text is in the file or the failure is reported.
        sysfile::unlink(copyName);
    };
    const auto reopened = sysfile::open(copyName, sysfile::OpenMode::Read);
    if (reopened.error) {
        removeCopy();
        throw IoError(sysfile::ioCode(reopened.error, target_));
    }
    const sysfile::UniqueHandle copy(reopened.handle);
    try {
        openInPlace(length);
    } catch (const IoError&) {
        removeCopy();
        throw;
    }
    const sysfile::Error error = copyBytes(copy.get(), file_.get(), length);
    removeCopy();
    if (error) {
        discard();
        throw IoError(sysfile::ioCode(error, target_));
    }
    commitInPlace(length);
}

void SafeSave::commitInPlace(std::int64_t length) {
    const auto fail = [this](sysfile::Error error) {
        discard();
        throw IoError(sysfile::ioCode(error, target_));
    };
    if (const sysfile::Error error = sysfile::truncate(file_.get(), length))
        fail(error);
    if (const sysfile::Error error = sysfile::sync(file_.get()))
        fail(error);
    if (const sysfile::Error error = file_.close()) {
        // The close may have lost what it was to write: the old text goes back, and the
        // backup stays where that fails.
        const auto reopened = sysfile::open(target_, sysfile::OpenMode::UpdateWrite);
        if (!reopened.error) {
            const sysfile::UniqueHandle again(reopened.handle);
            if (!restore(again.get()))
                dropBackup();
        }
        backup_ = {};
        backupName_.clear();
        throw IoError(sysfile::ioCode(error, target_));
    }
    dropBackup();
}

void SafeSave::discard() {
    if (!beside_.empty()) {
        file_ = {};
        // The half-written copy beside the file; the caller already reports why.
        sysfile::unlink(std::exchange(beside_, {}));
    }
    if (file_ && inPlace_ && !restore(file_.get()))
        dropBackup();
    // A backup that could not be put back stays on disk: it holds the old text.
    file_ = {};
    backup_ = {};
    backupName_.clear();
    if (createdThroughLink_) {
        // The file made through a link for this save goes again, so the link leads
        // nowhere as before.
        if (const auto now = sysfile::status(target_); now && now->identity == createdThroughLink_)
            sysfile::unlink(target_);
        createdThroughLink_.reset();
    }
}

void SafeSave::removeStaleCopies() const {
    const std::string folder = sysfile::folderOf(target_);
    for (const auto& name : sysfile::namesIn(folder)) {
        // A copy left by a save that crashed. Removing it is a courtesy: one that cannot
        // be removed stays and harms no save, so a failure is ignored by design.
        if (isCopyName(name))
            sysfile::removeIfUnused(folder + "/" + name);
    }
}

} // namespace velorn
