/*
 * Lists the process's open descriptors as pairs of number and link target, and compares a fresh
 * listing with an earlier one to set close-on-exec on the newcomers.
 */
#include "platform/posix/CloseOnExec.h"

#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace platform {

std::set<HeldDescriptor> heldDescriptors() {
    std::set<HeldDescriptor> held;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return held;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        int fd = -1;
        // Skips "." and "..", which do not parse as numbers, and the descriptor of this listing
        // itself, which closedir ends.
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc() ||
            fd == ::dirfd(folder))
            continue;
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::string(name);
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length >= 0)
            held.insert({fd, std::string(target, std::size_t(length))});
    }
    ::closedir(folder);
    return held;
}

void closeOnExecSince(const std::set<HeldDescriptor>& before) {
    for (const HeldDescriptor& descriptor : heldDescriptors()) {
        // Number and target must both match: 5 on "socket:[10]" before and 5 on "socket:[11]" now
        // counts as new.
        if (before.contains(descriptor))
            continue;
        const int flags = ::fcntl(descriptor.fd, F_GETFD);
        // Negative flags mean the descriptor was closed after the listing.
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(descriptor.fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool isCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC);
}

} // namespace platform
