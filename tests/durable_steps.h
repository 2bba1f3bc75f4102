#pragma once

#include "textfile/fault_seam.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The calls of a seam log that decide what a power cut leaves, in their order, each named
// by `whatOf` of its file ("copy", "folder", ...): "write X" once for a run of writes,
// "sync X", "rename to X", "name X", "unlink X", "cut X".
inline QStringList
durableSteps(const std::vector<std::pair<velorn::sysfile::Operation, std::string>>& log,
             const std::function<QString(const std::string&)>& whatOf) {
    using Op = velorn::sysfile::Operation;
    QStringList steps;
    for (const auto& [operation, name] : log) {
        const QString what = whatOf(name);
        switch (operation) {
        case Op::Sync:
            steps << "sync " + what;
            break;
        case Op::Rename:
            steps << "rename to " + what;
            break;
        case Op::Link:
            steps << "name " + what;
            break;
        case Op::Unlink:
            steps << "unlink " + what;
            break;
        case Op::Truncate:
            steps << "cut " + what;
            break;
        case Op::Write:
            if (steps.isEmpty() || steps.back() != "write " + what)
                steps << "write " + what;
            break;
        default:
            break;
        }
    }
    return steps;
}

} // namespace testing_support
