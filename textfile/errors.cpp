#include "textfile/errors.h"

#include "textfile/sys_file.h"

#include <string>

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

namespace sysfile {

// No system call of its own: a missing folder is told from a missing file by a look-up
// through the port (folderExists, a Stat of the seam's).
int ioCode(Error error, const std::string& name) {
    switch (error.fault) {
    case Fault::NotFound:
        if (!name.empty() && !folderExists(folderOf(name)))
            return IoCode::PathNotFound;
        return IoCode::FileNotFound;
    case Fault::NotAFolder:
        return IoCode::PathNotFound;
    case Fault::TooManyOpen:
        return IoCode::TooManyOpenFiles;
    case Fault::AccessDenied:
    case Fault::NotPermitted:
    case Fault::ReadOnly:
    case Fault::IsAFolder:
        return IoCode::AccessDenied;
    case Fault::ProgramRunning:
        // A running program is held against writers: the sharing conflict of the platform.
        return IoCode::SharingViolation;
    case Fault::NoSpace:
    case Fault::OverQuota:
        return IoCode::DiskFull;
    case Fault::DeviceError:
        // errno 5 would read as "File access denied"; the device error code says what it is.
        return IoCode::DeviceError;
    default:
        return error.code;
    }
}

} // namespace sysfile

} // namespace velorn
