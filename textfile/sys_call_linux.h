#pragma once

// Shared by the system-call files of textfile/ alone (sys_*_linux.cpp): errno stays behind
// these, and every call a signal may interrupt goes through retryOnInterrupt.
#include "textfile/sys_file.h"

#include <cerrno>
#include <string>
#include <sys/types.h>

namespace velorn::sysfile {

// The failure numbered `number` as the program knows it.
Error errorOf(int number);
// The failure of the call that just failed.
Error lastError();

// What each call tells the fault seam (textfile/fault_seam.h).
Error plannedError(Operation operation, const std::string& name = {});
Error plannedError(Operation operation, Handle handle);

// Makes a system call again for as long as a signal interrupts it: every call that may
// wait goes through here.
template <typename Call> auto retryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// The kind of file that a mode tells.
FileKind kindOf(mode_t mode);

} // namespace velorn::sysfile
