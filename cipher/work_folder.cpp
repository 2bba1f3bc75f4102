#include "cipher/work_folder.h"

#include "textfile/errors.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace velorn {

namespace {

constexpr std::string_view FolderPrefix = "velorn-";

bool isWorkFileName(std::string_view name) {
    return name == PlainWorkFile || name == CipheredWorkFile;
}

// What a file system keeps for itself beyond the work files: a folder, two entries.
constexpr std::int64_t WorkFolderMargin = std::int64_t{1} << 20;

// The folder in the user's state folder that takes work files no other place had room for.
std::string stateWorkBase() {
    const std::string state = sysfile::stateFolder();
    return state.empty() ? state : state + "/velorn-editor";
}

// The places a work folder may go, in order; the state folder is made only when needed.
std::vector<std::string> workFolderBases() {
    std::vector<std::string> bases;
    if (std::string runtime = sysfile::privateRuntimeFolder(); !runtime.empty())
        bases.push_back(std::move(runtime));
    bases.push_back(sysfile::temporaryFolder());
    if (std::string state = stateWorkBase(); !state.empty())
        bases.push_back(std::move(state));
    return bases;
}

// The first place with room for `needed` bytes; a place whose room cannot be told is
// tried, as before. Empty with NoSpace when none has room.
std::string roomyBase(std::int64_t needed, sysfile::Error& why) {
    const std::string state = stateWorkBase();
    for (const std::string& base : workFolderBases()) {
        if (base == state && sysfile::makePrivateFolder(base))
            continue;
        const auto room = sysfile::roomIn(base);
        if (!room || *room >= needed)
            return base;
    }
    why = {sysfile::Fault::NoSpace};
    return {};
}

} // namespace

std::int64_t workFilesNeed(std::int64_t textSize) {
    return 2 * textSize + WorkFolderMargin;
}

WorkFolder::WorkFolder(std::int64_t needed)
    : base_(roomyBase(needed, noRoom_))
    , folder_(base_, FolderPrefix) {}

WorkFolder::~WorkFolder() {
    // A failure leaves a stale folder, which the next start removes; no one is left to tell.
    if (!path().empty())
        folder_.remove();
    // Made in the state folder only for this job: it goes once empty, else it stays.
    if (!base_.empty() && base_ == stateWorkBase())
        sysfile::removeFolder(base_);
}

void WorkFolder::requireMade() const {
    if (path().empty())
        throw IoError(sysfile::ioCode(error()));
}

sysfile::Error WorkFolder::error() const {
    return noRoom_ ? noRoom_ : folder_.error();
}

void removeStaleWorkFolders() {
    // Where a job of this program may have made one.
    removeStaleHeldFolders(workFolderBases(), FolderPrefix, isWorkFileName);
}

} // namespace velorn
