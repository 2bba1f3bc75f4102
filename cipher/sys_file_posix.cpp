// The file calls on POSIX systems.
#include "sys_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorn::sysfile {

namespace {

// Calls are numbered from 1 and both ends are inclusive: {3, 3, e} fails the third call alone, {3,
// 0, e} the third and all after it.
struct PlannedFailure {
    long from = 0; // 0: none planned
    long to = 0;   // last failing call; 0: no end
    int error = 0;
};

// The fault seam's plan and counts: test hooks, inert unless a test sets a plan.
struct Seam {
    // Counts and plans are indexed by the numeric value of Operation, so OperationCount must grow
    // with that enum.
    std::array<long, OperationCount> counts{};
    std::array<PlannedFailure, OperationCount> plans{};
    std::vector<std::size_t> readSizes;
    std::size_t nextReadSize = 0;
};

Seam& seamState() {
    static Seam state;
    return state;
}

// Counts a call of `operation`; returns the error planned for it, or 0.
int plannedError(Operation operation) {
    auto& state = seamState();
    const auto index = static_cast<std::size_t>(operation);
    // Counted before the plan is looked at, plan or no plan, so a call that is made to fail uses
    // up a number too.
    const long call = ++state.counts[index];
    const PlannedFailure& plan = state.plans[index];
    if (plan.from != 0 && call >= plan.from && (plan.to == 0 || call <= plan.to))
        return plan.error;
    return 0;
}

// Runs `call` again while a signal interrupts it. It must report failure as a negative result with
// errno set; errno is still that of the last attempt on return.
int retryOnInterrupt(auto call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

OpenResult open(const std::string& name, OpenMode mode, unsigned permissions) {
    // A planned failure returns before the system is asked, so no file is created by it.
    if (const int error = plannedError(Operation::Open))
        return {InvalidHandle, error};
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    // Without O_TRUNC the old content stays until truncate() is called on the handle.
    case OpenMode::CreateWrite:
        flags |= O_WRONLY | O_CREAT;
        break;
    case OpenMode::CreateNewWrite:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    // The permissions count only when the file is created, and the process's umask is taken off
    // them: 0666 under umask 022 gives 0644.
    const int fd = retryOnInterrupt([&] { return ::open(name.c_str(), flags, permissions); });
    if (fd < 0)
        return {InvalidHandle, errno};
    return {fd, 0};
}

IoResult read(Handle handle, void* buffer, std::size_t count) {
    if (const int error = plannedError(Operation::Read))
        return {0, error};
    if (auto& state = seamState(); !state.readSizes.empty()) {
        // With sizes {3, 0, 5} the reads get at most 3 bytes, then no cap, then at most 5, then 3
        // again.
        const std::size_t cap = state.readSizes[state.nextReadSize++ % state.readSizes.size()];
        if (cap != 0)
            count = std::min(count, cap);
    }
    ssize_t got;
    do {
        got = ::read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return {0, errno};
    // Zero bytes with error 0 is the end of the file when `count` was not zero; fewer bytes than
    // asked for is no error.
    return {static_cast<std::size_t>(got), 0};
}

IoResult write(Handle handle, const void* buffer, std::size_t count) {
    if (const int error = plannedError(Operation::Write))
        return {0, error};
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    // The system may take only part: of 10 bytes it takes 4, and the next turn offers the 6 from
    // bytes + 4. On an error `done` tells how much had already gone out.
    while (done < count) {
        const ssize_t put = ::write(handle, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return {done, errno};
        }
        done += static_cast<std::size_t>(put);
    }
    return {done, 0};
}

int close(Handle handle) {
    // The plan only changes the result: the real close still runs, so a planned failure leaks no
    // descriptor.
    const int planned = plannedError(Operation::Close);
    // The descriptor is released even when the close is reported as failed.
    const int result = ::close(handle);
    if (planned)
        return planned;
    // An interrupted close counts as done and is not repeated, since the number may already belong
    // to another file opened meanwhile.
    return result < 0 && errno != EINTR ? errno : 0;
}

int unlink(const std::string& name) {
    if (const int error = plannedError(Operation::Unlink))
        return error;
    return ::unlink(name.c_str()) < 0 ? errno : 0;
}

int rename(const std::string& from, const std::string& to) {
    if (const int error = plannedError(Operation::Rename))
        return error;
    return ::rename(from.c_str(), to.c_str()) < 0 ? errno : 0;
}

int truncate(Handle handle) {
    if (retryOnInterrupt([&] { return ::ftruncate(handle, 0); }) == 0)
        return 0;
    // Kept before fstat, which may overwrite errno.
    const int error = errno;
    // A device or a pipe has nothing to empty (as O_TRUNC ignores them): /dev/full as
    // a target must fail at its writes, not at its creation.
    struct stat info {};
    if (error == EINVAL && ::fstat(handle, &info) == 0 && !S_ISREG(info.st_mode))
        return 0;
    return error;
}

int sync(Handle handle) {
    return retryOnInterrupt([&] { return ::fsync(handle); }) < 0 ? errno : 0;
}

std::optional<Identity> identity(Handle handle) {
    struct stat info {};
    if (::fstat(handle, &info) < 0)
        return std::nullopt;
    // Device and inode together name one file, so two names or handles of the same file compare
    // equal.
    return Identity{static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<Identity> identityOfName(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) < 0)
        return std::nullopt;
    return Identity{static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<std::int64_t> size(Handle handle, int& error) {
    struct stat info {};
    if (::fstat(handle, &info) < 0) {
        error = errno;
        return std::nullopt;
    }
    error = 0;
    return static_cast<std::int64_t>(info.st_size);
}

std::optional<unsigned> permissionsOfName(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) < 0)
        return std::nullopt;
    // The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
    return static_cast<unsigned>(info.st_mode & 07777);
}

std::string resolvedName(const std::string& name) {
    // With a null buffer realpath allocates the result itself, hence the free below.
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return name;
    std::string result(real);
    std::free(real);
    return result;
}

int setPermissions(Handle handle, unsigned permissions) {
    // Unlike the permissions given to open(), these are not reduced by the umask.
    return ::fchmod(handle, static_cast<mode_t>(permissions)) < 0 ? errno : 0;
}

int writeAccess(const std::string& name) {
    // AT_EACCESS tests the effective user and group, the ones an open would be judged by, not the
    // real ones.
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) < 0 ? errno : 0;
}

bool folderExists(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string folderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // The root needs its own case, as substr(0, 0) would be empty: "/a" gives "/", while "/a/b"
    // gives "/a".
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

std::string makePrivateFolder(int& error) {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X in place, so `pattern` holds the folder's real name afterwards.
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velorn-XXXXXX";
    // mkdtemp makes the folder with mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = errno;
        return {};
    }
    error = 0;
    return pattern;
}

int removeFolder(const std::string& name) {
    // rmdir removes only an empty folder, so the files in it must be gone first.
    return ::rmdir(name.c_str()) < 0 ? errno : 0;
}

namespace seam {

void failNth(Operation operation, long nth, int error) {
    // Replaces any earlier plan for this operation. `nth` is compared with the running count:
    // after five writes, a plan for the second never fires until a reset.
    seamState().plans[static_cast<std::size_t>(operation)] = {nth, nth, error};
}

void failFrom(Operation operation, long nth, int error) {
    seamState().plans[static_cast<std::size_t>(operation)] = {nth, 0, error};
}

void splitReads(std::vector<std::size_t> sizes) {
    seamState().readSizes = std::move(sizes);
    seamState().nextReadSize = 0;
}

void reset() {
    seamState() = Seam{};
}

long count(Operation operation) {
    return seamState().counts[static_cast<std::size_t>(operation)];
}

} // namespace seam

} // namespace velorn::sysfile
