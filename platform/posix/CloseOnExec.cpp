#include "platform/posix/CloseOnExec.h"

#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace platform {

std::set<HeldDescriptor> heldDescriptors() {
    std::set<HeldDescriptor> held;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return held;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        int fd = -1;
        struct stat status {};
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc() &&
            fd != ::dirfd(folder) && ::fstat(fd, &status) == 0)
            held.insert({fd, status.st_dev, status.st_ino});
    }
    ::closedir(folder);
    return held;
}

void closeOnExecSince(const std::set<HeldDescriptor>& before) {
    for (const HeldDescriptor& descriptor : heldDescriptors()) {
        if (before.contains(descriptor))
            continue;
        const int flags = ::fcntl(descriptor.fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(descriptor.fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool isCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC);
}

} // namespace platform
