// What every system call of ours shares on Linux: errno made the program's faults, and
// the fault seam's weak hooks.
#include "textfile/sys_call_linux.h"

#include "textfile/fault_seam.h"

#include <cerrno>
#include <string>

namespace velorn::sysfile {

// The program links no fault seam: then no call is counted, logged or planned to fail.
// The tests link textfile/fault_seam.cpp, whose definitions take the place of these weak
// ones, so that the calls tested are the very ones the program makes.
namespace seam {

[[gnu::weak]] Error planned(Operation, const std::string&) {
    return {};
}

[[gnu::weak]] Error planned(Operation, Handle) {
    return {};
}

[[gnu::weak]] std::size_t cappedRead(std::size_t count) {
    return count;
}

[[gnu::weak]] void named(Handle, const std::string&) {}

[[gnu::weak]] void closed(Handle) {}

} // namespace seam

namespace {

// The one place where the system's error numbers become the program's faults.
Fault faultOf(int number) {
    switch (number) {
    case 0:
        return Fault::None;
    case ENOENT:
        return Fault::NotFound;
    case ENOTDIR:
        return Fault::NotAFolder;
    case EISDIR:
        return Fault::IsAFolder;
    case EMFILE:
    case ENFILE:
        return Fault::TooManyOpen;
    case EACCES:
        return Fault::AccessDenied;
    case EPERM:
        return Fault::NotPermitted;
    case EROFS:
        return Fault::ReadOnly;
    case ETXTBSY:
        return Fault::ProgramRunning;
    case ENOSPC:
        return Fault::NoSpace;
    case EDQUOT:
        return Fault::OverQuota;
    case EIO:
        return Fault::DeviceError;
    case EBUSY:
        return Fault::Busy;
    case EXDEV:
        return Fault::CrossDevice;
    case ENAMETOOLONG:
        return Fault::NameTooLong;
    case ENOTSUP:
        return Fault::NotSupported;
    case EEXIST:
        return Fault::Exists;
    case EWOULDBLOCK:
        return Fault::Held;
    case EINVAL:
        return Fault::Invalid;
    default:
        return Fault::Other;
    }
}

// The system's number a planned fault stands for.
int numberOf(Fault fault) {
    switch (fault) {
    case Fault::None:
        return 0;
    case Fault::NotFound:
        return ENOENT;
    case Fault::NotAFolder:
        return ENOTDIR;
    case Fault::IsAFolder:
        return EISDIR;
    case Fault::TooManyOpen:
        return EMFILE;
    case Fault::AccessDenied:
        return EACCES;
    case Fault::NotPermitted:
        return EPERM;
    case Fault::ReadOnly:
        return EROFS;
    case Fault::ProgramRunning:
        return ETXTBSY;
    case Fault::NoSpace:
        return ENOSPC;
    case Fault::OverQuota:
        return EDQUOT;
    case Fault::DeviceError:
        return EIO;
    case Fault::Busy:
        return EBUSY;
    case Fault::CrossDevice:
        return EXDEV;
    case Fault::NameTooLong:
        return ENAMETOOLONG;
    case Fault::NotSupported:
        return ENOTSUP;
    case Fault::Exists:
        return EEXIST;
    case Fault::Held:
        return EWOULDBLOCK;
    case Fault::Invalid:
        return EINVAL;
    case Fault::Other:
        break;
    }
    return EPROTO; // a number the program names no fault for
}

} // namespace

Error errorOf(int number) {
    return {faultOf(number), number};
}

// The failure of the call that just failed.
Error lastError() {
    return errorOf(errno);
}

// What each call tells the fault seam (textfile/fault_seam.h).
Error plannedError(Operation operation, const std::string& name) {
    return seam::planned(operation, name);
}

Error plannedError(Operation operation, Handle handle) {
    return seam::planned(operation, handle);
}

Error errorFor(Fault fault) {
    return errorOf(numberOf(fault));
}

} // namespace velorn::sysfile
