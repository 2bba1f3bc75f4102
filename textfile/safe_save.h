#pragma once

#include "textfile/sys_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velorn {

// A save that never damages the file it saves, survives a crash at any moment with the
// old text or the new one whole, and keeps what the file is: its owner, group,
// permission bits, ACL, extended attributes and every hard link.
//
// The text goes to a copy beside the target, synced, renamed over it and its folder
// synced at commit(), when that copy can carry exactly the target's identity, the target
// has a single link, is no mount point, and its folder lets us replace it and has room
// for the copy. Otherwise the target itself is written, and only once its old bytes are
// safe in a synced backup file, `.<name>.velorn-backup-XXXXXX`, beside it or in the
// temporary folder (never in memory while the target is on a disk): that backup is
// removed by the commit alone, so after a crash it holds the old text. Its new size is
// reserved first, so that a full disk fails before a byte changes. A target for which
// no backup can be had is refused.
//
// A name that is a symbolic link leading nowhere yet is saved to the file it leads to,
// and stays a link.
//
// Dropping the save without commit() (destruction) leaves the target as it was.
class SafeSave {
public:
    // Opens for writing from the start `target`, a regular file or a name that does not
    // exist yet (other links already followed). `newSize` is the length to be written,
    // when known. Throws IoError when the save cannot begin.
    SafeSave(std::string target, std::optional<std::int64_t> newSize);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The handle to write the new text through, from its first byte on.
    sysfile::Handle handle() const { return file_.get(); }

    // Puts the `length` bytes written in the target's place and makes that durable.
    // Throws IoError; the target then stays as it was, but for a failed sync of its
    // folder after the rename, when it already holds the new text.
    void commit(std::int64_t length);

private:
    void createThroughLink();
    bool openBeside(std::optional<std::int64_t> newSize, sysfile::Error& why);
    void openInPlace(std::optional<std::int64_t> newSize);
    sysfile::Error keepOldBytes();
    sysfile::Error keepOldBytesIn(const std::string& folder);
    void commitBeside(std::int64_t length);
    void commitInPlace(std::int64_t length);
    void moveCopyInPlace(std::int64_t length);
    sysfile::Error restore(sysfile::Handle into);
    void dropBackup();
    void discard();
    void removeStaleCopies() const;

    std::string target_;
    std::optional<sysfile::FileStatus> existing_;
    // The file made through a dangling link, removed again when the save is dropped.
    std::optional<sysfile::Identity> createdThroughLink_;
    std::string beside_; // the copy's name while it is written beside the target
    sysfile::UniqueHandle file_;
    sysfile::UniqueHandle backup_;
    std::string backupName_;
    std::int64_t oldSize_ = 0;
    bool inPlace_ = false;
};

} // namespace velorn
