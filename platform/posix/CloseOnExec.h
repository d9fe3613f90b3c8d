#pragma once

#include <compare>
#include <set>
#include <sys/types.h>

namespace platform {

// A descriptor this process holds: its number and what it refers to, so that a number closed and
// used again for something else counts as another descriptor.
struct HeldDescriptor {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const HeldDescriptor&) const = default;
};

// The descriptors this process holds.
std::set<HeldDescriptor> heldDescriptors();

// Marks close-on-exec every descriptor this process holds that `before` (an earlier
// heldDescriptors) did not: after a call into a library that opens its own without the flag.
// One another thread opened meanwhile is marked too, as every descriptor of the program's is
// meant to be.
void closeOnExecSince(const std::set<HeldDescriptor>& before);

// Whether the descriptor is closed on exec.
bool isCloseOnExec(int fd);

} // namespace platform
