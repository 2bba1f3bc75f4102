// The file calls on Linux (statx, O_TMPFILE, /proc/self/fd, the memory groups): the only
// file of ours that makes system calls.
#include "textfile/sys_file.h"

#include "textfile/errors.h"
#include "textfile/fault_seam.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <linux/magic.h>
#include <map>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velorn::sysfile {

// The program links no fault seam: then no call is counted, logged or planned to fail.
// The tests link textfile/fault_seam.cpp, whose definitions take the place of these weak
// ones, so that the calls tested are the very ones the program makes.
namespace seam {

[[gnu::weak]] Error planned(Operation, const std::string&) {
    return {};
}

[[gnu::weak]] Error planned(Operation, Handle) {
    return {};
}

[[gnu::weak]] std::size_t cappedRead(std::size_t count) {
    return count;
}

[[gnu::weak]] void named(Handle, const std::string&) {}

[[gnu::weak]] void closed(Handle) {}

} // namespace seam

namespace {

// The one place where the system's error numbers become the program's faults.
Fault faultOf(int number) {
    switch (number) {
    case 0:
        return Fault::None;
    case ENOENT:
        return Fault::NotFound;
    case ENOTDIR:
        return Fault::NotAFolder;
    case EISDIR:
        return Fault::IsAFolder;
    case EMFILE:
    case ENFILE:
        return Fault::TooManyOpen;
    case EACCES:
        return Fault::AccessDenied;
    case EPERM:
        return Fault::NotPermitted;
    case EROFS:
        return Fault::ReadOnly;
    case ETXTBSY:
        return Fault::ProgramRunning;
    case ENOSPC:
        return Fault::NoSpace;
    case EDQUOT:
        return Fault::OverQuota;
    case EIO:
        return Fault::DeviceError;
    case EBUSY:
        return Fault::Busy;
    case EXDEV:
        return Fault::CrossDevice;
    case ENAMETOOLONG:
        return Fault::NameTooLong;
    case ENOTSUP:
        return Fault::NotSupported;
    case EEXIST:
        return Fault::Exists;
    case EWOULDBLOCK:
        return Fault::Held;
    case EINVAL:
        return Fault::Invalid;
    default:
        return Fault::Other;
    }
}

// The system's number a planned fault stands for.
int numberOf(Fault fault) {
    switch (fault) {
    case Fault::None:
        return 0;
    case Fault::NotFound:
        return ENOENT;
    case Fault::NotAFolder:
        return ENOTDIR;
    case Fault::IsAFolder:
        return EISDIR;
    case Fault::TooManyOpen:
        return EMFILE;
    case Fault::AccessDenied:
        return EACCES;
    case Fault::NotPermitted:
        return EPERM;
    case Fault::ReadOnly:
        return EROFS;
    case Fault::ProgramRunning:
        return ETXTBSY;
    case Fault::NoSpace:
        return ENOSPC;
    case Fault::OverQuota:
        return EDQUOT;
    case Fault::DeviceError:
        return EIO;
    case Fault::Busy:
        return EBUSY;
    case Fault::CrossDevice:
        return EXDEV;
    case Fault::NameTooLong:
        return ENAMETOOLONG;
    case Fault::NotSupported:
        return ENOTSUP;
    case Fault::Exists:
        return EEXIST;
    case Fault::Held:
        return EWOULDBLOCK;
    case Fault::Invalid:
        return EINVAL;
    case Fault::Other:
        break;
    }
    return EPROTO; // a number the program names no fault for
}

Error errorOf(int number) {
    return {faultOf(number), number};
}

// The failure of the call that just failed.
Error lastError() {
    return errorOf(errno);
}

// What each call tells the fault seam (textfile/fault_seam.h).
Error plannedError(Operation operation, const std::string& name = {}) {
    return seam::planned(operation, name);
}

Error plannedError(Operation operation, Handle handle) {
    return seam::planned(operation, handle);
}

// Makes a system call again for as long as a signal interrupts it: every call that may
// wait goes through here.
template <typename Call> auto retryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Writes all of `count` bytes through `put(bytes, size, done)`, going on after a short
// write; a failure returns what was written before it.
template <typename Put>
IoResult writeAll(Handle handle, const void* buffer, std::size_t count, Put put) {
    if (const Error error = plannedError(Operation::Write, handle))
        return {0, error};
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written =
            retryOnInterrupt([&] { return put(bytes + done, count - done, done); });
        if (written < 0)
            return {done, lastError()};
        done += static_cast<std::size_t>(written);
    }
    return {done, {}};
}

// The names of a file's extended attributes, listed by `list(buffer, size)` as
// listxattr() does; a file system without them has none.
template <typename List> Error attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    std::string all;
    for (;;) {
        const ssize_t length = list(nullptr, 0);
        if (length < 0)
            return errno == ENOTSUP ? Error{} : lastError();
        all.resize(static_cast<std::size_t>(length));
        const ssize_t got = list(all.data(), all.size());
        if (got >= 0) {
            all.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return lastError();
    }
    for (std::size_t at = 0; at < all.size();) {
        names.emplace_back(all.c_str() + at);
        at += names.back().size() + 1;
    }
    return {};
}

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return FileKind::PipeOrSocket;
    return FileKind::Other;
}

std::int64_t nanoseconds(const struct statx_timestamp& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Why an opened file of this kind is refused for `mode`, or none.
Error refusal(FileKind kind, OpenMode mode) {
    if (kind == FileKind::PipeOrSocket)
        return errorOf(ENXIO); // it would wait for a partner, or never end
    if (mode == OpenMode::Read && kind == FileKind::Directory)
        return errorOf(EISDIR);
    if (mode == OpenMode::Read && kind != FileKind::Regular)
        return errorOf(ENODEV); // a device may never end
    return {};
}

} // namespace

Error errorFor(Fault fault) {
    return errorOf(numberOf(fault));
}

std::string linkOf(Handle handle) {
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    std::string name(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size());
    name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return name;
}

OpenResult open(const std::string& name, OpenMode mode, unsigned permissions) {
    if (const Error error = plannedError(Operation::Open, name))
        return {InvalidHandle, error};
    // Non-blocking, so that a named pipe without a partner fails instead of waiting.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
    case OpenMode::UpdateWrite:
        flags |= O_RDWR;
        break;
    case OpenMode::CreateWrite:
        flags |= O_WRONLY | O_CREAT;
        break;
    case OpenMode::CreateNewWrite:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    const int fd = retryOnInterrupt([&] { return ::open(name.c_str(), flags, permissions); });
    if (fd < 0)
        return {InvalidHandle, lastError()};
    struct stat info {};
    Error error = ::fstat(fd, &info) < 0 ? lastError() : refusal(kindOf(info.st_mode), mode);
    // A device that stays, such as /dev/full, is written as usual: blocking.
    if (!error && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0)
        error = lastError();
    if (error) {
        ::close(fd);
        return {InvalidHandle, error};
    }
    return {fd, {}};
}

IoResult read(Handle handle, void* buffer, std::size_t count) {
    if (const Error error = plannedError(Operation::Read, handle))
        return {0, error};
    count = seam::cappedRead(count);
    const ssize_t got = retryOnInterrupt([&] { return ::read(handle, buffer, count); });
    if (got < 0)
        return {0, lastError()};
    return {static_cast<std::size_t>(got), {}};
}

IoResult write(Handle handle, const void* buffer, std::size_t count) {
    return writeAll(handle, buffer, count,
                    [handle](const char* bytes, std::size_t size, std::size_t) {
                        return ::write(handle, bytes, size);
                    });
}

Error close(Handle handle) {
    const Error planned = plannedError(Operation::Close, handle);
    seam::closed(handle);
    // The descriptor is released even when the close is reported as failed, or interrupted:
    // the one call never made again, since the number may belong to another file by then.
    const int result = ::close(handle);
    if (planned)
        return planned;
    return result < 0 && errno != EINTR ? lastError() : Error{};
}

Error unlink(const std::string& name) {
    if (const Error error = plannedError(Operation::Unlink, name))
        return error;
    return ::unlink(name.c_str()) < 0 ? lastError() : Error{};
}

Error rename(const std::string& from, const std::string& to) {
    if (const Error error = plannedError(Operation::Rename, to))
        return error;
    return ::rename(from.c_str(), to.c_str()) < 0 ? lastError() : Error{};
}

namespace {
// True when a call on `handle` failed with EINVAL because the file is a device or a pipe,
// which has no length to set and nothing to make durable.
bool refusedAsNoRegularFile(Handle handle, Error error) {
    struct stat info {};
    return error.code == EINVAL && ::fstat(handle, &info) == 0 && !S_ISREG(info.st_mode);
}
} // namespace

Error truncate(Handle handle, std::int64_t length) {
    if (const Error error = plannedError(Operation::Truncate, handle))
        return error;
    if (retryOnInterrupt([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) == 0)
        return {};
    // A device or a pipe has nothing to empty (as O_TRUNC ignores them): /dev/full as
    // a target must fail at its writes, not at its creation.
    const Error error = lastError();
    return refusedAsNoRegularFile(handle, error) ? Error{} : error;
}

Error sync(Handle handle) {
    if (const Error error = plannedError(Operation::Sync, handle))
        return error;
    if (retryOnInterrupt([&] { return ::fsync(handle); }) == 0)
        return {};
    // A device such as /dev/null or /dev/full, or a pipe, refuses a sync with EINVAL and
    // holds nothing to make durable: it stays a valid target.
    const Error error = lastError();
    return refusedAsNoRegularFile(handle, error) ? Error{} : error;
}

Error syncFolderOf(const std::string& name) {
    const std::string folder = folderOf(name);
    if (const Error error = plannedError(Operation::Sync, folder))
        return error;
    const int fd = retryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return lastError();
    Error error = retryOnInterrupt([&] { return ::fsync(fd); }) < 0 ? lastError() : Error{};
    // A file system that keeps no folder data to sync says so with EINVAL.
    if (error.code == EINVAL)
        error = {};
    // Only a read descriptor: its close has nothing to lose.
    ::close(fd);
    return error;
}

IoResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset) {
    if (const Error error = plannedError(Operation::Read, handle))
        return {0, error};
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = retryOnInterrupt([&] {
            return ::pread(handle, bytes + done, count - done, static_cast<off_t>(offset) + done);
        });
        if (got < 0)
            return {done, lastError()};
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return {done, {}};
}

IoResult writeAt(Handle handle, const void* buffer, std::size_t count, std::int64_t offset) {
    return writeAll(handle, buffer, count,
                    [=](const char* bytes, std::size_t size, std::size_t done) {
                        return ::pwrite(handle, bytes, size,
                                        static_cast<off_t>(offset) + static_cast<off_t>(done));
                    });
}

Error reserve(Handle handle, std::int64_t length) {
    if (const Error error = plannedError(Operation::Reserve, handle))
        return error;
    if (length <= 0)
        return {};
    // Keeping the length, a file cut short by a crash ends where its text ends, with no
    // reserved zeros after it.
    return retryOnInterrupt([&] {
               return ::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
           }) < 0
               ? lastError()
               : Error{};
}

namespace {

// The inode flags a user sets with chattr that a copy can carry; the append-only and
// immutable ones never reach a copy, as such a file is never written.
constexpr unsigned long CopiedInodeFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL |
                                           FS_DIRSYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL |
                                           FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOTAIL_FL;

bool noInodeFlagsHere(int number) {
    return number == ENOTTY || number == ENOTSUP || number == EINVAL;
}

// Gives `to` the inode flags of the file named `from`; a file system without them has
// none to give, unless the copy's file system lacks them while the file has some.
Error copyInodeFlags(const std::string& from, Handle to) {
    const int source = retryOnInterrupt(
        [&] { return ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (source < 0)
        return lastError();
    long flags = 0;
    const bool known = ::ioctl(source, FS_IOC_GETFLAGS, &flags) == 0;
    const int readError = known ? 0 : errno;
    ::close(source); // opened only to read its flags
    if (!known)
        return noInodeFlagsHere(readError) ? Error{} : errorOf(readError);
    long present = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &present) < 0)
        return (flags & static_cast<long>(CopiedInodeFlags)) == 0 ? Error{} : lastError();
    const long wanted = (present & ~static_cast<long>(CopiedInodeFlags)) |
                        (flags & static_cast<long>(CopiedInodeFlags));
    if (wanted == present)
        return {};
    if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) < 0)
        return lastError();
    // A file system may take a flag and quietly drop it: the copy must really carry it.
    long now = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &now) < 0)
        return lastError();
    return (now & static_cast<long>(CopiedInodeFlags)) ==
                   (wanted & static_cast<long>(CopiedInodeFlags))
               ? Error{}
               : errorOf(ENOTSUP);
}

} // namespace

Error copyIdentity(const std::string& from, Handle to) {
    if (const Error error = plannedError(Operation::Identity, to))
        return error;
    struct stat info {};
    if (::stat(from.c_str(), &info) < 0)
        return lastError();
    if (::fchown(to, info.st_uid, info.st_gid) < 0)
        return lastError();
    // After the owner: a change of owner may clear the set-user and set-group bits.
    if (::fchmod(to, info.st_mode & PermissionBits) < 0)
        return lastError();
    // The ACLs are extended attributes too (system.posix_acl_access).
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (const Error error = attributeNames(
            [&](char* list, std::size_t size) { return ::listxattr(from.c_str(), list, size); },
            wanted))
        return error;
    if (const Error error = attributeNames(
            [&](char* list, std::size_t size) { return ::flistxattr(to, list, size); }, present))
        return error;
    // What the copy holds and the file lacks goes: an ACL inherited from the folder's
    // default, an attribute set there by another program.
    for (const auto& name : present) {
        if (std::ranges::find(wanted, name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) < 0 && errno != ENODATA)
            return lastError();
    }
    std::string value;
    for (const auto& name : wanted) {
        for (;;) {
            const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
            if (length < 0)
                return lastError();
            value.resize(static_cast<std::size_t>(length));
            const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE)
                return lastError();
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) < 0)
            return lastError();
    }
    return copyInodeFlags(from, to);
}

Error removeInheritedAcl(Handle handle) {
    if (const Error error = plannedError(Operation::Identity, handle))
        return error;
    if (::fremovexattr(handle, "system.posix_acl_access") == 0 || errno == ENODATA ||
        errno == ENOTSUP)
        return {};
    return lastError();
}

namespace {

// One look at a file through statx(): the name `path` relative to `folder`, or with
// AT_EMPTY_PATH the open handle `folder` itself.
std::optional<FileStatus> statusAt(int folder, const char* path, int flags, Error& error) {
    struct statx info {};
    if (::statx(folder, path, flags, STATX_BASIC_STATS, &info) < 0) {
        error = lastError();
        return std::nullopt;
    }
    error = {};
    FileStatus result{Identity{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino},
                      kindOf(info.stx_mode),
                      static_cast<unsigned>(info.stx_mode & PermissionBits),
                      info.stx_uid,
                      info.stx_gid,
                      info.stx_nlink,
                      static_cast<std::int64_t>(info.stx_size),
                      nanoseconds(info.stx_mtime),
                      nanoseconds(info.stx_ctime)};
    result.mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                       (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return result;
}

} // namespace

std::optional<FileStatus> status(Handle handle, Error& error) {
    if ((error = plannedError(Operation::Stat, handle)))
        return std::nullopt;
    return statusAt(handle, "", AT_EMPTY_PATH, error);
}

std::optional<FileStatus> status(const std::string& name, Error& error) {
    if ((error = plannedError(Operation::Stat, name)))
        return std::nullopt;
    return statusAt(AT_FDCWD, name.c_str(), 0, error);
}

std::optional<FileStatus> status(Handle handle) {
    Error error;
    return status(handle, error);
}

std::optional<FileStatus> status(const std::string& name) {
    Error error;
    return status(name, error);
}

std::optional<FileStatus> linkStatus(const std::string& name) {
    Error error;
    if ((error = plannedError(Operation::Stat, name)))
        return std::nullopt;
    return statusAt(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW, error);
}

bool isPrivateFolderOfMine(const std::string& name) {
    const auto folder = linkStatus(name);
    return folder && folder->kind == FileKind::Directory && folder->owner == ::geteuid() &&
           folder->permissions == OwnerOnlyFolder;
}

bool mayReplaceInFolder(const std::string& name, const FileStatus& file) {
    if (plannedError(Operation::Stat, folderOf(name)))
        return false;
    struct stat folder {};
    if (::stat(folderOf(name).c_str(), &folder) < 0)
        return false;
    if ((folder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t me = ::geteuid();
    return me == folder.st_uid || me == static_cast<uid_t>(file.owner);
}

namespace {

// Six random letters and digits for a new file's name.
std::string randomSuffix() {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, 6> random{};
    std::string suffix;
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // No entropy to be had: the time still makes a clash unlikely, and the exclusive
        // create catches one.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < random.size(); ++i)
            random[i] = static_cast<unsigned char>(now >> (8 * i));
    }
    for (const unsigned char byte : random)
        suffix += Letters[byte % (sizeof Letters - 1)];
    return suffix;
}

constexpr int UniqueNameAttempts = 100;

} // namespace

NewFile createUnique(const std::string& folder, const std::string& stem, unsigned permissions,
                     bool locked) {
    NewFile made{InvalidHandle, {}, folder + "/" + stem + randomSuffix()};
    if ((made.error = plannedError(Operation::Open, made.name)))
        return made;
    for (int attempt = 0; attempt < UniqueNameAttempts;
         ++attempt, made.name = folder + "/" + stem + randomSuffix()) {
        const int fd = retryOnInterrupt([&] {
            return ::open(made.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        });
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            made.error = lastError();
            return made;
        }
        if (locked) {
            // A cleaner that took the lock first, between our create and our lock, is
            // removing the file: it is given up for another name. The lock taken, the
            // name must still lead to this file.
            struct stat opened {};
            struct stat named {};
            if (lockExclusive(fd) || ::fstat(fd, &opened) < 0 ||
                ::lstat(made.name.c_str(), &named) < 0 || opened.st_ino != named.st_ino ||
                opened.st_dev != named.st_dev) {
                ::close(fd); // nothing was written through it
                continue;
            }
        }
        made.handle = fd;
        return made;
    }
    made.error = errorOf(EEXIST);
    return made;
}

namespace {
constexpr std::string_view PartialTag = "partial-";
} // namespace

NewFile createUnnamed(const std::string& folder, const std::string& stem, unsigned permissions) {
    NewFile made;
    if ((made.error = plannedError(Operation::Open, folder)))
        return made;
    const int fd = retryOnInterrupt(
        [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions); });
    if (fd < 0) {
        // No unnamed files on this file system: a name that says the file is not whole.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return {InvalidHandle, lastError(), {}};
        made = createUnique(folder, stem + std::string(PartialTag), permissions, false);
        if (made.error)
            return made;
    } else {
        made.handle = fd;
        // For the seam's log: the name it is to have.
        seam::named(fd, folder + "/" + stem);
    }
    // Rid of the ACL entries of the folder's default ACL before it is ever named; under a
    // partial name it is already the user's alone by its mode, and goes on failure.
    if (::fremovexattr(made.handle, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        const Error error = lastError();
        ::close(made.handle); // nothing was written through it
        if (!made.name.empty())
            ::unlink(made.name.c_str());
        return {InvalidHandle, error, {}};
    }
    return made;
}

Error nameWhole(NewFile& made, const std::string& folder, const std::string& stem) {
    if (const Error error = plannedError(Operation::Link, folder + "/" + stem))
        return error;
    const std::string handle = "/proc/self/fd/" + std::to_string(made.handle);
    for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
        std::string name = folder + "/" + stem + randomSuffix();
        const int result = made.name.empty() ? ::linkat(AT_FDCWD, handle.c_str(), AT_FDCWD,
                                                        name.c_str(), AT_SYMLINK_FOLLOW)
                                             : ::renameat2(AT_FDCWD, made.name.c_str(), AT_FDCWD,
                                                           name.c_str(), RENAME_NOREPLACE);
        if (result == 0) {
            seam::named(made.handle, name);
            made.name = std::move(name);
            return {};
        }
        if (errno != EEXIST)
            return lastError();
    }
    return errorOf(EEXIST);
}

OpenResult openAnchor(const std::string& name) {
    // Not a call of the seam's: it stands beside the look-up (Stat) that follows it.
    const int fd = retryOnInterrupt([&] { return ::open(name.c_str(), O_PATH | O_CLOEXEC); });
    if (fd < 0)
        return {InvalidHandle, lastError()};
    return {fd, {}};
}

std::string handleName(Handle handle) {
    return "/proc/self/fd/" + std::to_string(handle);
}

std::string openedName(Handle handle) {
    // On the stack: the name alone is kept, at its own length.
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink(handleName(handle).c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() || buffer[0] != '/')
        return {};
    std::string name(buffer.data(), static_cast<std::size_t>(length));
    // A file whose name is gone: no folder to speak of.
    if (name.ends_with(" (deleted)"))
        return {};
    return name;
}

SpaceFigures spaceOf(Handle handle) {
    SpaceFigures figures;
    struct statfs kind {};
    if (::fstatfs(handle, &kind) == 0) {
        // The file systems known to write an overwritten block where it stood. Others
        // (btrfs, ZFS, bcachefs, F2FS, network and FUSE file systems) may need new room
        // for every byte overwritten.
        switch (static_cast<unsigned long>(kind.f_type)) {
        case EXT4_SUPER_MAGIC: // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case REISERFS_SUPER_MAGIC:
            figures.overwritesInPlace = true;
            break;
        default:
            break;
        }
    }
    struct statvfs room {};
    if (::fstatvfs(handle, &room) == 0)
        figures.available =
            static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
    return figures;
}

std::optional<std::int64_t> roomIn(const std::string& folder) {
    if (plannedError(Operation::Stat, folder))
        return std::nullopt;
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
}

bool isSymbolicLink(const std::string& name) {
    if (plannedError(Operation::Stat, name))
        return false;
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::string stateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return state;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.local/state";
    return {};
}

Error makePrivateFolder(const std::string& name) {
    if (const Error error = plannedError(Operation::MakeFolder, name))
        return error;
    for (std::size_t at = 1; at <= name.size(); ++at) {
        if (at != name.size() && name[at] != '/')
            continue;
        const std::string part = name.substr(0, at);
        if (::mkdir(part.c_str(), OwnerOnlyFolder) == 0) {
            // A new folder's name is durable once the folder above it is.
            const std::string above = folderOf(part);
            const int fd = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd); // a read descriptor: nothing to lose at its close
                ::close(fd);
            }
        } else if (errno != EEXIST) {
            return lastError();
        }
    }
    struct stat info {};
    if (::lstat(name.c_str(), &info) < 0)
        return lastError();
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & AccessBits) != OwnerOnlyFolder)
        return errorOf(EACCES);
    return {};
}

std::string runtimeFolder() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    return folder ? folder : "";
}

bool inMemory(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) < 0)
        return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

std::string resolvedName(const std::string& name) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return name;
    std::string result(real);
    std::free(real);
    return result;
}

Error writeAccess(const std::string& name) {
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) < 0 ? lastError() : Error{};
}

bool folderExists(const std::string& name) {
    if (plannedError(Operation::Stat, name))
        return false;
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string baseName(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string folderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

std::string privateRuntimeFolder() {
    const std::string runtime = runtimeFolder();
    if (runtime.empty() || plannedError(Operation::Stat, runtime))
        return {};
    struct stat info {};
    if (::lstat(runtime.c_str(), &info) < 0)
        return {};
    // Anything else (another user's, open to others) is no safer than the disk.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & AccessBits) != OwnerOnlyFolder)
        return {};
    return runtime;
}

Error removeHeldFolder(const std::string& name, const std::string& mark) {
    if (const Error error = plannedError(Operation::RemoveFolder, name))
        return error;
    if (::unlink((name + "/" + mark).c_str()) < 0 && errno != ENOENT)
        return lastError();
    return ::rmdir(name.c_str()) < 0 ? lastError() : Error{};
}

Error removeFolder(const std::string& name) {
    if (const Error error = plannedError(Operation::RemoveFolder, name))
        return error;
    return ::rmdir(name.c_str()) < 0 ? lastError() : Error{};
}

Error lockExclusive(Handle handle) {
    return retryOnInterrupt([&] { return ::flock(handle, LOCK_EX | LOCK_NB); }) < 0 ? lastError()
                                                                                    : Error{};
}

Error removeIfEmptyAndUnused(const std::string& name) {
    const int fd = retryOnInterrupt(
        [&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW); });
    if (fd < 0)
        return lastError();
    struct stat info {};
    Error error = ::fstat(fd, &info) < 0 ? lastError() : Error{};
    if (!error && (!S_ISREG(info.st_mode) || info.st_size != 0))
        error = errorOf(EEXIST);
    if (!error)
        error = lockExclusive(fd);
    // Under the lock, the name must still be this empty file.
    struct stat named {};
    if (!error && (::lstat(name.c_str(), &named) < 0 || named.st_ino != info.st_ino ||
                   named.st_dev != info.st_dev))
        error = errorOf(EEXIST);
    if (!error && ::fstat(fd, &info) == 0 && info.st_size != 0)
        error = errorOf(EEXIST);
    if (!error)
        error = unlink(name);
    // A read descriptor: its close loses nothing, and lets go of the lock.
    ::close(fd);
    return error;
}

Handle duplicate(Handle handle) {
    return ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
}

bool heldByAProcess(const std::string& name) {
    // O_PATH descriptors take no flock; a read open works on a file and on a folder.
    const int fd = retryOnInterrupt(
        [&] { return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW); });
    if (fd < 0)
        return true;
    const bool held = static_cast<bool>(lockExclusive(fd));
    // Closing lets go of a lock this look may have taken; a read descriptor loses nothing.
    ::close(fd);
    return held;
}

namespace {

// Opens a folder, not a link to one, for holding its lock.
UniqueHandle openFolder(const std::string& name) {
    const int fd = retryOnInterrupt(
        [&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    return UniqueHandle(fd < 0 ? InvalidHandle : fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string makeHeldFolder(const std::string& prefix, const std::string& mark, UniqueHandle& held,
                           Error& error) {
    // A start that removes stale folders may take a new one between its making and its
    // lock, and remove it: then another is made.
    constexpr int Attempts = 3;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::string name = prefix + "XXXXXX";
        if ((error = plannedError(Operation::MakeFolder, name)))
            return {};
        // mkdtemp makes the folder with OwnerOnlyFolder.
        if (::mkdtemp(name.data()) == nullptr) {
            error = lastError();
            return {};
        }
        UniqueHandle folder = openFolder(name);
        if (!folder) {
            error = lastError();
            if (error == Fault::NotFound)
                continue;
            ::rmdir(name.c_str()); // empty and never used; one left is stale and goes later
            return {};
        }
        if (const Error lockError = lockExclusive(folder.get())) {
            error = lockError;
            // Held: taken by such a start, which removes it.
            if (error == Fault::Held)
                continue;
            ::rmdir(name.c_str()); // empty and never used
            return {};
        }
        struct stat byName {};
        struct stat byHandle {};
        if (::lstat(name.c_str(), &byName) < 0 || ::fstat(folder.get(), &byHandle) < 0 ||
            !sameFile(byName, byHandle)) {
            // Removed by such a start before the lock was taken.
            error = errorOf(ENOENT);
            continue;
        }
        // The mark that tells the folder is the program's own, made before anything else
        // goes in; empty, so its close has nothing to lose.
        const std::string markName = name + "/" + mark;
        const int marked = retryOnInterrupt([&] {
            return ::open(markName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          OwnerReadWrite);
        });
        if (marked < 0) {
            error = lastError();
            ::rmdir(name.c_str()); // empty and never used
            return {};
        }
        ::close(marked);
        held = std::move(folder);
        error = {};
        return name;
    }
    return {};
}

UniqueHandle holdUnheldFolderOfMine(const std::string& name) {
    UniqueHandle folder = openFolder(name);
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) < 0 || info.st_uid != ::geteuid() ||
        lockExclusive(folder.get()))
        return {};
    return folder;
}

bool nameTaken(const std::string& name) {
    if (plannedError(Operation::Stat, name))
        return false;
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

namespace {

// The first number in a small file of the system's, or empty ("max", missing, unreadable).
std::optional<std::int64_t> numberInFile(const std::string& name) {
    std::ifstream file(name);
    std::int64_t number = 0;
    if (file >> number)
        return number;
    return std::nullopt;
}

// The number after `key` in a "key value" file such as memory.stat, or empty.
std::optional<std::int64_t> keyedNumber(const std::string& name, const std::string& key) {
    std::ifstream file(name);
    std::string k;
    std::int64_t number = 0;
    while (file >> k >> number) {
        if (k == key)
            return number;
    }
    return std::nullopt;
}

// The room left in the memory control group at `folder`, when it has a limit: version 2
// names its files memory.max and memory.current, version 1 memory.limit_in_bytes and
// memory.usage_in_bytes. Both usages count the page cache of the group and the groups
// below it; its inactive part is given back before the limit is hit, so it counts as free.
std::optional<std::int64_t> groupRoom(const std::string& folder) {
    struct Names {
        const char* limit;
        const char* usage;
        const char* inactiveFile; // in memory.stat, counted over the groups below too
    };
    for (const Names& names :
         {Names{"/memory.max", "/memory.current", "inactive_file"},
          Names{"/memory.limit_in_bytes", "/memory.usage_in_bytes", "total_inactive_file"}}) {
        const auto limit = numberInFile(folder + names.limit);
        const auto usage = numberInFile(folder + names.usage);
        // Version 1 writes "no limit" as a number near the largest.
        if (!limit || !usage || *limit >= (std::int64_t{1} << 60))
            continue;
        const std::int64_t reclaimable =
            keyedNumber(folder + "/memory.stat", names.inactiveFile).value_or(0);
        return std::clamp<std::int64_t>(*limit - *usage + reclaimable, 0, *limit);
    }
    return std::nullopt;
}

// The least room of the group at `root` + `path` and of every group above it up to
// `root`: a group with no limit of its own may sit under a limited one.
std::optional<std::int64_t> leastRoomUpFrom(const std::string& root, std::string path) {
    std::optional<std::int64_t> least;
    for (;;) {
        if (const auto room = groupRoom(root + path))
            least = std::min(least.value_or(*room), *room);
        if (path.empty() || path == "/")
            return least;
        const auto slash = path.find_last_of('/');
        path.erase(slash == std::string::npos ? 0 : slash);
    }
}

} // namespace

MemoryFigures memoryFigures(const MemorySources& sources) {
    MemoryFigures figures;
    std::ifstream meminfo(sources.meminfo);
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") {
            figures.available = kib * 1024;
            break;
        }
    }
    // Each line of the process's groups is "id:controllers:path"; version 2 has the id 0
    // and no controllers, version 1 a line naming "memory".
    std::ifstream groups(sources.ownGroups);
    std::string line;
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // Built by appending: GCC 12 warns falsely (-Wrestrict) about "," + a string.
        std::string controllers = ",";
        controllers += std::string_view(line).substr(first + 1, second - first - 1);
        controllers += ',';
        const std::string path = line.substr(second + 1);
        std::optional<std::int64_t> room;
        if (controllers == ",,")
            room = leastRoomUpFrom(sources.unifiedRoot, path);
        else if (controllers.find(",memory,") != std::string::npos)
            room = leastRoomUpFrom(sources.memoryRoot, path);
        if (room)
            figures.groupRemaining = std::min(figures.groupRemaining.value_or(*room), *room);
    }
    return figures;
}

std::chrono::nanoseconds coarseClock() {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        return std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds coarseClockGrain() {
    timespec grain{};
    if (::clock_getres(CLOCK_MONOTONIC_COARSE, &grain) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(grain.tv_sec) + std::chrono::nanoseconds(grain.tv_nsec);
}

} // namespace velorn::sysfile
