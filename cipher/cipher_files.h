#pragma once

#include "services/services.h"
#include "textfile/sys_file.h"
#include "textfile/text_file.h"

#include <functional>
#include <optional>

namespace velorn {

// What a job shows when one of its files does not open.
struct OpenFailureTexts {
    const char* source;
    const char* target;
};

// What becomes of the target when the source did not open.
enum class WithoutSource { LeaveTarget, CreateTarget };

// The source as a job opened it: empty when it did not open, or could not be looked at.
struct OpenedSource {
    bool open = false;
    std::optional<sysfile::FileStatus> status;
};

// Opens a job's files, each in a guarded step with its own failure text: the source for
// reading, then the target created for writing; `withoutSource` says whether the target
// is created when the source did not open. `beforeEach` runs first in each step and throws
// where no file can be had at all.
OpenedSource openCipherFiles(TextFile& source, TextFile& target, const OpenFailureTexts& texts,
                             Messages& messages, WithoutSource withoutSource,
                             const std::function<void()>& beforeEach = {});

} // namespace velorn
