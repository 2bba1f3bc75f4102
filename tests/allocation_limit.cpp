#include "tests/allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replaceable allocation functions of the whole test binary: malloc and free, with
// the cap checked first. The aligned forms are left to the library, which pairs them.
namespace {

std::atomic<std::size_t> cap{0}; // 0: no cap

void* allocate(std::size_t size) {
    const std::size_t limit = cap.load(std::memory_order_relaxed);
    if (limit != 0 && size > limit)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

namespace testing_support {

AllocationLimit::AllocationLimit(std::size_t bytes) {
    cap.store(bytes, std::memory_order_relaxed);
}

AllocationLimit::~AllocationLimit() {
    cap.store(0, std::memory_order_relaxed);
}

} // namespace testing_support

void* operator new(std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
