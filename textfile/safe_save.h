#pragma once

#include "textfile/sys_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velorn {

// A save that never damages the file it saves, survives a crash at any moment with the
// old text or the new one whole, and keeps what the file is: its owner, group,
// permission bits, ACL, extended attributes, inode flags and every hard link.
//
// The file is always reached through the name the user gave, by the system itself, so
// that its rules for following links apply; where the file really stands is then taken
// from what the system opened.
//
// The text goes to a copy beside the file, synced, renamed over it and its folder synced
// at commit(), when that copy can carry exactly the file's identity, the file has a
// single link, is no mount point, and its folder lets us replace it and has room for the
// copy. Otherwise the file itself is written, and only once its old bytes are whole in a
// synced backup, `.<name>.velorn-backup-XXXXXX` (named only once whole): beside the file,
// else in the temporary folder when that is on a disk, else in the user's state folder.
// That backup is removed by the commit alone, so after a crash it holds the old text. Its
// new size is reserved first, and on a file system that may not overwrite in place the
// room for the whole new text is checked, so that a full disk fails before a byte
// changes. A file for which no backup can be had is refused.
//
// A name that is a symbolic link leading nowhere yet is saved to the file it leads to,
// and stays a link.
//
// Dropping the save without commit() leaves the file as it was, or, where even putting
// its old text back fails, the backup on disk: abandon() tells where.
class SafeSave {
public:
    // Opens for writing from the start `target`, a regular file or a name that does not
    // exist yet. `newSize` is the length to be written, when known. Throws IoError when
    // the save cannot begin.
    SafeSave(std::string target, std::optional<std::int64_t> newSize);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The handle to write the new text through, from its first byte on.
    sysfile::Handle handle() const { return file_.get(); }

    // Puts the `length` bytes written in the file's place and makes that durable.
    // Throws IoError; the file then stays as it was, but for a failed sync of its
    // folder after the rename, when it already holds the new text.
    void commit(std::int64_t length);
    // Drops the save; returns the name of a backup that had to stay, holding the old
    // text whole, because the file could not be put back as it was.
    std::string abandon();

private:
    void createThroughLink();
    bool openBeside(std::optional<std::int64_t> newSize, sysfile::Error& why);
    void openInPlace(std::optional<std::int64_t> newSize);
    sysfile::Error keepOldBytes();
    sysfile::Error keepOldBytesIn(const std::string& folder, const std::string& stem);
    void commitBeside(std::int64_t length);
    void commitInPlace(std::int64_t length);
    void moveCopyInPlace(std::int64_t length);
    bool nameStillLeadsToFile() const;
    [[noreturn]] void fail(sysfile::Error error);
    sysfile::Error restore(sysfile::Handle into);
    void dropBackup();
    void discard();
    void removeEmptyStaleCopies() const;

    std::string target_;   // the name the user gave
    std::string realName_; // where the file stands, as the system opened it
    // What the name led to when the save began, held so that it is known while it lasts.
    sysfile::UniqueHandle anchor_;
    std::optional<sysfile::FileStatus> existing_;
    // The file made through a dangling link, removed again when the save is dropped.
    std::optional<sysfile::Identity> createdThroughLink_;
    std::string beside_; // the copy's name while it is written beside the file
    sysfile::UniqueHandle file_;
    sysfile::UniqueHandle backup_;
    std::string backupName_;
    std::string keptBackup_;
    std::int64_t oldSize_ = 0;
    bool inPlace_ = false;
};

} // namespace velorn
