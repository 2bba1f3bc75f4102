// The file calls on Linux: open, read, write, close, the lengths and the durability, and
// new files made under unique names or none (O_TMPFILE).
#include "textfile/sys_call_linux.h"

#include "textfile/fault_seam.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velorn::sysfile {

namespace {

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

Handle duplicate(Handle handle) {
    return ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
}

} // namespace velorn::sysfile
