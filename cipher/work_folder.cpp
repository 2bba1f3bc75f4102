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

} // namespace

std::string programStateFolder() {
    const std::string state = sysfile::stateFolder();
    return state.empty() ? state : state + "/velorn-editor";
}

std::vector<std::string> privateFolderBases() {
    std::vector<std::string> bases;
    if (std::string runtime = sysfile::privateRuntimeFolder(); !runtime.empty())
        bases.push_back(std::move(runtime));
    bases.push_back(sysfile::temporaryFolder());
    if (std::string state = programStateFolder(); !state.empty())
        bases.push_back(std::move(state));
    return bases;
}

std::string roomyPrivateFolderBase(std::int64_t needed, sysfile::Error& why) {
    const std::string state = programStateFolder();
    for (const std::string& base : privateFolderBases()) {
        if (base == state && sysfile::makePrivateFolder(base))
            continue;
        const auto room = sysfile::roomIn(base);
        if (!room || *room >= needed)
            return base;
    }
    why = {sysfile::Fault::NoSpace};
    return {};
}

std::int64_t workFilesNeed(std::int64_t textSize) {
    return 2 * textSize + WorkFolderMargin;
}

WorkFolder::WorkFolder(std::int64_t needed)
    : base_(roomyPrivateFolderBase(needed, noRoom_))
    , folder_(base_, FolderPrefix) {}

WorkFolder::~WorkFolder() {
    // A failure leaves a stale folder, which the next start removes; no one is left to tell.
    if (!path().empty())
        folder_.remove();
    // Made in the state folder only for this job: it goes once empty, else it stays.
    if (!base_.empty() && base_ == programStateFolder())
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
    removeStaleHeldFolders(privateFolderBases(), FolderPrefix, isWorkFileName);
}

} // namespace velorn
