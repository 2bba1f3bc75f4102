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

// Cuts `name` to at most `room` bytes, never inside a UTF-8 character: from its end, or
// with `keepEnd` from its start.
std::string cutTo(std::string name, std::size_t room, bool keepEnd) {
    if (name.size() <= room)
        return name;
    std::size_t cut = keepEnd ? name.size() - room : room;
    if (keepEnd) {
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            ++cut;
        return name.substr(cut);
    }
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

constexpr std::size_t StemRoom = LongestName - BackupTag.size() - UniqueSuffixLength;

// `.<name>.velorn-backup-`, the name cut so that the whole name with its unique suffix
// fits the longest name a folder takes.
std::string backupStem(const std::string& file) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about "." + a string.
    std::string stem = ".";
    stem += cutTo(sysfile::baseName(file), StemRoom - 1, false);
    stem += BackupTag;
    return stem;
}

// In the state folder, where backups of many folders meet, the file's full path with
// "%" and "/" escaped, so that a user can tell whose it is; a long one keeps its end.
std::string stateBackupStem(const std::string& file) {
    std::string escaped;
    for (const char c : file) {
        if (c == '%')
            escaped += "%25";
        else if (c == '/')
            escaped += "%2F";
        else
            escaped += c;
    }
    return cutTo(std::move(escaped), StemRoom, true) + std::string(BackupTag);
}

// The folder of the user's state that takes backups no other place took.
constexpr std::string_view StateBackupFolder = "velorn-editor";

bool isCopyName(const std::string& name) {
    return name.starts_with(CopyStem) && name.size() == CopyStem.size() + UniqueSuffixLength;
}

bool within(const std::string& name, const std::string& folder) {
    return !folder.empty() && (name == folder || name.starts_with(folder + "/"));
}

// Room kept free on a file system that may need new room for what it overwrites: its
// own bookkeeping of the rewrite.
constexpr std::int64_t CopyOnWriteMargin = std::int64_t{4} << 20;

} // namespace

SafeSave::SafeSave(std::string target, std::optional<std::int64_t> newSize)
    : target_(std::move(target)) {
    // Opened by the system through the user's name: a link it would not follow (another
    // user's, in a shared sticky folder) refuses the save here.
    const auto anchored = sysfile::openAnchor(target_);
    if (anchored.error) {
        // Only a name that leads nowhere is a new file: any other failure to look it up
        // would replace a file that may well be there.
        if (anchored.error != sysfile::Fault::NotFound)
            throw IoError(sysfile::ioCode(anchored.error, target_));
        if (sysfile::isSymbolicLink(target_))
            createThroughLink();
        else
            realName_ = target_;
    } else {
        anchor_ = sysfile::UniqueHandle(anchored.handle);
        sysfile::Error error;
        existing_ = sysfile::status(anchor_.get(), error);
        if (!existing_)
            throw IoError(sysfile::ioCode(error, target_));
        realName_ = sysfile::openedName(anchor_.get());
    }
    removeEmptyStaleCopies();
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

std::string SafeSave::abandon() {
    discard();
    return std::exchange(keptBackup_, {});
}

void SafeSave::createThroughLink() {
    // Opened through the link, so that the system's rules for following it (a link
    // planted in a shared sticky folder) and for creating there apply.
    const auto opened = sysfile::open(target_, sysfile::OpenMode::CreateWrite);
    if (opened.error)
        throw IoError(sysfile::ioCode(opened.error, target_));
    // Nothing is written through it: it only holds what was made.
    anchor_ = sysfile::UniqueHandle(opened.handle);
    sysfile::Error error;
    existing_ = sysfile::status(anchor_.get(), error);
    if (!existing_)
        throw IoError(sysfile::ioCode(error, target_));
    createdThroughLink_ = existing_->identity;
    realName_ = sysfile::openedName(anchor_.get());
}

bool SafeSave::openBeside(std::optional<std::int64_t> newSize, sysfile::Error& why) {
    why = {};
    // A copy can only stand in for a file that has no other name, is not mounted over
    // another, in a folder that lets us replace it; and only where the system told where
    // the file stands.
    if (realName_.empty() || (existing_ && (existing_->links != 1 || existing_->mountRoot ||
                                            !sysfile::mayReplaceInFolder(realName_, *existing_))))
        return false;
    // Private until it has the file's identity.
    const auto copy = sysfile::createUnique(
        sysfile::folderOf(realName_), std::string(CopyStem),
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
    // The identity before any byte: some inode flags are taken only by an empty file.
    if (existing_ &&
        (why = sysfile::copyIdentity(sysfile::handleName(anchor_.get()), file_.get()))) {
        // Another owner, or an attribute or flag we may not set or take away: written in
        // place.
        discard();
        return false;
    }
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
    return true;
}

void SafeSave::fail(sysfile::Error error) {
    discard();
    SaveAftermath aftermath;
    aftermath.keptBackup = std::exchange(keptBackup_, {});
    throw IoError(sysfile::ioCode(error, target_), std::move(aftermath));
}

void SafeSave::openInPlace(std::optional<std::int64_t> newSize) {
    const auto opened = sysfile::open(target_, sysfile::OpenMode::UpdateWrite);
    if (opened.error)
        throw IoError(sysfile::ioCode(opened.error, target_));
    file_ = sysfile::UniqueHandle(opened.handle);
    inPlace_ = true;
    // Refused before the handle is given out: not a byte of the file has changed, so
    // nothing is put back (which on a full copy-on-write disk would fail for want of room).
    const auto refuse = [this](sysfile::Error error, SaveAftermath aftermath = {}) {
        dropBackup();
        file_ = {};
        discard();
        throw IoError(sysfile::ioCode(error, target_), std::move(aftermath));
    };
    sysfile::Error error;
    const auto old = sysfile::status(file_.get(), error);
    if (!old)
        refuse(error);
    // The name led elsewhere meanwhile: not the file this save was asked for.
    if (existing_ && old->identity != existing_->identity)
        refuse({sysfile::Fault::AccessDenied});
    oldSize_ = old->size;
    if (newSize) {
        error = sysfile::reserve(file_.get(), *newSize);
        // The new text cannot fit: fail before a byte of the old one changes.
        if (sysfile::isNoSpace(error))
            refuse(error);
        // Other errors: this file system reserves nothing; the backup keeps the text.
    }
    if (const sysfile::Error why = keepOldBytes()) {
        SaveAftermath aftermath;
        aftermath.noPlaceForBackup = true;
        refuse(why, std::move(aftermath));
    }
    // A file system that writes an overwritten byte elsewhere (copy on write) needs room
    // for all of the new text, whatever was reserved: without it the write would stop
    // halfway through the file.
    if (newSize) {
        const sysfile::SpaceFigures space = sysfile::spaceOf(file_.get());
        if (!space.overwritesInPlace && space.available &&
            *space.available < *newSize + CopyOnWriteMargin)
            refuse({sysfile::Fault::NoSpace});
    }
}

sysfile::Error SafeSave::keepOldBytes() {
    const std::string& file = realName_.empty() ? target_ : realName_;
    const std::string folder = sysfile::folderOf(file);
    // Why it cannot go beside the file is what the user is told.
    const sysfile::Error why = keepOldBytesIn(folder, backupStem(file));
    if (!why)
        return {};
    // Not beside the file: in the temporary folder, where the backup survives whatever the
    // file survives. The runtime folder and a file system in memory are gone after a power
    // cut that a file on a disk outlives.
    const std::string temporary = sysfile::resolvedName(sysfile::temporaryFolder());
    if (!within(temporary, sysfile::resolvedName(sysfile::runtimeFolder())) &&
        (!sysfile::inMemory(temporary) || sysfile::inMemory(folder)) &&
        !keepOldBytesIn(temporary, backupStem(file)))
        return {};
    // Last, the user's own state folder, which lives on the user's disk.
    const std::string state = sysfile::stateFolder();
    if (state.empty())
        return why;
    const std::string backups = state + "/" + std::string(StateBackupFolder);
    if (sysfile::makePrivateFolder(backups))
        return why;
    if (!keepOldBytesIn(backups, stateBackupStem(file)))
        return {};
    // Made for this save, or left empty by another: it goes once empty.
    sysfile::removeFolder(backups);
    return why;
}

sysfile::Error SafeSave::keepOldBytesIn(const std::string& folder, const std::string& stem) {
    // Written and synced while it has no name, so that a backup under its name is always
    // the old text whole.
    sysfile::NewFile made = sysfile::createUnnamed(folder, stem, sysfile::OwnerReadWrite);
    if (made.error)
        return made.error;
    sysfile::UniqueHandle backup(made.handle);
    sysfile::Error error = copyBytes(file_.get(), backup.get(), oldSize_);
    if (!error)
        error = sysfile::sync(backup.get());
    if (!error)
        error = sysfile::nameWhole(made, folder, stem);
    if (!error)
        error = sysfile::syncFolderOf(made.name);
    if (error) {
        backup = {};
        // Ours alone; the failure itself is what the caller goes on from.
        if (!made.name.empty())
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
    if (backupName_.empty())
        return;
    const std::string name = std::exchange(backupName_, {});
    // The file holds its text: a backup that could not be removed harms nothing, and
    // there is no step left to report it in.
    sysfile::unlink(name);
    // The state folder goes once empty; one that still holds a backup stays.
    const std::string state = sysfile::stateFolder();
    if (!state.empty() && sysfile::folderOf(name) == state + "/" + std::string(StateBackupFolder))
        sysfile::removeFolder(sysfile::folderOf(name));
}

void SafeSave::commit(std::int64_t length) {
    if (!file_)
        throw IoError(IoCode::FileNotOpen);
    if (inPlace_)
        commitInPlace(length);
    else
        commitBeside(length);
}

bool SafeSave::nameStillLeadsToFile() const {
    if (!existing_)
        return true; // a new name: nothing there to mistake
    const auto byName = sysfile::status(target_);
    const auto there = sysfile::status(realName_);
    return byName && there && byName->identity == existing_->identity &&
           there->identity == existing_->identity;
}

void SafeSave::commitBeside(std::int64_t length) {
    if (const sysfile::Error error = sysfile::sync(file_.get()))
        fail(error);
    // The copy stays locked until it has taken the file's place, so that no cleanup
    // removes it meanwhile: the lock lives as long as any handle of this open does.
    const sysfile::UniqueHandle lock(sysfile::duplicate(file_.get()));
    if (const sysfile::Error error = file_.close())
        fail(error);
    // Another file put under the name meanwhile is never replaced.
    if (!nameStillLeadsToFile())
        fail({sysfile::Fault::AccessDenied});
    if (const sysfile::Error error = sysfile::rename(beside_, realName_)) {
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
    if (const sysfile::Error error = sysfile::syncFolderOf(realName_))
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
    if (error)
        fail(error);
    commitInPlace(length);
}

void SafeSave::commitInPlace(std::int64_t length) {
    if (const sysfile::Error error = sysfile::truncate(file_.get(), length))
        fail(error);
    if (const sysfile::Error error = sysfile::sync(file_.get()))
        fail(error);
    if (const sysfile::Error error = file_.close()) {
        // The close may have lost what it was to write: the old text goes back, and the
        // backup stays where that fails.
        SaveAftermath aftermath;
        const auto reopened = sysfile::open(target_, sysfile::OpenMode::UpdateWrite);
        const sysfile::UniqueHandle again(reopened.error ? sysfile::InvalidHandle
                                                         : reopened.handle);
        if (again && !restore(again.get()))
            dropBackup();
        else
            aftermath.keptBackup = backupName_;
        backup_ = {};
        backupName_.clear();
        throw IoError(sysfile::ioCode(error, target_), std::move(aftermath));
    }
    dropBackup();
}

void SafeSave::discard() {
    if (!beside_.empty()) {
        file_ = {};
        // The half-written copy beside the file; the caller already reports why.
        sysfile::unlink(std::exchange(beside_, {}));
    }
    if (file_ && inPlace_) {
        if (!restore(file_.get()))
            dropBackup();
        else
            keptBackup_ = backupName_; // it holds the old text: it stays on disk
    }
    file_ = {};
    backup_ = {};
    backupName_.clear();
    if (createdThroughLink_) {
        // The file made through a link for this save goes again, so the link leads
        // nowhere as before.
        if (const auto now = sysfile::status(realName_);
            now && now->identity == createdThroughLink_)
            sysfile::unlink(realName_);
        createdThroughLink_.reset();
    }
}

void SafeSave::removeEmptyStaleCopies() const {
    if (realName_.empty())
        return;
    const std::string folder = sysfile::folderOf(realName_);
    for (const auto& name : sysfile::namesIn(folder)) {
        // A copy left by a save that crashed. One that holds text may be the only whole
        // copy of that save, and anything that is not a plain file is not ours: only an
        // empty one goes. One that cannot be removed harms no save, so a failure is
        // ignored by design.
        if (isCopyName(name))
            sysfile::removeIfEmptyAndUnused(folder + "/" + name);
    }
}

} // namespace velorn
