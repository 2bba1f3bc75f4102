#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The operating system's file calls, behind one API, so that a port replaces only the
// system-call files (here sys_*_linux.cpp, one per concern).
// Every call reports failure through its result as an `Error`; none throws. The calls of
// the kinds in `Operation` pass through a fault seam that tests use to fail the N-th call
// of a kind with a chosen fault (textfile/fault_seam.h).
namespace velorn::sysfile {

// The failures the program tells apart. The system's own errors are mapped to these in
// the port's file alone; one the program does not name is `Other`.
enum class Fault {
    None,
    NotFound,       // nothing stands under the name
    NotAFolder,     // a part of the name is not a folder
    IsAFolder,      // a folder where a file is wanted
    TooManyOpen,    // the process or the system has no handle left
    AccessDenied,   // the rights do not allow it
    NotPermitted,   // only the owner or the administrator may do it
    ReadOnly,       // a read-only file system
    ProgramRunning, // a running program is held against writers
    NoSpace,        // the disk is full
    OverQuota,      // the user's quota is full
    DeviceError,    // the device failed to read or write
    Busy,           // in use by the system, such as a mount point
    CrossDevice,    // a rename to another file system
    NameTooLong,    // a name, or one of its parts, longer than the file system takes
    NotSupported,   // the file system or the file does not offer the call
    Exists,         // something already stands under the name
    Held,           // another open holds the lock
    Invalid,        // the call does not apply to this file
    Other
};

// A failure, or none: its kind, and the system's own number, which an I/O error that has
// no code of its own shows ("I/O error %d").
struct Error {
    Fault fault = Fault::None;
    int code = 0;
    explicit operator bool() const { return fault != Fault::None; }
    bool operator==(Fault other) const { return fault == other; }
};

using Handle = int;
inline constexpr Handle InvalidHandle = -1;

// Reserve: setting aside disk space; Identity: giving a file another's owner, group,
// mode and extended attributes (ACLs included); Truncate: setting a file's length;
// Sync: making a file or a folder durable; MakeFolder, RemoveFolder: a work folder made
// or removed; Stat: looking up what a name or a handle is; Link: naming a file made
// without a name. New kinds go last, so that a planned failure of the N-th call of an
// older kind keeps hitting the same call.
enum class Operation {
    Open,
    Read,
    Write,
    Close,
    Unlink,
    Rename,
    Reserve,
    Identity,
    Truncate,
    Sync,
    MakeFolder,
    RemoveFolder,
    Stat,
    Link
};
inline constexpr int OperationCount = 14;

enum class OpenMode {
    Read,           // existing file, read only
    ReadWrite,      // existing file, read and write
    CreateWrite,    // created when missing, write only; not truncated here
    CreateNewWrite, // created, must not exist yet (for a file written beside another)
    UpdateWrite     // existing file, read and write, for writing it in place
};
// No open waits: a named pipe without a partner fails at once. Read opens only regular
// files; no mode opens a named pipe or a socket.

// Permission bits. A new file is made with them before the user's umask takes its part.
inline constexpr unsigned EveryoneReadWrite = 0666; // a new document: the umask decides
inline constexpr unsigned OwnerReadWrite = 0600;    // a file no one else may read
inline constexpr unsigned OwnerOnlyFolder = 0700;   // a folder no one else may enter
inline constexpr unsigned AccessBits = 0777;        // read, write and enter, for all three
// The access bits with set-user, set-group and sticky: all a file's mode gives it.
inline constexpr unsigned PermissionBits = 07777;

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
    auto operator<=>(const Identity&) const = default;
};

enum class FileKind { Regular, Directory, Other, PipeOrSocket };

// What a save must keep of a file, and what decides how it may be replaced.
struct FileStatus {
    Identity identity;
    FileKind kind = FileKind::Other;
    unsigned permissions = 0;
    std::uint64_t owner = 0;
    std::uint64_t group = 0;
    std::uint64_t links = 0;
    std::int64_t size = 0;
    // Nanoseconds: the last change of the bytes, and of the bytes or the file's details.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool mountRoot = false; // a mount point, such as a file bound over another
};

// Each result carries the failure in `error`, none on success.
struct OpenResult {
    Handle handle = InvalidHandle;
    Error error;
};
struct IoResult {
    std::size_t bytes = 0;
    Error error;
};

OpenResult open(const std::string& name, OpenMode mode, unsigned permissions = EveryoneReadWrite);
IoResult read(Handle handle, void* buffer, std::size_t count);
// Writes all `count` bytes, or fails.
IoResult write(Handle handle, const void* buffer, std::size_t count);
Error close(Handle handle);
Error unlink(const std::string& name);
Error rename(const std::string& from, const std::string& to);
// Sets the length of an open file; a device or a pipe has none and is left alone.
Error truncate(Handle handle, std::int64_t length = 0);
// Makes what was written durable; a device or a pipe has nothing to sync and succeeds.
Error sync(Handle handle);
// Makes the entries of the folder holding `name` durable (a rename, a new file).
Error syncFolderOf(const std::string& name);
// Reads or writes at an offset, all of `count` bytes or a failure (a short read ends the data).
IoResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset);
IoResult writeAt(Handle handle, const void* buffer, std::size_t count, std::int64_t offset);
// Sets aside disk space for the first `length` bytes, so that writing them cannot run out;
// the file's length stays as it is.
Error reserve(Handle handle, std::int64_t length);
// Gives `to` exactly the owner, group, permission bits, extended attributes (ACLs
// included) and inode flags (no-dump, no-atime, synchronous and the like) of the file
// named `from`, taking away any attribute `from` lacks; fails when any of them cannot be
// given or taken.
Error copyIdentity(const std::string& from, Handle to);
// Takes away the ACL entries a new file inherited from its folder's default ACL.
Error removeInheritedAcl(Handle handle);

// What a file is, through an open handle or by the name that leads to it (links
// followed). Empty on failure, and then `error` says why (NotFound alone says that
// nothing stands under the name).
std::optional<FileStatus> status(Handle handle, Error& error);
std::optional<FileStatus> status(const std::string& name, Error& error);
// The same, where why does not matter.
std::optional<FileStatus> status(Handle handle);
std::optional<FileStatus> status(const std::string& name);
// What the name itself is, a link not followed; empty on failure.
std::optional<FileStatus> linkStatus(const std::string& name);
// True when the name is a folder (not a link) of this user's that only the user may enter
// (OwnerOnlyFolder exactly).
bool isPrivateFolderOfMine(const std::string& name);
// True when this process may replace the named file by renaming another over it: a folder
// marked sticky lets only the owner of the file or of the folder do that.
bool mayReplaceInFolder(const std::string& name, const FileStatus& file);
// A file created readable and writable under a new name, `folder`/`stem` followed by six
// random characters. With `locked`, it holds lockExclusive() from before any other
// process could take that lock, so that whoever takes it finds a file no one uses.
struct NewFile {
    Handle handle = InvalidHandle;
    Error error;
    std::string name;
};
NewFile createUnique(const std::string& folder, const std::string& stem, unsigned permissions,
                     bool locked);
// A regular file made readable and writable in `folder` without a name, so that nothing
// can be seen of it before nameWhole() gives it one; rid of the ACL entries of the
// folder's default ACL. Where the file system makes no unnamed files, it is made under a
// name of its own (`stem` and "partial-" and six random characters) that says it is not
// whole yet.
NewFile createUnnamed(const std::string& folder, const std::string& stem, unsigned permissions);
// Names the whole file `made` (from createUnnamed) `folder`/`stem` and six random
// characters, never over another file; `made.name` is then that name.
Error nameWhole(NewFile& made, const std::string& folder, const std::string& stem);
// A handle to what the name leads to, opened by the system itself so that its rules for
// following links apply, for looking at the file, never for reading or writing it.
OpenResult openAnchor(const std::string& name);
// A name that leads to the file of an open handle whatever happens to its other names.
std::string handleName(Handle handle);
// The name under which the system knows the file of an open handle: its folder is the
// folder the file stands in. Empty where it cannot be told.
std::string openedName(Handle handle);
// What the file system under an open file promises a save in place: whether it writes an
// overwritten byte where it stood (no copy on write), and the room left for this user.
struct SpaceFigures {
    bool overwritesInPlace = false;
    std::optional<std::int64_t> available;
};
SpaceFigures spaceOf(Handle handle);
// The room left for this user on the file system of the named folder; empty when it
// cannot be told.
std::optional<std::int64_t> roomIn(const std::string& folder);
// True when the name itself is a symbolic link, whether or not it leads anywhere.
bool isSymbolicLink(const std::string& name);
// The names in a folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder);
// The folder for temporary files: $TMPDIR, else /tmp.
std::string temporaryFolder();
// The folder for the user's state that outlives a session: $XDG_STATE_HOME, else
// ~/.local/state; empty when neither can be told.
std::string stateFolder();
// Makes the named folder, and the folders above it that are missing, for the user alone
// (OwnerOnlyFolder); fails unless it is then a folder of the user's (not a link) that
// only the user may enter.
Error makePrivateFolder(const std::string& name);
// The user's runtime folder, $XDG_RUNTIME_DIR; empty when unset.
std::string runtimeFolder();
// True when the folder's file system lives in memory only (tmpfs, ramfs).
bool inMemory(const std::string& folder);

// The name with symbolic links resolved, when it leads to a file; else the name itself.
// Only for comparing folders the user names in the environment: a document is always
// opened through its own name, so that the system's rules for links apply.
std::string resolvedName(const std::string& name);
// None when the existing file may be written by this process, else why not.
Error writeAccess(const std::string& name);
bool folderExists(const std::string& name);
// The folder part of a name ("." when it has none).
std::string folderOf(const std::string& name);
// The name without its folder.
std::string baseName(const std::string& name);
Error removeFolder(const std::string& name);
// The user's runtime folder ($XDG_RUNTIME_DIR), which lives in memory, when it is a folder
// (not a link) owned by this user that only the user may enter (OwnerOnlyFolder); else empty.
std::string privateRuntimeFolder();

// Owns one handle and closes it when it goes; close() reports what the destructor cannot.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle)
        : handle_(handle) {}
    ~UniqueHandle() {
        // Only a handle whose failure was already reported, or that nothing was written
        // through, is let go here: there is nothing new to tell.
        if (handle_ != InvalidHandle)
            sysfile::close(handle_);
    }
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, InvalidHandle)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            UniqueHandle gone(std::move(*this));
            handle_ = std::exchange(other.handle_, InvalidHandle);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != InvalidHandle; }
    // Closes now; a failure is returned, the handle released all the same.
    Error close() { return sysfile::close(std::exchange(handle_, InvalidHandle)); }

private:
    Handle handle_ = InvalidHandle;
};

// A lock held while the handle stays open, by this open of the file or folder only: another
// open of the same name, in this process or another, sees it.
Error lockExclusive(Handle handle);
// Removes the named file when it is an empty regular file (not a link) that no process
// holds the lock of, holding it meanwhile so that no one takes the file up in between.
// Held while someone holds it, Exists when it is anything else.
Error removeIfEmptyAndUnused(const std::string& name);
// Another handle to the same open file, sharing its position and its lock.
Handle duplicate(Handle handle);
// True when some open of the named file or folder holds the lock of lockExclusive, and
// also when that cannot be told (the name cannot be opened, the lock is not offered):
// only what is surely unused counts as free.
bool heldByAProcess(const std::string& name);

// The calls beneath a held folder; its rule (the attempts, the lock, the mark) lies in
// textfile/held_folder.cpp.
// A new folder only the user may enter (OwnerOnlyFolder), named `prefix` and six letters or
// digits; empty and `error` set on failure.
std::string makeUniqueFolder(const std::string& prefix, Error& error);
// The named folder (not a link to one) opened for its lock; empty and `error` set on failure.
UniqueHandle openFolderToLock(const std::string& name, Error& error);
// Fault::NotFound unless `name` (not followed as a link) is still the file or folder open
// at `handle`.
Error stillNamed(const std::string& name, Handle handle);
// Makes an empty file of OwnerReadWrite that was not there (not through a link) and closes it.
Error createEmptyFile(const std::string& name);
// Removes a folder just made and never used. Told to no one: one left is stale, and a later
// start removes it.
void removeNewFolder(const std::string& name);
// Removes a held folder, its mark first; it must hold nothing else.
Error removeHeldFolder(const std::string& name, const std::string& mark);
// The named folder (not a link) of this user's, opened and locked, when no process holds
// it; else an empty handle.
UniqueHandle holdUnheldFolderOfMine(const std::string& name);

// The groups of faults the save tells apart.
// The system refused for want of rights or on a read-only medium.
inline bool isRefusal(Error error) {
    return error == Fault::AccessDenied || error == Fault::NotPermitted || error == Fault::ReadOnly;
}
// The disk or the user's quota is full.
inline bool isNoSpace(Error error) {
    return error == Fault::NoSpace || error == Fault::OverQuota;
}
// A rename that cannot be done by this file system here, though writing in place may be:
// a mount point, another file system.
inline bool isRenameImpossible(Error error) {
    return error == Fault::Busy || error == Fault::CrossDevice;
}
// The program's code of the I/O error (textfile/errors.h) for a failure.
// `name` helps tell a missing folder from a missing file.
int ioCode(Error error, const std::string& name = {});
// Something stands under the name: a file, a folder, or a link, even one that leads nowhere;
// false also when the name cannot be looked up.
bool nameTaken(const std::string& name);

// The machine's memory as the system tells it, in bytes; a figure it does not give is empty.
struct MemoryFigures {
    // What can still be had without swapping (MemAvailable).
    std::optional<std::int64_t> available;
    // The least room of this process's memory control group and of each group above it
    // that has a limit: the limit less the usage, the group's reclaimable page cache
    // counted as free. Empty when no group on the way up has a limit.
    std::optional<std::int64_t> groupRemaining;
};
// Where the figures are read; the system's own places unless a test gives others.
struct MemorySources {
    std::string meminfo = "/proc/meminfo";
    // The process's groups, one "id:controllers:path" a line.
    std::string ownGroups = "/proc/self/cgroup";
    // Where the unified hierarchy (version 2) and version 1's memory hierarchy are mounted.
    std::string unifiedRoot = "/sys/fs/cgroup";
    std::string memoryRoot = "/sys/fs/cgroup/memory";
};
MemoryFigures memoryFigures(const MemorySources& sources = {});

// The monotonic clock of std::chrono::steady_clock as the system keeps it at its ticks:
// read in a few nanoseconds where the fine clock takes tens, never ahead of it, and moved
// on at each tick, coarseClockGrain() apart (here 4 ms, and up to two ticks behind).
// Where the system has none, it is the fine clock and its grain zero.
std::chrono::nanoseconds coarseClock();
std::chrono::nanoseconds coarseClockGrain();

} // namespace velorn::sysfile
