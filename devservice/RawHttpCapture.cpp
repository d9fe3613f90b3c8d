/*
 * Accepts connections on one background thread, one at a time, and records the raw text of each
 * before taking the next. The thread sleeps in poll on the listening socket and on an eventfd
 * through which the destructor ends it. The list of requests is what it shares with callers, under
 * the mutex, and the condition variable announces each addition.
 */
#include "devservice/RawHttpCapture.h"

#include "devservice/LoopbackListener.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devservice {

namespace {

// The value of Content-Length in a request head, 0 when there is none.
std::size_t contentLength(const std::string& head) {
    // The search starts after the first line break, which skips the request line. The head passed
    // in ends with the break of its last field, so that field is examined like the others.
    std::size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        static constexpr std::string_view name = "content-length:";
        if (head.size() - pos < name.size())
            break;
        if (strncasecmp(head.c_str() + pos, name.data(), name.size()) == 0)
            return std::strtoul(head.c_str() + pos + name.size(), nullptr, 10);
    }
    return 0;
}

} // namespace

RawHttpCapture::RawHttpCapture(std::string reply) : reply_(std::move(reply)) {
    const auto listener = listenOnLoopback(16);
    if (listener.fd < 0)
        throw std::runtime_error("RawHttpCapture: cannot listen");
    listenFd_ = listener.fd;
    port_ = listener.port;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because run() uses both descriptors at once.
    thread_ = std::thread([this] { run(); });
}

RawHttpCapture::~RawHttpCapture() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    // The descriptors may be closed only after the join, as the thread could still be polling
    // them. A connection being read is finished first.
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

std::string RawHttpCapture::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpCapture::requests(std::size_t count,
                                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // A timeout is no error: the caller gets what has arrived, perhaps fewer than `count`. The
    // list is copied and not emptied, so `count` is a total since construction.
    received_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    return requests_;
}

void RawHttpCapture::run() {
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the listener, so a stop wins over connections still waiting.
        if (fds[1].revents)
            return;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request = readRequest(client);
        [[maybe_unused]] auto sent = ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
        ::close(client);
        {
            std::lock_guard lock(mutex_);
            // Recorded after the reply has gone out, so a client can have its answer before the
            // request is listed; requests() bridges that gap by waiting.
            requests_.push_back(std::move(request));
        }
        received_.notify_all();
    }
}

std::string RawHttpCapture::readRequest(int fd) {
    std::string data;
    // Stays at the largest value until the head is complete. With the blank line found at 96 and a
    // Content-Length of 20, it becomes 96 + 4 + 20 = 120 bytes.
    std::size_t wanted = std::string::npos;
    char buffer[16384];
    while (data.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        // Two seconds of silence end the reading, and what has come so far is kept as the request.
        if (::poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        data.append(buffer, std::size_t(n));
        if (wanted == std::string::npos) {
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos)
                wanted = end + 4 + contentLength(data.substr(0, end + 2));
        }
    }
    return data;
}

} // namespace devservice
