#include "platform/posix/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace platform {

namespace {

// How soon a connect to a full listening queue is tried again.
constexpr std::chrono::milliseconds fullQueueRetry{20};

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

UniqueFd connectUnixSocket(const std::filesystem::path& path, std::chrono::milliseconds timeout,
                           int stop) {
    sockaddr_un address;
    if (!makeAddress(path, address))
        return {};
    const bool bounded = timeout > std::chrono::milliseconds::zero();
    // Bounded, the connect never blocks: a local stream connect to a full queue fails with EAGAIN
    // at once and is tried again, so that a `stop` can end the wait.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (bounded ? SOCK_NONBLOCK : 0), 0));
    if (!fd)
        return {};
    const auto connect = [&] {
        return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    };
    if (!bounded)
        return connect() == 0 ? std::move(fd) : UniqueFd();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    while (connect() != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return {}; // errno is EAGAIN
        // A negative descriptor is not watched: only the time passes.
        pollfd stopped{stop, POLLIN, 0};
        if (::poll(&stopped, 1, int(std::min(left, fullQueueRetry).count())) > 0) {
            errno = ECANCELED;
            return {};
        }
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return {};
    return fd;
}

} // namespace platform
