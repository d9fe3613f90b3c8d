#pragma once

#include <compare>
#include <set>
#include <string>

namespace platform {

// A descriptor this process holds: its number and what it names ("socket:[4711]", a path), so
// that a number closed and used again for something else counts as another descriptor.
struct HeldDescriptor {
    int fd = -1;
    std::string target;
    auto operator<=>(const HeldDescriptor&) const = default;
};

// The descriptors this process holds (read from /proc/self/fd, without touching them).
std::set<HeldDescriptor> heldDescriptors();

// Marks close-on-exec every descriptor this process holds that `before` (an earlier
// heldDescriptors) did not: after a call into a library that opens its own without the flag.
// One another thread opened meanwhile is marked too, as every descriptor of the program's is
// meant to be.
void closeOnExecSince(const std::set<HeldDescriptor>& before);

// Whether the descriptor is closed on exec.
bool isCloseOnExec(int fd);

} // namespace platform
