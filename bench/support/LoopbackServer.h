#pragma once

#include <arpa/inet.h>
#include <cstddef>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace benchsupport {

// A listening TCP socket on a free loopback port, for a stand-in server in a child process.
struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// fd is -1 when no socket could be made.
inline LoopbackListener listenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(fd, 4) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return {fd, ntohs(address.sin_port)};
}

// Accepts one connection and reads its request head (into `head`, when given); -1 on failure.
inline int acceptRequest(int listener, std::string* head = nullptr) {
    const int client = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buffer[4096];
    while (client >= 0 && request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(client);
            return -1;
        }
        request.append(buffer, std::size_t(got));
    }
    if (head)
        *head = std::move(request);
    return client;
}

inline bool writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const auto written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

} // namespace benchsupport
