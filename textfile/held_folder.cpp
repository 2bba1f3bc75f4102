#include "textfile/held_folder.h"

#include <algorithm>
#include <utility>

namespace velorn {

namespace {

// The mark of a folder the program made: a name no user picks for a file of theirs.
constexpr const char* LockFileName = ".velorn-editor-owned.lock";
// What the system puts after the prefix to make the name unique: six letters or digits.
constexpr std::size_t UniquePartLength = 6;

bool isHeldFolderName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + UniquePartLength || !name.starts_with(prefix))
        return false;
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes a folder that a crashed run left, when it is provably one: held meanwhile, so
// that a run starting now cannot take it for its own.
void removeIfStale(const std::string& folder,
                   const std::function<bool(std::string_view)>& mayHold) {
    if (!sysfile::isPrivateFolderOfMine(folder))
        return;
    const sysfile::UniqueHandle held = sysfile::holdUnheldFolderOfMine(folder);
    if (!held)
        return;
    const std::vector<std::string> names = sysfile::namesIn(folder);
    if (std::ranges::find(names, LockFileName) == names.end())
        return;
    const bool onlyOurs = std::ranges::all_of(names, [&](const std::string& name) {
        const auto file = sysfile::linkStatus(folder + "/" + name);
        return file && file->kind == sysfile::FileKind::Regular &&
               (name == LockFileName || mayHold(name));
    });
    if (!onlyOurs)
        return;
    // A failure leaves the folder for the next start; no one is waiting to hear of it.
    // The lock file goes last, so that a folder left half removed is still known as ours.
    for (const std::string& name : names) {
        if (name != LockFileName)
            sysfile::unlink(folder + "/" + name);
    }
    sysfile::removeHeldFolder(folder, LockFileName);
}

} // namespace

HeldFolder::HeldFolder(const std::string& base, std::string_view prefix) {
    if (base.empty()) {
        error_ = {sysfile::Fault::NotFound};
        return;
    }
    path_ = sysfile::makeHeldFolder(base + "/" + std::string(prefix), LockFileName, lock_, error_);
}

HeldFolder::~HeldFolder() {
    // Only on a way out that skipped remove(): a failure leaves a stale folder, which the
    // next start removes, and there is no one left to tell.
    if (!path_.empty())
        remove();
}

sysfile::Error HeldFolder::remove() {
    const sysfile::Error error = sysfile::removeHeldFolder(std::exchange(path_, {}), LockFileName);
    // One left behind (a file in it that could not be erased) is stale now: the next
    // start removes it.
    lock_ = {};
    return error;
}

sysfile::Error removeLeftHeldFolder(const std::string& folder) {
    return sysfile::removeHeldFolder(folder, LockFileName);
}

void HeldFolder::letGo() {
    path_.clear();
    lock_ = {};
}

void removeStaleHeldFolders(const std::vector<std::string>& bases, std::string_view prefix,
                            const std::function<bool(std::string_view)>& mayHold) {
    for (const std::string& base : bases) {
        for (const std::string& name : sysfile::namesIn(base)) {
            if (isHeldFolderName(name, prefix))
                removeIfStale(base + "/" + name, mayHold);
        }
    }
}

} // namespace velorn
