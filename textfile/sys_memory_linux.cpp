// The machine's memory on Linux: /proc/meminfo and the memory control groups, versions 1
// and 2.
#include "textfile/sys_file.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

namespace velorn::sysfile {

namespace {

// The first number in a small file of the system's, or empty ("max", missing, unreadable).
std::optional<std::int64_t> numberInFile(const std::string& name) {
    std::ifstream file(name);
    std::int64_t number = 0;
    if (file >> number)
        return number;
    return std::nullopt;
}

// The number after `key` in a "key value" file such as memory.stat, or empty.
std::optional<std::int64_t> keyedNumber(const std::string& name, const std::string& key) {
    std::ifstream file(name);
    std::string k;
    std::int64_t number = 0;
    while (file >> k >> number) {
        if (k == key)
            return number;
    }
    return std::nullopt;
}

// The room left in the memory control group at `folder`, when it has a limit: version 2
// names its files memory.max and memory.current, version 1 memory.limit_in_bytes and
// memory.usage_in_bytes. Both usages count the page cache of the group and the groups
// below it; its inactive part is given back before the limit is hit, so it counts as free.
std::optional<std::int64_t> groupRoom(const std::string& folder) {
    struct Names {
        const char* limit;
        const char* usage;
        const char* inactiveFile; // in memory.stat, counted over the groups below too
    };
    for (const Names& names :
         {Names{"/memory.max", "/memory.current", "inactive_file"},
          Names{"/memory.limit_in_bytes", "/memory.usage_in_bytes", "total_inactive_file"}}) {
        const auto limit = numberInFile(folder + names.limit);
        const auto usage = numberInFile(folder + names.usage);
        // Version 1 writes "no limit" as a number near the largest.
        if (!limit || !usage || *limit >= (std::int64_t{1} << 60))
            continue;
        const std::int64_t reclaimable =
            keyedNumber(folder + "/memory.stat", names.inactiveFile).value_or(0);
        return std::clamp<std::int64_t>(*limit - *usage + reclaimable, 0, *limit);
    }
    return std::nullopt;
}

// The least room of the group at `root` + `path` and of every group above it up to
// `root`: a group with no limit of its own may sit under a limited one.
std::optional<std::int64_t> leastRoomUpFrom(const std::string& root, std::string path) {
    std::optional<std::int64_t> least;
    for (;;) {
        if (const auto room = groupRoom(root + path))
            least = std::min(least.value_or(*room), *room);
        if (path.empty() || path == "/")
            return least;
        const auto slash = path.find_last_of('/');
        path.erase(slash == std::string::npos ? 0 : slash);
    }
}

} // namespace

MemoryFigures memoryFigures(const MemorySources& sources) {
    MemoryFigures figures;
    std::ifstream meminfo(sources.meminfo);
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") {
            figures.available = kib * 1024;
            break;
        }
    }
    // Each line of the process's groups is "id:controllers:path"; version 2 has the id 0
    // and no controllers, version 1 a line naming "memory".
    std::ifstream groups(sources.ownGroups);
    std::string line;
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        // Built by appending: GCC 12 warns falsely (-Wrestrict) about "," + a string.
        std::string controllers = ",";
        controllers += std::string_view(line).substr(first + 1, second - first - 1);
        controllers += ',';
        const std::string path = line.substr(second + 1);
        std::optional<std::int64_t> room;
        if (controllers == ",,")
            room = leastRoomUpFrom(sources.unifiedRoot, path);
        else if (controllers.find(",memory,") != std::string::npos)
            room = leastRoomUpFrom(sources.memoryRoot, path);
        if (room)
            figures.groupRemaining = std::min(figures.groupRemaining.value_or(*room), *room);
    }
    return figures;
}

} // namespace velorn::sysfile
