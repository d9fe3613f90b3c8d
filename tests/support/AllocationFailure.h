#pragma once

#include <cstddef>

namespace testsupport {

// For a test program built with AllocationFailure.cpp, which replaces the global operator new
// and delete (over malloc and free) in that program alone.
//
// The calling thread runs out of memory once it has allocated `bytes` more from now on: the
// allocation that goes past them throws std::bad_alloc, once; later ones succeed again.
void runOutOfMemoryAfter(std::size_t bytes);
// How many allocations have failed so far, on any thread.
std::size_t failedAllocations();

} // namespace testsupport
