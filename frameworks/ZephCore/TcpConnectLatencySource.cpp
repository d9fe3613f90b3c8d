/*
 * Times how long a TCP connection to a data centre takes to open. `measure` picks and resolves the
 * address first, then starts the clock and lets `connects` wait on a non-blocking socket until a
 * fixed deadline; a failure at any of these steps becomes nullopt. The socket and the address list
 * are released by owning wrappers on every return path.
 */
#include "frameworks/ZephCore/TcpConnectLatencySource.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zephcore {

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Opens a connection to one address; true when it opened before the deadline.
bool connects(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
    if (socket.fd() < 0)
        return false;
    if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0)
        return true;
    // A non-blocking connect normally reports EINPROGRESS; its outcome then comes through `poll`.
    if (errno != EINPROGRESS)
        return false;
    for (;;) {
        // Recomputed on each pass, so a wait interrupted by a signal resumes with the remaining
        // time, not the full timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{socket.fd(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // A failed connect also wakes `poll`, so SO_ERROR decides between opened and refused.
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

} // namespace

TcpConnectLatencySource::TcpConnectLatencySource(std::uint16_t port,
                                                 std::chrono::milliseconds timeout)
    : port_(port), timeout_(timeout) {}

std::optional<std::int64_t> TcpConnectLatencySource::measure(const ZephDatacenters& dataCenter) {
    // An empty `ip` counts as missing and falls back to `hostname`.
    const auto& host =
        dataCenter.ip && !dataCenter.ip->empty() ? dataCenter.ip : dataCenter.hostname;
    if (!host || host->empty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host->c_str(), std::to_string(port_).c_str(), &hints, &found) != 0)
        return std::nullopt;
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

    const auto start = std::chrono::steady_clock::now();
    // Only the first resolved address is tried.
    if (!connects(*addresses, start + timeout_))
        return std::nullopt;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Rounded up: a measured latency is never 0, which means "not measured".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // For example, 12001 microseconds give 13 ms, and 0 microseconds are lifted to 1 ms.
    return std::max<std::int64_t>(1, (micros + 999) / 1000);
}

} // namespace zephcore
