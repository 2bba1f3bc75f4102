#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace velorn {

// Codes of the I/O error as a user of the original platform knows them.
namespace IoCode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int SharingViolation = 32;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int FileNotOpen = 103;
inline constexpr int NotOpenForInput = 104;
inline constexpr int NotOpenForOutput = 105;
inline constexpr int InvalidNumericInput = 106;
inline constexpr int DeviceError = 1117;
} // namespace IoCode

// The text the user sees for an I/O error code.
std::string ioErrorText(int code);

// What a failed save leaves behind that the user must be told of, beyond the failure.
struct SaveAftermath {
    // No backup of the old text could be made anywhere: the save was refused, the file
    // is unchanged.
    bool noPlaceForBackup = false;
    // The file may hold part of the new text; its old text is whole in this backup.
    std::string keptBackup;
    bool empty() const { return !noPlaceForBackup && keptBackup.empty(); }
};

// Every error the program raises carries the text that the default error report shows.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text, SaveAftermath aftermath = {})
        : std::runtime_error(text)
        , aftermath_(std::move(aftermath)) {}
    const SaveAftermath& aftermath() const { return aftermath_; }

private:
    SaveAftermath aftermath_;
};

// The failure of a file operation.
class IoError : public Error {
public:
    explicit IoError(int code, SaveAftermath aftermath = {})
        : Error(ioErrorText(code), std::move(aftermath))
        , code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// A failure of a platform service, such as "Cannot open file %s".
class PlatformError : public Error {
public:
    using Error::Error;
};

} // namespace velorn
