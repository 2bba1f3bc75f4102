// What a file is on Linux, through statx(): its kind, size, owner and times, and who may
// replace it in its folder.
#include "textfile/sys_call_linux.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace velorn::sysfile {

// Devices end up as Other, and so does a symbolic link when linkStatus() looks at it.
FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return FileKind::PipeOrSocket;
    return FileKind::Other;
}

namespace {

std::int64_t nanoseconds(const struct statx_timestamp& time) {
    // tv_nsec counts forward even before 1970: half a second before the epoch is -1 s and
    // 500,000,000 ns, which gives -500,000,000.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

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
    // The values are matched to the fields by position, so their order must follow FileStatus;
    // several are plain numbers that could trade places without an error.
    FileStatus result{Identity{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino},
                      kindOf(info.stx_mode),
                      static_cast<unsigned>(info.stx_mode & PermissionBits),
                      info.stx_uid,
                      info.stx_gid,
                      info.stx_nlink,
                      static_cast<std::int64_t>(info.stx_size),
                      nanoseconds(info.stx_mtime),
                      nanoseconds(info.stx_ctime)};
    // The mask tells whether the attribute is reported here at all. Where it is not, mountRoot is
    // false, which then means unknown as much as no.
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
    // Without flags statx() follows a link, so this describes the target; linkStatus() describes
    // the link itself.
    return statusAt(AT_FDCWD, name.c_str(), 0, error);
}

// For callers that need no reason: a planned error and a failed statx() both come back as empty.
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

// Goes through linkStatus(), so a link to a suitable folder does not pass. The permissions must
// equal OwnerOnlyFolder exactly; stricter ones fail too.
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
    // Without the sticky bit the file's owner does not matter. Write permission on the folder is
    // not examined here.
    if ((folder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t me = ::geteuid();
    // In a sticky folder such as /tmp, an entry may be renamed over or removed by its owner or the
    // folder's. With /tmp owned by 0, user 1000 gets true for a file of user 1000 and false for
    // one of user 1001.
    return me == folder.st_uid || me == static_cast<uid_t>(file.owner);
}

} // namespace velorn::sysfile
