#include "cipher/work_folder.h"

#include "textfile/errors.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace velorn {

namespace {

constexpr std::string_view FolderPrefix = "velorn-";
// What the system puts after the prefix to make the name unique: six letters or digits.
constexpr std::size_t UniquePartLength = 6;

bool isWorkFolderName(std::string_view name) {
    if (name.size() != FolderPrefix.size() + UniquePartLength || !name.starts_with(FolderPrefix))
        return false;
    return std::ranges::all_of(name.substr(FolderPrefix.size()), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool isWorkFileName(std::string_view name) {
    return name == PlainWorkFile || name == CipheredWorkFile;
}

// Removes a work folder that a crashed job left: one of this user's that no process holds,
// with nothing in it but work files. It is held meanwhile, so that a job starting now
// cannot take it for its own.
void removeIfStale(const std::string& folder) {
    const sysfile::UniqueHandle held = sysfile::holdUnheldFolderOfMine(folder);
    if (!held)
        return;
    const std::vector<std::string> names = sysfile::namesIn(folder);
    if (!std::ranges::all_of(names, isWorkFileName))
        return;
    // A failure leaves the folder for the next start; no one is waiting to hear of it.
    for (const std::string& name : names)
        sysfile::unlink(folder + "/" + name);
    sysfile::removeFolder(folder);
}

} // namespace

WorkFolder::WorkFolder() {
    std::string base = sysfile::privateRuntimeFolder();
    if (base.empty())
        base = sysfile::temporaryFolder();
    path_ = sysfile::makeHeldFolder(base + "/" + std::string(FolderPrefix), lock_, error_);
}

WorkFolder::~WorkFolder() {
    // Only on a way out that skipped remove(): a failure leaves a stale folder, which the
    // next start removes, and there is no one left to tell.
    if (!path_.empty())
        sysfile::removeFolder(path_);
}

void WorkFolder::requireMade() const {
    if (path_.empty())
        throw IoError(sysfile::ioCode(error_));
}

sysfile::Error WorkFolder::remove() {
    const sysfile::Error error = sysfile::removeFolder(std::exchange(path_, {}));
    // One left behind (a work file that could not be erased) is stale now: the next start
    // removes it.
    lock_ = {};
    return error;
}

void removeStaleWorkFolders() {
    // Where a job of this program may have made one, also under an earlier setting.
    std::vector<std::string> bases{sysfile::temporaryFolder()};
    if (const std::string runtime = sysfile::privateRuntimeFolder(); !runtime.empty())
        bases.push_back(runtime);
    for (const std::string& base : bases) {
        for (const std::string& name : sysfile::namesIn(base)) {
            if (isWorkFolderName(name))
                removeIfStale(base + "/" + name);
        }
    }
}

} // namespace velorn
