#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The operating system's file calls, in one place, so that a port is one more file.
// Every call reports failure through its result and the system's errno value; none
// throws. The calls of the kinds in `Operation` pass through a fault seam that tests
// use to fail the N-th call of a kind with a chosen error.
namespace velorn::sysfile {

using Handle = int;
inline constexpr Handle InvalidHandle = -1;

// Reserve: setting aside disk space; Identity: giving a file another's owner, group,
// mode and extended attributes (ACLs included); Truncate: setting a file's length.
enum class Operation { Open, Read, Write, Close, Unlink, Rename, Reserve, Identity, Truncate };
inline constexpr int OperationCount = 9;

enum class OpenMode {
    Read,           // existing file, read only
    ReadWrite,      // existing file, read and write
    CreateWrite,    // created when missing, write only; not truncated here
    CreateNewWrite, // created, must not exist yet (for a file written beside another)
    UpdateWrite     // existing file, read and write, for writing it in place
};
// No open waits: a named pipe without a partner fails at once. Read opens only regular
// files; no mode opens a named pipe or a socket.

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
};

// Each result carries the errno value of a failure in `error`, 0 on success.
struct OpenResult {
    Handle handle = InvalidHandle;
    int error = 0;
};
struct IoResult {
    std::size_t bytes = 0;
    int error = 0;
};

OpenResult open(const std::string& name, OpenMode mode, unsigned permissions = 0666);
IoResult read(Handle handle, void* buffer, std::size_t count);
// Writes all `count` bytes, or fails.
IoResult write(Handle handle, const void* buffer, std::size_t count);
int close(Handle handle);
int unlink(const std::string& name);
int rename(const std::string& from, const std::string& to);
// Sets the length of an open file; a device or a pipe has none and is left alone.
int truncate(Handle handle, std::int64_t length = 0);
int sync(Handle handle);
// Reads or writes at an offset, all of `count` bytes or a failure (a short read ends the data).
IoResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset);
IoResult writeAt(Handle handle, const void* buffer, std::size_t count, std::int64_t offset);
// Sets aside disk space for the first `length` bytes, so that writing them cannot run out.
int reserve(Handle handle, std::int64_t length);
// Gives `to` the owner, group, permission bits and extended attributes (ACLs included) of
// the file named `from`; fails when any of them cannot be given.
int copyIdentity(const std::string& from, Handle to);

std::optional<FileStatus> status(Handle handle);
// The status of the file a name leads to (links followed); empty when there is none.
std::optional<FileStatus> statusOfName(const std::string& name);
// True when this process may replace the named file by renaming another over it: a folder
// marked sticky lets only the owner of the file or of the folder do that.
bool mayReplaceInFolder(const std::string& name, const FileStatus& file);
// A name for a new file beside `target`, unique to this process and call.
std::string besideName(const std::string& target);
// A new file without a name, only the user may read, in a private temporary folder
// that is gone again; it vanishes with its last handle.
OpenResult openAnonymous();

std::optional<Identity> identity(Handle handle);
// The identity of the file a name leads to (links followed); empty when there is none.
std::optional<Identity> identityOfName(const std::string& name);
// Size in bytes of an open file; empty and `error` set on failure.
std::optional<std::int64_t> size(Handle handle, int& error);
// The name with symbolic links resolved, when it leads to a file; else the name itself.
std::string resolvedName(const std::string& name);
// 0 when the existing file may be written by this process, else the errno value.
int writeAccess(const std::string& name);
bool folderExists(const std::string& name);
// The folder part of a name ("." when it has none).
std::string folderOf(const std::string& name);
// A new folder only the user may enter, for work files; empty and `error` set on failure.
std::string makePrivateFolder(int& error);
int removeFolder(const std::string& name);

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
    // Closes now; the errno value of a failure, the handle released all the same.
    int close() { return sysfile::close(std::exchange(handle_, InvalidHandle)); }

private:
    Handle handle_ = InvalidHandle;
};

// Kinds of errno value the save tells apart.
// The system refused for want of rights or on a read-only medium.
bool isRefusal(int error);
// The disk or the user's quota is full.
bool isNoSpace(int error);
// The program's code of the I/O error (textfile/errors.h) for a failure's errno value.
// `name` helps tell a missing folder from a missing file.
int ioCode(int error, const std::string& name = {});
// Something stands under the name: a file, a folder, or a link, even one that leads nowhere;
// false also when the name cannot be looked up.
bool nameTaken(const std::string& name);

// The machine's memory as the system tells it, in bytes; a figure it does not give is empty.
struct MemoryFigures {
    // What can still be had without swapping (MemAvailable).
    std::optional<std::int64_t> available;
    // What this process's control group still allows before its limit, when it has one.
    std::optional<std::int64_t> groupRemaining;
};
MemoryFigures memoryFigures();

// The fault seam.
namespace seam {
// Fails the `nth` (1-based) call of `operation`, counted from the last reset, with `error`.
void failNth(Operation operation, long nth, int error);
// Fails every call of `operation` from the `nth` on.
void failFrom(Operation operation, long nth, int error);
// Caps the size of each read in turn at the next of `sizes` (cycling; 0 means no cap),
// so that a file arrives in arbitrary pieces as from a pipe or a slow device.
void splitReads(std::vector<std::size_t> sizes);
// Clears every planned failure, split and count.
void reset();
long count(Operation operation);
} // namespace seam

} // namespace velorn::sysfile
