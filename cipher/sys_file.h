#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The operating system's file calls, in one place, so that a port is one more file.
// Every call reports failure through its result and the system's errno value; none
// throws. The calls of the kinds in `Operation` pass through a fault seam that tests
// use to fail the N-th call of a kind with a chosen error.
namespace velorn::sysfile {

using Handle = int;
inline constexpr Handle InvalidHandle = -1;

enum class Operation { Open, Read, Write, Close, Unlink, Rename };
inline constexpr int OperationCount = 6;

enum class OpenMode {
    Read,          // existing file, read only
    ReadWrite,     // existing file, read and write
    CreateWrite,   // created when missing, write only; not truncated here
    CreateNewWrite // created, must not exist yet (for a file written beside another)
};

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
    auto operator<=>(const Identity&) const = default;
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
int truncate(Handle handle);
int sync(Handle handle);

std::optional<Identity> identity(Handle handle);
// The identity of the file a name leads to (links followed); empty when there is none.
std::optional<Identity> identityOfName(const std::string& name);
// Size in bytes of an open file; empty and `error` set on failure.
std::optional<std::int64_t> size(Handle handle, int& error);
// Permission bits of a named file, and setting them on an open one.
std::optional<unsigned> permissionsOfName(const std::string& name);
// The name with symbolic links resolved, when it leads to a file; else the name itself.
std::string resolvedName(const std::string& name);
int setPermissions(Handle handle, unsigned permissions);
// 0 when the existing file may be written by this process, else the errno value.
int writeAccess(const std::string& name);
bool folderExists(const std::string& name);
// True when the name leads to a regular file (links followed).
bool isRegularFile(const std::string& name);
// The folder part of a name ("." when it has none).
std::string folderOf(const std::string& name);
// A new folder only the user may enter, for work files; empty and `error` set on failure.
std::string makePrivateFolder(int& error);
int removeFolder(const std::string& name);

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
