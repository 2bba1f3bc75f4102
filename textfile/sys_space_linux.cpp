// The file systems on Linux: the room left on one, whether it overwrites in place, and
// whether it lies in memory.
#include "textfile/sys_call_linux.h"

#include <linux/magic.h>
#include <optional>
#include <string>
#include <sys/statvfs.h>
#include <sys/vfs.h>

namespace velorn::sysfile {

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

bool inMemory(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) < 0)
        return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

} // namespace velorn::sysfile
