// A file's identity carried to its copy on Linux: the owner, the mode, the extended
// attributes (ACLs among them) and the inode flags.
#include "textfile/sys_call_linux.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace velorn::sysfile {

namespace {

// The names of a file's extended attributes, listed by `list(buffer, size)` as
// listxattr() does; a file system without them has none.
template <typename List> Error attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    std::string all;
    for (;;) {
        const ssize_t length = list(nullptr, 0);
        if (length < 0)
            return errno == ENOTSUP ? Error{} : lastError();
        all.resize(static_cast<std::size_t>(length));
        const ssize_t got = list(all.data(), all.size());
        if (got >= 0) {
            all.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return lastError();
    }
    for (std::size_t at = 0; at < all.size();) {
        names.emplace_back(all.c_str() + at);
        at += names.back().size() + 1;
    }
    return {};
}

} // namespace

namespace {

// The inode flags a user sets with chattr that a copy can carry; the append-only and
// immutable ones never reach a copy, as such a file is never written.
constexpr unsigned long CopiedInodeFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL |
                                           FS_DIRSYNC_FL | FS_COMPR_FL | FS_NOCOMP_FL |
                                           FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOTAIL_FL;

bool noInodeFlagsHere(int number) {
    return number == ENOTTY || number == ENOTSUP || number == EINVAL;
}

// Gives `to` the inode flags of the file named `from`; a file system without them has
// none to give, unless the copy's file system lacks them while the file has some.
Error copyInodeFlags(const std::string& from, Handle to) {
    const int source = retryOnInterrupt(
        [&] { return ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (source < 0)
        return lastError();
    long flags = 0;
    const bool known = ::ioctl(source, FS_IOC_GETFLAGS, &flags) == 0;
    const int readError = known ? 0 : errno;
    ::close(source); // opened only to read its flags
    if (!known)
        return noInodeFlagsHere(readError) ? Error{} : errorOf(readError);
    long present = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &present) < 0)
        return (flags & static_cast<long>(CopiedInodeFlags)) == 0 ? Error{} : lastError();
    const long wanted = (present & ~static_cast<long>(CopiedInodeFlags)) |
                        (flags & static_cast<long>(CopiedInodeFlags));
    if (wanted == present)
        return {};
    if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) < 0)
        return lastError();
    // A file system may take a flag and quietly drop it: the copy must really carry it.
    long now = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &now) < 0)
        return lastError();
    return (now & static_cast<long>(CopiedInodeFlags)) ==
                   (wanted & static_cast<long>(CopiedInodeFlags))
               ? Error{}
               : errorOf(ENOTSUP);
}

} // namespace

Error copyIdentity(const std::string& from, Handle to) {
    if (const Error error = plannedError(Operation::Identity, to))
        return error;
    struct stat info {};
    if (::stat(from.c_str(), &info) < 0)
        return lastError();
    if (::fchown(to, info.st_uid, info.st_gid) < 0)
        return lastError();
    // After the owner: a change of owner may clear the set-user and set-group bits.
    if (::fchmod(to, info.st_mode & PermissionBits) < 0)
        return lastError();
    // The ACLs are extended attributes too (system.posix_acl_access).
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (const Error error = attributeNames(
            [&](char* list, std::size_t size) { return ::listxattr(from.c_str(), list, size); },
            wanted))
        return error;
    if (const Error error = attributeNames(
            [&](char* list, std::size_t size) { return ::flistxattr(to, list, size); }, present))
        return error;
    // What the copy holds and the file lacks goes: an ACL inherited from the folder's
    // default, an attribute set there by another program.
    for (const auto& name : present) {
        if (std::ranges::find(wanted, name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) < 0 && errno != ENODATA)
            return lastError();
    }
    std::string value;
    for (const auto& name : wanted) {
        for (;;) {
            const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
            if (length < 0)
                return lastError();
            value.resize(static_cast<std::size_t>(length));
            const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE)
                return lastError();
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) < 0)
            return lastError();
    }
    return copyInodeFlags(from, to);
}

Error removeInheritedAcl(Handle handle) {
    if (const Error error = plannedError(Operation::Identity, handle))
        return error;
    if (::fremovexattr(handle, "system.posix_acl_access") == 0 || errno == ENODATA ||
        errno == ENOTSUP)
        return {};
    return lastError();
}

} // namespace velorn::sysfile
