#pragma once

#include "textfile/held_folder.h"
#include "textfile/sys_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velorn {

// The editor job's work files, the only files a work folder holds.
inline constexpr const char* PlainWorkFile = "zaklad.txt";
inline constexpr const char* CipheredWorkFile = "sifra.txt";

// A private folder (sysfile::OwnerOnlyFolder) made for one editor job's work files, in the first
// of these places with room for them: the user's runtime folder, which lives in memory, when there
// is a private one, so that the text never reaches a disk; the temporary folder; the user's state
// folder (`velorn-editor` in it). It is a HeldFolder: a later start never takes it for one that a
// crash left behind, and a user's folder of a like name is never taken for it.
class WorkFolder {
public:
    // `needed`: the bytes the work files will take.
    explicit WorkFolder(std::int64_t needed);
    // The folder goes if remove() was skipped, and the state folder's `velorn-editor` with
    // it when that is empty now.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Empty when no folder could be made; error() then says why.
    const std::string& path() const { return folder_.path(); }
    sysfile::Error error() const;
    // Throws the I/O error of a folder that could not be made; a step that needs the
    // folder fails with it.
    void requireMade() const;
    // True when no place had room for the work files.
    bool noRoom() const { return sysfile::isNoSpace(error()); }
    std::string fileName(const char* workFile) const { return path() + "/" + workFile; }
    // Removes the folder, which must hold no work file by now; the failure, if any. The
    // folder is no longer this object's, removed or not.
    sysfile::Error remove() { return folder_.remove(); }

private:
    // Before folder_, which they decide.
    sysfile::Error noRoom_;
    std::string base_;
    HeldFolder folder_;
};

// The user's state folder of the program's own (`velorn-editor` in $XDG_STATE_HOME), for what
// must outlive the session; empty when there is no state folder. Not made here.
std::string programStateFolder();
// The places a private folder of the program's may go, in order: the private runtime folder,
// which lives in memory, the temporary folder, the state folder of the program's own.
std::vector<std::string> privateFolderBases();
// The first of them with room for `needed` bytes (the state folder made when it comes to
// it); a place whose room cannot be told is tried. Empty with NoSpace when none has room.
std::string roomyPrivateFolderBase(std::int64_t needed, sysfile::Error& why);

// The bytes two work files of a text of `textSize` bytes take, with room to spare.
std::int64_t workFilesNeed(std::int64_t textSize);

// Removes this user's work folders that a crashed job left, the work files in them
// included, in the runtime folder and the temporary folder: only those removeStaleHeldFolders()
// proves the program's own, holding nothing but work files.
void removeStaleWorkFolders();

} // namespace velorn
