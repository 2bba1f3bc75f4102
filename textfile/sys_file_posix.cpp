// The file calls on POSIX systems.
#include "textfile/sys_file.h"

#include "textfile/errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace velorn::sysfile {

namespace {

// The range is inclusive at both ends and numbered from 1. With from 3 and to 3 only the third
// counted call fails; with from 3 and to 0 the third and all later ones do.
struct PlannedFailure {
    long from = 0; // 0: none planned
    long to = 0;   // last failing call; 0: no end
    int error = 0;
};

// The fault seam's plan and counts: test hooks, inert unless a test sets a plan.
struct Seam {
    std::array<long, OperationCount> counts{};
    std::array<PlannedFailure, OperationCount> plans{};
    // Caps for successive reads, used in rotation; a cap of 0 leaves that read at its full size,
    // and an empty vector turns the splitting off.
    std::vector<std::size_t> readSizes;
    std::size_t nextReadSize = 0;
};

// A function-local static is built on first use, so the state exists whenever an operation first
// asks for it, whatever the start-up order of other globals.
Seam& seamState() {
    static Seam state;
    return state;
}

// Counts a call of `operation`; returns the error planned for it, or 0.
int plannedError(Operation operation) {
    auto& state = seamState();
    const auto index = static_cast<std::size_t>(operation);
    // Counted before the plan is looked at, so the first call is number 1 and a call that is made
    // to fail still counts.
    const long call = ++state.counts[index];
    const PlannedFailure& plan = state.plans[index];
    if (plan.from != 0 && call >= plan.from && (plan.to == 0 || call <= plan.to))
        return plan.error;
    return 0;
}

// The call must report failure as a negative result with the reason in errno. Functions that
// return their error directly, such as posix_fallocate, need their own loop.
int retryOnInterrupt(auto call) {
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Writes all of `count` bytes through `put(bytes, size, done)`, going on after a short
// write or an interruption; a failure returns what was written before it.
template <typename Put> IoResult writeAll(const void* buffer, std::size_t count, Put put) {
    // Asked once for the whole request, not once per system call, so a planned failure comes
    // before any byte is written and short writes don't shift the count.
    if (const int error = plannedError(Operation::Write))
        return {0, error};
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // If 4 of 10 bytes go out first, the next call gets bytes + 4, size 6 and done 4. The done
        // argument serves writers that compute their own file offset; a plain write relies on the
        // descriptor's position having moved.
        const ssize_t written = put(bytes + done, count - done, done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return {done, errno};
        }
        done += static_cast<std::size_t>(written);
    }
    return {done, 0};
}

} // namespace

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return FileKind::PipeOrSocket;
    return FileKind::Other;
}

// The mask keeps the nine permission bits and the set-user, set-group and sticky bits, and drops
// the file type, which the kind already carries: 0100644 becomes 0644.
FileStatus statusFrom(const struct stat& info) {
    return {
        Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
        kindOf(info.st_mode),
        static_cast<unsigned>(info.st_mode & 07777),
        static_cast<std::uint64_t>(info.st_uid),
        static_cast<std::uint64_t>(info.st_gid),
        static_cast<std::uint64_t>(info.st_nlink),
        static_cast<std::int64_t>(info.st_size)};
}

// Why an opened file of this kind is refused for `mode`, or 0.
int refusal(FileKind kind, OpenMode mode) {
    // Holds for all modes. A non-blocking open of a pipe for writing without a reader already
    // fails with ENXIO, so pipes whose open succeeds end with the same error.
    if (kind == FileKind::PipeOrSocket)
        return ENXIO; // it would wait for a partner, or never end
    // A read-only open of a directory succeeds in the system, so it has to be turned down here;
    // the writing modes get EISDIR from the open itself.
    if (mode == OpenMode::Read && kind == FileKind::Directory)
        return EISDIR;
    if (mode == OpenMode::Read && kind != FileKind::Regular)
        return ENODEV; // a device may never end
    return 0;
}

// Opens without blocking, checks what was really opened, then goes back to blocking mode. On any
// failure after the open the descriptor is closed, so the caller owns a handle only when the error
// is 0.
OpenResult open(const std::string& name, OpenMode mode, unsigned permissions) {
    if (const int error = plannedError(Operation::Open))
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
    // No O_TRUNC here: an existing file keeps its content until the caller empties it with
    // truncate(), which lets the caller check the opened file first.
    case OpenMode::CreateWrite:
        flags |= O_WRONLY | O_CREAT;
        break;
    // O_EXCL makes the test for an existing name and the creation one step; a name that exists,
    // even as a dangling link, fails with EEXIST.
    case OpenMode::CreateNewWrite:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    const int fd = retryOnInterrupt([&] { return ::open(name.c_str(), flags, permissions); });
    if (fd < 0)
        return {InvalidHandle, errno};
    struct stat info {};
    // The check uses the descriptor rather than the name, so it judges the very file that was
    // opened even if the name has since been given to another.
    int error = ::fstat(fd, &info) < 0 ? errno : refusal(kindOf(info.st_mode), mode);
    // A device that stays, such as /dev/full, is written as usual: blocking.
    if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) < 0)
        error = errno;
    if (error) {
        ::close(fd);
        return {InvalidHandle, error};
    }
    return {fd, 0};
}

// Returns after one successful system call, so fewer bytes than asked for is normal. For a nonzero
// count, zero bytes without an error means the end of the file.
IoResult read(Handle handle, void* buffer, std::size_t count) {
    if (const int error = plannedError(Operation::Read))
        return {0, error};
    if (auto& state = seamState(); !state.readSizes.empty()) {
        // With sizes {3, 0} the first read gets at most 3 bytes, the second its full count, the
        // third at most 3 again. The cap can only lower the count, so the buffer is never overrun.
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
    return {static_cast<std::size_t>(got), 0};
}

IoResult write(Handle handle, const void* buffer, std::size_t count) {
    return writeAll(buffer, count, [handle](const char* bytes, std::size_t size, std::size_t) {
        return ::write(handle, bytes, size);
    });
}

int close(Handle handle) {
    // A planned failure is only reported after the real close below, so a test that makes a close
    // fail does not leak the descriptor.
    const int planned = plannedError(Operation::Close);
    // The descriptor is released even when the close is reported as failed.
    const int result = ::close(handle);
    if (planned)
        return planned;
    // EINTR counts as success and is not retried: the descriptor is already gone, and a second
    // close could hit a file that another thread has just opened under the same number.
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

int truncate(Handle handle, std::int64_t length) {
    if (const int error = plannedError(Operation::Truncate))
        return error;
    if (retryOnInterrupt([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) == 0)
        return 0;
    // Saved at once, because the fstat below may overwrite errno and the original reason is what
    // the caller must get.
    const int error = errno;
    // A device or a pipe has nothing to empty (as O_TRUNC ignores them): /dev/full as
    // a target must fail at its writes, not at its creation.
    struct stat info {};
    if (error == EINVAL && ::fstat(handle, &info) == 0 && !S_ISREG(info.st_mode))
        return 0;
    return error;
}

// Covers the file's own data and attributes, not the folder entry that names it; a new name needs
// its folder synced as well.
int sync(Handle handle) {
    return retryOnInterrupt([&] { return ::fsync(handle); }) < 0 ? errno : 0;
}

// Unlike read(), goes on until the count is met or the file ends, so a short result without an
// error means the end of the file. It leaves the descriptor's position alone, shares the Read plan
// and ignores the read-size caps.
IoResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset) {
    if (const int error = plannedError(Operation::Read))
        return {0, error};
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(handle, bytes + done, count - done, static_cast<off_t>(offset) + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {done, errno};
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return {done, 0};
}

// Each round writes at offset + done: after 4 bytes of a write at offset 100, the rest goes to
// 104. The descriptor's position doesn't move.
IoResult writeAt(Handle handle, const void* buffer, std::size_t count, std::int64_t offset) {
    return writeAll(buffer, count, [=](const char* bytes, std::size_t size, std::size_t done) {
        return ::pwrite(handle, bytes, size, static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
}

// Allocates the blocks ahead, so that lack of space shows before the writing. A file shorter than
// the length grows to it, so a caller that writes less must cut the file back.
int reserve(Handle handle, std::int64_t length) {
    if (const int error = plannedError(Operation::Reserve))
        return error;
    // posix_fallocate rejects a length of zero with EINVAL, while here there is simply nothing to
    // reserve.
    if (length <= 0)
        return 0;
    // posix_fallocate reports its error as its result, not in errno.
    int error;
    do {
        error = ::posix_fallocate(handle, 0, static_cast<off_t>(length));
    } while (error == EINTR);
    return error;
}

// Gives the open file the owner, mode and extended attributes of the file named by `from`,
// following links. It stops at the first error and undoes nothing, so after a failure the target
// may have only some of them.
int copyIdentity(const std::string& from, Handle to) {
    if (const int error = plannedError(Operation::Identity))
        return error;
    struct stat info {};
    if (::stat(from.c_str(), &info) < 0)
        return errno;
    if (::fchown(to, info.st_uid, info.st_gid) < 0)
        return errno;
    // After the owner: a change of owner may clear the set-user and set-group bits.
    if (::fchmod(to, info.st_mode & 07777) < 0)
        return errno;
    // The ACLs are extended attributes too (system.posix_acl_access).
    std::string names;
    for (;;) {
        // The first call asks for the size, the second fetches the list. If the list has grown in
        // between, the fetch fails with ERANGE and both are repeated. A file system without
        // extended attributes has nothing to copy, which counts as success.
        const ssize_t length = ::listxattr(from.c_str(), nullptr, 0);
        if (length < 0)
            return errno == ENOTSUP ? 0 : errno;
        names.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return errno;
    }
    std::string value;
    // The list is a run of names, each ended by a zero byte. For "user.a" and "user.b" it is 14
    // bytes long, and `at` goes from 0 to 7 to 14, where the loop ends.
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::char_traits<char>::length(name) + 1;
        for (;;) {
            const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
            if (length < 0)
                return errno;
            value.resize(static_cast<std::size_t>(length));
            const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE)
                return errno;
        }
        // Flags of 0 create the attribute or replace one the target already has. The explicit size
        // matters, since values may hold zero bytes.
        if (::fsetxattr(to, name, value.data(), value.size(), 0) < 0)
            return errno;
    }
    return 0;
}

std::optional<FileStatus> status(Handle handle) {
    struct stat info {};
    if (::fstat(handle, &info) < 0)
        return std::nullopt;
    return statusFrom(info);
}

std::optional<FileStatus> statusOfName(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) < 0)
        return std::nullopt;
    return statusFrom(info);
}

// Tells only whether the sticky bit stands in the way of replacing the file; write permission on
// the folder is not tested. In a folder of mode 1777, such as /tmp usually is, just the owner of
// the file or of the folder gets true.
bool mayReplaceInFolder(const std::string& name, const FileStatus& file) {
    struct stat folder {};
    if (::stat(folderOf(name).c_str(), &folder) < 0)
        return false;
    if ((folder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t me = ::geteuid();
    return me == folder.st_uid || me == static_cast<uid_t>(file.owner);
}

// Only makes up a name and creates nothing. For "/a/b.txt" it gives "/a/.b.txt.saving-" and three
// numbers: the process id separates processes, the serial separates calls within one. Staying in
// the target's folder normally keeps both on one file system, which a rename between them
// requires.
std::string besideName(const std::string& target) {
    static std::atomic<unsigned> serial{0};
    const auto slash = target.find_last_of('/');
    const auto base = slash == std::string::npos ? target : target.substr(slash + 1);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return folderOf(target) + "/." + base + ".saving-" + std::to_string(::getpid()) + "-" +
           std::to_string(stamp % 1000000) + "-" + std::to_string(serial++);
}

// Yields a readable and writable file without a name, whose space is freed when its last
// descriptor closes. The private folder is needed just for the moment of creation.
OpenResult openAnonymous() {
    if (const int error = plannedError(Operation::Open))
        return {InvalidHandle, error};
    int error = 0;
    const std::string folder = makePrivateFolder(error);
    if (folder.empty())
        return {InvalidHandle, error};
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // EISDIR comes from kernels that don't know O_TMPFILE: they see an attempt to open a directory
    // for writing.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        // No unnamed files on this file system: a named one, unlinked at once.
        const std::string name = folder + "/kept";
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    // Taken before the rmdir, which could change errno. The folder can go while the file is open,
    // since no name is left in it.
    error = fd < 0 ? errno : 0;
    ::rmdir(folder.c_str());
    return {fd, error};
}

// Device and inode together identify a file, so two names with equal pairs lead to the same file,
// for example through a hard link.
std::optional<Identity> identity(Handle handle) {
    struct stat info {};
    if (::fstat(handle, &info) < 0)
        return std::nullopt;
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

// Falls back to the name as given when it can't be resolved, for instance because the file doesn't
// exist yet; callers can't tell this from success.
std::string resolvedName(const std::string& name) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return name;
    std::string result(real);
    std::free(real);
    return result;
}

// AT_EACCESS tests with the effective user and group, as an open does; without it the real ones
// would be used, which differ in a set-user program.
int writeAccess(const std::string& name) {
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) < 0 ? errno : 0;
}

bool folderExists(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Works on the text alone: "b.txt" gives ".", "/b.txt" gives "/", and "/a/b.txt" gives "/a".
std::string folderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

// An empty TMPDIR counts as unset. mkdtemp replaces the six X in the string itself, so `pattern`
// holds the real name afterwards. Removing the folder is up to the caller.
std::string makePrivateFolder(int& error) {
    const char* base = std::getenv("TMPDIR");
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
    return ::rmdir(name.c_str()) < 0 ? errno : 0;
}

bool isRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

bool isNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Errors without a case pass through as their own number, so 0 stays 0.
int ioCode(int error, const std::string& name) {
    switch (error) {
    case ENOENT:
        // The system gives ENOENT for a missing file and for a missing folder on the way. For
        // "x/y.txt" the folder "x" decides: absent means PathNotFound, present means FileNotFound.
        if (!name.empty() && !folderExists(folderOf(name)))
            return IoCode::PathNotFound;
        return IoCode::FileNotFound;
    case ENOTDIR:
        return IoCode::PathNotFound;
    case EMFILE:
    case ENFILE:
        return IoCode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return IoCode::AccessDenied;
    case ETXTBSY:
        // A running program is held against writers: the sharing conflict of the platform.
        return IoCode::SharingViolation;
    case ENOSPC:
    case EDQUOT:
        return IoCode::DiskFull;
    case EIO:
        // errno 5 would read as "File access denied"; the device error code says what it is.
        return IoCode::DeviceError;
    default:
        return error;
    }
}

// lstat doesn't follow links, so a dangling link counts as taken, where stat would report nothing
// there.
bool nameTaken(const std::string& name) {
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

// The remaining room of the memory control group at `folder`: version 2 names its files
// memory.max and memory.current, version 1 memory.limit_in_bytes and memory.usage_in_bytes.
std::optional<std::int64_t> groupRemaining(const std::string& folder) {
    for (const auto& [limitFile, usageFile] :
         {std::pair{"/memory.max", "/memory.current"},
          std::pair{"/memory.limit_in_bytes", "/memory.usage_in_bytes"}}) {
        // Both numbers must be readable, otherwise the next pair of names is tried. Usage can
        // exceed the limit, so the difference is held at 0: limit 1000 and usage 1200 leave 0.
        const auto limit = numberInFile(folder + limitFile);
        const auto usage = numberInFile(folder + usageFile);
        // Version 1 writes "no limit" as a number near the largest.
        if (limit && usage && *limit < (std::int64_t{1} << 60))
            return std::max<std::int64_t>(0, *limit - *usage);
    }
    return std::nullopt;
}

} // namespace

MemoryFigures memoryFigures() {
    MemoryFigures figures;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    // Takes the key and the number, then getline drops the unit. "MemAvailable: 2048 kB" gives
    // 2048 * 1024 = 2097152 bytes. If the key never turns up, `available` keeps its initial value.
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") {
            figures.available = kib * 1024;
            break;
        }
    }
    // Each line of /proc/self/cgroup is "id:controllers:path"; version 2 has the id 0
    // and no controllers, version 1 a line naming "memory".
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        // If the first colon is missing, first + 1 wraps round to 0 and this search finds nothing
        // either, so one test below covers both.
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // "5:memory:/a" has colons at 1 and 8, giving the controllers "memory" and the path "/a".
        // The path runs to the end of the line, so it may contain colons itself.
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::optional<std::int64_t> remaining;
        if (controllers.empty())
            remaining = groupRemaining("/sys/fs/cgroup" + path);
        else if (controllers == "memory" || controllers.find("memory,") != std::string::npos ||
                 controllers.find(",memory") != std::string::npos)
            remaining = groupRemaining("/sys/fs/cgroup/memory" + path);
        // A process can be in groups of both versions at once; the tightest one counts.
        if (remaining)
            figures.groupRemaining =
                std::min(figures.groupRemaining.value_or(*remaining), *remaining);
    }
    return figures;
}

namespace seam {

// `nth` counts from the last reset, not from this call, so calls already made are included. The
// new plan replaces the earlier one for the operation, and an nth of 0 removes it.
void failNth(Operation operation, long nth, int error) {
    seamState().plans[static_cast<std::size_t>(operation)] = {nth, nth, error};
}

void failFrom(Operation operation, long nth, int error) {
    seamState().plans[static_cast<std::size_t>(operation)] = {nth, 0, error};
}

// Starts the rotation from the first size again; an empty vector goes back to unsplit reads.
void splitReads(std::vector<std::size_t> sizes) {
    seamState().readSizes = std::move(sizes);
    seamState().nextReadSize = 0;
}

// Clears the counts as well as the plans and read sizes, so later call numbers start at 1 again.
void reset() {
    seamState() = Seam{};
}

long count(Operation operation) {
    return seamState().counts[static_cast<std::size_t>(operation)];
}

} // namespace seam

} // namespace velorn::sysfile
