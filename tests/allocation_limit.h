#pragma once

#include <cstddef>

// A cap on the size of a single allocation, for a test binary that links
// allocation_limit.cpp: while an AllocationLimit lives, every operator new asking for
// more than `bytes` throws std::bad_alloc, as on a machine whose memory runs out.
namespace testing_support {

class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

} // namespace testing_support
