#include "platform/posix/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

namespace platform {

namespace {

bool makeAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

UniqueFd listenUnixSocket(const std::filesystem::path& path, std::string& error) {
    sockaddr_un address;
    if (!makeAddress(path, address)) {
        error = "socket path too long: " + path.string();
        return {};
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0) {
        error = "cannot listen on " + path.string() + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

UniqueFd connectUnixSocket(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
    sockaddr_un address;
    if (!makeAddress(path, address))
        return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return {};
    if (timeout > std::chrono::milliseconds::zero()) {
        // A local stream connect waits for room in the queue for at most the send time-out.
        const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 1);
        timeval limit{};
        limit.tv_sec = ms / 1000;
        limit.tv_usec = (ms % 1000) * 1000;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

} // namespace platform
