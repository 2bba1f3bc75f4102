#pragma once

#include "textfile/sys_file.h"

#include <string>

namespace velorn {

// The editor job's work files, the only files a work folder holds.
inline constexpr const char* PlainWorkFile = "zaklad.txt";
inline constexpr const char* CipheredWorkFile = "sifra.txt";

// A private folder (sysfile::OwnerOnlyFolder) made for one editor job's work files: under the
// user's runtime folder, which lives in memory, when there is a private one, so that the text never
// reaches a disk; else under the temporary folder. It holds a lock while it lives, so that a later
// start never takes it for one that a crash left behind.
class WorkFolder {
public:
    WorkFolder();
    // A folder still there is removed when it is empty; one that is not stays, stale,
    // and the next start removes it.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Empty when no folder could be made; error() then says why.
    const std::string& path() const { return path_; }
    sysfile::Error error() const { return error_; }
    // Throws the I/O error of a folder that could not be made; a step that needs the
    // folder fails with it.
    void requireMade() const;
    std::string fileName(const char* workFile) const { return path_ + "/" + workFile; }
    // Removes the folder, which must be empty by now; the failure, if any. The lock
    // goes with it, and the folder is no longer this object's, removed or not.
    sysfile::Error remove();

private:
    sysfile::UniqueHandle lock_;
    sysfile::Error error_;
    std::string path_;
};

// Removes this user's work folders that no process holds, the work files in them
// included: what a crashed job left, in the runtime folder and the temporary folder.
// Nothing else is touched, a folder holding anything but work files included.
void removeStaleWorkFolders();

} // namespace velorn
