#include "textfile/errors.h"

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

} // namespace velorn
