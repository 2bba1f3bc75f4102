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

// A new folder only the user may enter, named `prefix` and six letters or digits, holding
// an empty file named `mark`, with its lock taken through `held` before anyone else can
// take it: a start that removes stale folders meanwhile never removes it. Empty and `error`
// set on failure.
std::string makeHeldFolder(const std::string& prefix, const std::string& mark,
                           sysfile::UniqueHandle& held, sysfile::Error& error) {
    // A start that removes stale folders may take a new one between its making and its
    // lock, and remove it: then another is made.
    constexpr int Attempts = 3;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        std::string name = sysfile::makeUniqueFolder(prefix, error);
        if (name.empty())
            return {};
        sysfile::UniqueHandle folder = sysfile::openFolderToLock(name, error);
        if (!folder) {
            if (error == sysfile::Fault::NotFound)
                continue;
            sysfile::removeNewFolder(name); // empty and never used
            return {};
        }
        if (const sysfile::Error lockError = sysfile::lockExclusive(folder.get())) {
            error = lockError;
            // Held: taken by such a start, which removes it.
            if (error == sysfile::Fault::Held)
                continue;
            sysfile::removeNewFolder(name); // empty and never used
            return {};
        }
        // Removed by such a start before the lock was taken?
        if ((error = sysfile::stillNamed(name, folder.get())))
            continue;
        // The mark that tells the folder is the program's own, made before anything else
        // goes in.
        if ((error = sysfile::createEmptyFile(name + "/" + mark))) {
            sysfile::removeNewFolder(name); // empty and never used
            return {};
        }
        held = std::move(folder);
        return name;
    }
    return {};
}

} // namespace

HeldFolder::HeldFolder(const std::string& base, std::string_view prefix) {
    if (base.empty()) {
        error_ = {sysfile::Fault::NotFound};
        return;
    }
    path_ = makeHeldFolder(base + "/" + std::string(prefix), LockFileName, lock_, error_);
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
