// The fault seam, linked into the tests alone: its definitions of the calls' hooks take the
// place of the port's weak ones that do nothing.
#include "textfile/fault_seam.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <map>

namespace velorn::sysfile {

namespace {

struct PlannedFailure {
    long from = 0; // 0: none planned
    long to = 0;   // last failing call; 0: no end
    Error error;
};

// The plan and the counts: inert unless a test sets a plan.
struct Seam {
    std::array<long, OperationCount> counts{};
    std::array<PlannedFailure, OperationCount> plans{};
    std::array<long, OperationCount> kills{}; // the call at which to die; 0: none
    std::vector<std::size_t> readSizes;
    std::size_t nextReadSize = 0;
    bool logging = false;
    std::vector<std::pair<Operation, std::string>> log;
    // Handles opened without a name and named after: /proc knows them by no name.
    std::map<Handle, std::string> namedAfterOpen;
};

Seam& seamState() {
    static Seam state;
    return state;
}

// The name a handle was opened under, for the seam's log.
std::string nameOfHandle(Handle handle) {
    const auto& named = seamState().namedAfterOpen;
    if (const auto found = named.find(handle); found != named.end())
        return found->second;
    return linkOf(handle);
}

} // namespace

namespace seam {

// Counts a call of `operation` on `name`; returns the error planned for it, or none.
Error planned(Operation operation, const std::string& name) {
    auto& state = seamState();
    if (state.logging)
        state.log.emplace_back(operation, name);
    const auto index = static_cast<std::size_t>(operation);
    const long call = ++state.counts[index];
    if (state.kills[index] == call)
        ::raise(SIGKILL);
    const PlannedFailure& plan = state.plans[index];
    if (plan.from != 0 && call >= plan.from && (plan.to == 0 || call <= plan.to))
        return plan.error;
    return {};
}

Error planned(Operation operation, Handle handle) {
    return planned(operation, seamState().logging ? nameOfHandle(handle) : std::string());
}

std::size_t cappedRead(std::size_t count) {
    auto& state = seamState();
    if (state.readSizes.empty())
        return count;
    const std::size_t cap = state.readSizes[state.nextReadSize++ % state.readSizes.size()];
    return cap != 0 ? std::min(count, cap) : count;
}

void named(Handle handle, const std::string& name) {
    seamState().namedAfterOpen[handle] = name;
}

void closed(Handle handle) {
    seamState().namedAfterOpen.erase(handle);
}

void failNth(Operation operation, long nth, Fault fault) {
    seamState().plans[static_cast<std::size_t>(operation)] = {nth, nth, errorFor(fault)};
}

void failFrom(Operation operation, long nth, Fault fault) {
    seamState().plans[static_cast<std::size_t>(operation)] = {nth, 0, errorFor(fault)};
}

void splitReads(std::vector<std::size_t> sizes) {
    seamState().readSizes = std::move(sizes);
    seamState().nextReadSize = 0;
}

void killNth(Operation operation, long nth) {
    seamState().kills[static_cast<std::size_t>(operation)] = nth;
}

void reset() {
    seamState() = Seam{};
}

long count(Operation operation) {
    return seamState().counts[static_cast<std::size_t>(operation)];
}

void startLog() {
    seamState().logging = true;
    seamState().log.clear();
}

std::vector<std::pair<Operation, std::string>> log() {
    return seamState().log;
}

} // namespace seam

} // namespace velorn::sysfile
