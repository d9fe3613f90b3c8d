#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devservice {

// A listening TCP socket on a free loopback port, for a stand-in server.
struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// fd is -1 when no socket could be made.
inline LoopbackListener listenOnLoopback(int backlog = 4) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(fd, backlog) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return {fd, ntohs(address.sin_port)};
}

} // namespace devservice
