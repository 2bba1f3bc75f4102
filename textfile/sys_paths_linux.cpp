// Names on Linux: the folders the program keeps its files in (the environment's), what a
// name or a handle stands for (/proc/self/fd), and the names in a folder.
#include "textfile/sys_call_linux.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velorn::sysfile {

// Gives the link's raw text, so a pipe or a deleted file comes back in the kernel's own wording;
// openedName() filters those out. Empty when the handle has no readable link, and a target longer
// than 4096 bytes is cut there.
std::string linkOf(Handle handle) {
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    std::string name(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size());
    name.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return name;
}

std::string handleName(Handle handle) {
    return "/proc/self/fd/" + std::to_string(handle);
}

// The path the handle stands for now, or empty when there is none to rely on.
std::string openedName(Handle handle) {
    // On the stack: the name alone is kept, at its own length.
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink(handleName(handle).c_str(), buffer.data(), buffer.size());
    // readlink() neither ends the text with a zero nor reports a cut, so a length that fills the
    // buffer may be a truncated path and is refused. A target without a leading slash, such as
    // "pipe:[81]", is no path at all.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() || buffer[0] != '/')
        return {};
    std::string name(buffer.data(), static_cast<std::size_t>(length));
    // A file whose name is gone: no folder to speak of.
    if (name.ends_with(" (deleted)"))
        return {};
    return name;
}

bool isSymbolicLink(const std::string& name) {
    if (plannedError(Operation::Stat, name))
        return false;
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The order is whatever readdir() gives. A folder that can't be opened looks the same as an empty
// one.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        // The view points into the entry, which the next readdir() may overwrite; emplace_back()
        // makes the lasting copy.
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

// A relative value counts as unset. HOME=/home/u alone gives "/home/u/.local/state"; with neither
// variable usable the result is empty.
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
    // Makes each level in turn: "/a/b" tries "/a" at 2 and "/a/b" at 4. Starting at 1 skips the
    // root's slash, and the size is tested before name[at] is read.
    for (std::size_t at = 1; at <= name.size(); ++at) {
        if (at != name.size() && name[at] != '/')
            continue;
        const std::string part = name.substr(0, at);
        if (::mkdir(part.c_str(), OwnerOnlyFolder) == 0) {
            // A new folder's name is durable once the folder above it is.
            const std::string above = folderOf(part);
            // Best effort: a folder that can't be opened or synced here does not fail the call.
            const int fd = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd); // a read descriptor: nothing to lose at its close
                ::close(fd);
            }
        } else if (errno != EEXIST) {
            return lastError();
        }
    }
    // EEXIST was accepted above, so the last level may be older than this call. lstat() keeps a
    // link from passing as the folder, and one with another owner or other access bits is refused,
    // not altered. The levels above it are not checked.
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

// A name that can't be resolved, for instance because it does not exist, comes back unchanged.
std::string resolvedName(const std::string& name) {
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return name;
    std::string result(real);
    // Given a null buffer, realpath() allocates the result with malloc().
    std::free(real);
    return result;
}

Error writeAccess(const std::string& name) {
    // AT_EACCESS asks for the effective user and group, the ones an open is judged by; the default
    // would be the real ones.
    return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) < 0 ? lastError() : Error{};
}

bool folderExists(const std::string& name) {
    if (plannedError(Operation::Stat, name))
        return false;
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b" gives "b", and a name that ends in a slash gives an empty string.
std::string baseName(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// "b" gives ".", "/b" gives "/" and "/a/b" gives "/a". Only the text is used, so links are not
// resolved.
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

bool nameTaken(const std::string& name) {
    if (plannedError(Operation::Stat, name))
        return false;
    struct stat info {};
    // lstat() also finds a link whose target is missing, which stat() would report as absent.
    return ::lstat(name.c_str(), &info) == 0;
}

} // namespace velorn::sysfile
