#pragma once

#include "textfile/sys_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velorn {

// A save that never damages the file it saves and keeps what the file is: its owner,
// group, permission bits, ACL, extended attributes and every hard link.
//
// The text goes to a new file beside the target, renamed over it at commit(), only when
// that copy can be given all of the target's identity, the target has a single link and
// its folder lets us replace it. Otherwise the target itself is written: its new size is
// reserved first, so that a full disk fails before a byte changes, and its old bytes are
// kept in a file of their own until commit(), to be put back when the save is dropped.
// A target for which neither can be had is refused as a read-only one.
//
// Dropping the save without commit() (destruction) leaves the target as it was.
class SafeSave {
public:
    // Opens for writing from the start `target`, a regular file or a name that does not
    // exist yet (links already followed). `newSize` is the length to be written, when
    // known. Throws IoError when the save cannot begin.
    SafeSave(std::string target, std::optional<std::int64_t> newSize);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // The handle to write the new text through, from its first byte on.
    sysfile::Handle handle() const { return file_.get(); }

    // Puts the `length` bytes written in the target's place. Throws IoError; the target
    // then stays as it was.
    void commit(std::int64_t length);

private:
    bool openBeside(const std::optional<sysfile::FileStatus>& existing);
    void openInPlace(const sysfile::FileStatus& existing, std::optional<std::int64_t> newSize);
    void keepOldBytes(std::int64_t size);
    int restore(sysfile::Handle into);
    void discard();

    std::string target_;
    std::string beside_; // the copy's name while it is written beside the target
    sysfile::UniqueHandle file_;
    sysfile::UniqueHandle backup_;
    std::optional<std::int64_t> backupSize_;
    bool inPlace_ = false;
};

} // namespace velorn
