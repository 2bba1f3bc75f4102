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

std::string workFolderBase() {
    std::string base = sysfile::privateRuntimeFolder();
    return base.empty() ? sysfile::temporaryFolder() : base;
}

} // namespace

WorkFolder::WorkFolder()
    : folder_(workFolderBase(), FolderPrefix) {}

void WorkFolder::requireMade() const {
    if (path().empty())
        throw IoError(sysfile::ioCode(error()));
}

void removeStaleWorkFolders() {
    // Where a job of this program may have made one, also under an earlier setting.
    std::vector<std::string> bases{sysfile::temporaryFolder()};
    if (const std::string runtime = sysfile::privateRuntimeFolder(); !runtime.empty())
        bases.push_back(runtime);
    removeStaleHeldFolders(bases, FolderPrefix, isWorkFileName);
}

} // namespace velorn
