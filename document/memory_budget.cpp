#include "document/memory_budget.h"

#include "textfile/sys_file.h"

#include <algorithm>

namespace velorn {

PlatformError textExceedsCapacity() {
    return PlatformError("Text exceeds memo capacity");
}

std::optional<std::int64_t> freeMemoryForText(const sysfile::MemoryFigures& figures) {
    // The machine's memory knows nothing of the groups' limits: the least of the two.
    std::optional<std::int64_t> available = figures.available;
    if (figures.groupRemaining)
        available = std::min(available.value_or(*figures.groupRemaining), *figures.groupRemaining);
    if (!available)
        return std::nullopt;
    // A reserve for the rest of the system, but never more than half of what there is:
    // a small text opens however little is available.
    constexpr std::int64_t MinimumReserve = std::int64_t{256} << 20;
    return std::max(*available / 2, *available - std::max(MinimumReserve, *available / 10));
}

std::optional<std::int64_t> freeMemoryForText() {
    return freeMemoryForText(sysfile::memoryFigures());
}

} // namespace velorn
