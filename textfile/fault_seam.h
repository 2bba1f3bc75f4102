#pragma once

#include "textfile/sys_file.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The fault seam: the tests' hold on every call of the kinds in `sysfile::Operation`. It
// is built into the tests only (velorn_fault_seam); the program has none.
namespace velorn::sysfile {

namespace seam {

// What a test plans.
// Fails the `nth` (1-based) call of `operation`, counted from the last reset, with
// `fault` and the system's number for it.
void failNth(Operation operation, long nth, Fault fault);
// Fails every call of `operation` from the `nth` on.
void failFrom(Operation operation, long nth, Fault fault);
// Caps the size of each read in turn at the next of `sizes` (cycling; 0 means no cap),
// so that a file arrives in arbitrary pieces as from a pipe or a slow device.
void splitReads(std::vector<std::size_t> sizes);
// The process kills itself with SIGKILL at the `nth` call of `operation`, before the call,
// as a crash or a power cut at that moment would stop it.
void killNth(Operation operation, long nth);
// Clears every planned failure, split, count and the log.
void reset();
long count(Operation operation);
// From now on, each call of a kind is logged in order with the name it concerns: the
// name given, or for a handle the name it was opened under (empty where none is known);
// a rename logs its new name.
void startLog();
std::vector<std::pair<Operation, std::string>> log();

// What each call of the kinds in `Operation` tells the seam, from the system-call files
// (sys_*_linux.cpp). The program's own build links no seam and gets definitions there
// (sys_call_linux.cpp) that do nothing.
// Counts and logs a call on `name`, or on `handle` by the name it was opened under, and
// kills the process or returns the failure planned for it, if any.
Error planned(Operation operation, const std::string& name);
Error planned(Operation operation, Handle handle);
// The size a read asking for `count` bytes may have.
std::size_t cappedRead(std::size_t count);
// A handle opened without a name has been given `name`; a handle has been closed.
void named(Handle handle, const std::string& name);
void closed(Handle handle);

} // namespace seam

// What the seam takes from the port, so that errno stays there: the error the system
// gives for `fault`, and the name /proc shows for `handle` (the raw link, empty if none).
Error errorFor(Fault fault);
std::string linkOf(Handle handle);

} // namespace velorn::sysfile
