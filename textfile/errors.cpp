#include "textfile/errors.h"

#include "textfile/sys_file.h"

#include <cerrno>

namespace velorn {

std::string ioErrorText(int code) {
    switch (code) {
    case IoCode::FileNotFound:
        return "File not found";
    case IoCode::PathNotFound:
        return "Invalid filename";
    case IoCode::TooManyOpenFiles:
        return "Too many open files";
    case IoCode::AccessDenied:
        return "File access denied";
    case IoCode::ReadBeyondEnd:
        return "Read beyond end of file";
    case IoCode::DiskFull:
        return "Disk full";
    case IoCode::InvalidNumericInput:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

int ioCodeFromErrno(int error, const std::string& name) {
    switch (error) {
    case ENOENT:
        if (!name.empty() && !sysfile::folderExists(sysfile::folderOf(name)))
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

} // namespace velorn
