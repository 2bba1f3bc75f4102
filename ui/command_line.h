#pragma once

#include <string>
#include <vector>

namespace velorn {

// What the command line asks of a run: `velorn-editor [--help | --version] [--] [FILE...]`.
// Without arguments the program starts as it always did, with an empty document.
struct CommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    // The file to open once the start sequence is over, made absolute against the current
    // folder at start; empty for none. Only the first of several names is taken.
    std::string file;
    // The one line to print for Help and Version (standard output) and Fail (the error
    // output).
    std::string line;
    // The process's exit status where it does not run.
    int exitStatus() const { return action == Action::Fail ? 2 : 0; }
};

// `arguments` without the program's own name; names are the system's bytes, unchanged.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

} // namespace velorn
