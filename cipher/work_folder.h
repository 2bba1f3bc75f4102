#pragma once

#include "textfile/held_folder.h"
#include "textfile/sys_file.h"

#include <string>

namespace velorn {

// The editor job's work files, the only files a work folder holds.
inline constexpr const char* PlainWorkFile = "zaklad.txt";
inline constexpr const char* CipheredWorkFile = "sifra.txt";

// A private folder (sysfile::OwnerOnlyFolder) made for one editor job's work files: under the
// user's runtime folder, which lives in memory, when there is a private one, so that the text never
// reaches a disk; else under the temporary folder. It is a HeldFolder: a later start never takes it
// for one that a crash left behind, and a user's folder of a like name is never taken for it.
class WorkFolder {
public:
    WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Empty when no folder could be made; error() then says why.
    const std::string& path() const { return folder_.path(); }
    sysfile::Error error() const { return folder_.error(); }
    // Throws the I/O error of a folder that could not be made; a step that needs the
    // folder fails with it.
    void requireMade() const;
    std::string fileName(const char* workFile) const { return path() + "/" + workFile; }
    // Removes the folder, which must hold no work file by now; the failure, if any. The
    // folder is no longer this object's, removed or not.
    sysfile::Error remove() { return folder_.remove(); }

private:
    HeldFolder folder_;
};

// Removes this user's work folders that a crashed job left, the work files in them
// included, in the runtime folder and the temporary folder: only those removeStaleHeldFolders()
// proves the program's own, holding nothing but work files.
void removeStaleWorkFolders();

} // namespace velorn
