// The locks on Linux (flock): files and folders held by a running process, and the
// system calls beneath the held folders (textfile/held_folder.cpp keeps their rule).
#include "textfile/sys_call_linux.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorn::sysfile {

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

std::string makeUniqueFolder(const std::string& prefix, Error& error) {
    std::string name = prefix + "XXXXXX";
    if ((error = plannedError(Operation::MakeFolder, name)))
        return {};
    // mkdtemp makes the folder with OwnerOnlyFolder.
    if (::mkdtemp(name.data()) == nullptr) {
        error = lastError();
        return {};
    }
    error = {};
    return name;
}

UniqueHandle openFolderToLock(const std::string& name, Error& error) {
    UniqueHandle folder = openFolder(name);
    error = folder ? Error{} : lastError();
    return folder;
}

Error stillNamed(const std::string& name, Handle handle) {
    struct stat byName {};
    struct stat byHandle {};
    if (::lstat(name.c_str(), &byName) < 0 || ::fstat(handle, &byHandle) < 0 ||
        !sameFile(byName, byHandle))
        return errorOf(ENOENT);
    return {};
}

Error createEmptyFile(const std::string& name) {
    const int made = retryOnInterrupt([&] {
        return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      OwnerReadWrite);
    });
    if (made < 0)
        return lastError();
    // Empty: its close has nothing to lose.
    ::close(made);
    return {};
}

void removeNewFolder(const std::string& name) {
    ::rmdir(name.c_str());
}

UniqueHandle holdUnheldFolderOfMine(const std::string& name) {
    UniqueHandle folder = openFolder(name);
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) < 0 || info.st_uid != ::geteuid() ||
        lockExclusive(folder.get()))
        return {};
    return folder;
}

} // namespace velorn::sysfile
