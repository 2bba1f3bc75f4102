#pragma once

#include "textfile/errors.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velorn {

namespace sysfile {
struct MemoryFigures;
} // namespace sysfile

// The error of a text the memo cannot hold.
PlatformError textExceedsCapacity();

// The bytes of memory a text may still take, when known.
using FreeMemory = std::function<std::optional<std::int64_t>()>;
// What the machine has free for a text: the available memory less a reserve for the rest
// of the system, and never more than the control group still allows.
std::optional<std::int64_t> freeMemoryForText(const sysfile::MemoryFigures& figures);
// The same for the figures the system gives now.
std::optional<std::int64_t> freeMemoryForText();

} // namespace velorn
