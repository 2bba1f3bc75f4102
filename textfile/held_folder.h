#pragma once

#include "textfile/sys_file.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velorn {

// A private folder (sysfile::OwnerOnlyFolder) made for files of the program's own, named
// `prefix` and six letters or digits. It holds a lock file of a name no user would choose,
// and its lock while it lives, so that a later start never takes it for one that a crash
// left behind, and never takes a user's folder of a like name for one of its own.
class HeldFolder {
public:
    // Made in `base`; none when `base` is empty.
    HeldFolder(const std::string& base, std::string_view prefix);
    // A folder still there is removed when nothing but its lock file is in it; one that
    // holds more stays, stale, for the next start.
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Empty when no folder could be made; error() then says why.
    const std::string& path() const { return path_; }
    sysfile::Error error() const { return error_; }
    // Removes the lock file and the folder, which must hold nothing else by now; the
    // failure, if any. The folder is no longer this object's, removed or not.
    sysfile::Error remove();
    // Lets go of the folder as it is, lock file and all, as a run that ends without
    // removing it does: a later start finds it unheld.
    void letGo();

private:
    sysfile::UniqueHandle lock_;
    sysfile::Error error_;
    std::string path_;
};

// Removes this user's folders under `bases` named `prefix` and six letters or digits that
// are provably what a crashed run of the program left: mode OwnerOnlyFolder, holding its
// lock file, held by no process, and beside the lock file only regular files whose names
// `mayHold` accepts. Anything else is left as it is.
void removeStaleHeldFolders(const std::vector<std::string>& bases, std::string_view prefix,
                            const std::function<bool(std::string_view)>& mayHold);

// Removes the folder of a HeldFolder that a run left, once it holds nothing but its lock file.
sysfile::Error removeLeftHeldFolder(const std::string& folder);

} // namespace velorn
