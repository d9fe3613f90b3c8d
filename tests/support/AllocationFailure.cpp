/*
 * Replaces the global operator new and delete of the whole program so that a test can make an
 * allocation fail on purpose. A test calls runOutOfMemoryAfter on the thread under test, and each
 * new on that thread then draws on the allowance until one request does not fit. That request
 * fails, by bad_alloc or by null in the nothrow forms, and failedAllocations counts it.
 */
#include "tests/support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Per thread, so arming one thread leaves allocations on the others alone; the failure count is
// shared by all threads and therefore atomic.
thread_local bool armed = false;
thread_local std::size_t allowance = 0;
std::atomic<std::size_t> failures{0};

void* allocate(std::size_t size, std::size_t alignment) {
    if (armed) {
        // With 100 bytes allowed, a request for 60 leaves 40 and a following one for 50 fails.
        // Memory that is freed is not credited back.
        if (size > allowance) {
            // One failure per arming: the code that handles the failure can allocate again.
            armed = false;
            failures.fetch_add(1);
            return nullptr;
        }
        allowance -= size;
    }
    // malloc(0) may return null, which the callers would take for a failure.
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    // aligned_alloc wants a multiple of the alignment, so 100 bytes at alignment 64 become 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    if (void* memory = allocate(size, alignment))
        return memory;
    throw std::bad_alloc();
}

} // namespace

namespace testsupport {

void runOutOfMemoryAfter(std::size_t bytes) {
    // Set before arming, since from then on each new on this thread is charged.
    allowance = bytes;
    armed = true;
}

std::size_t failedAllocations() {
    return failures.load();
}

} // namespace testsupport

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}

// Memory from malloc and from aligned_alloc is both released by free, so every form of delete does
// the same and ignores size and alignment.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
