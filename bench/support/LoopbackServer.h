/*
 * Plays the server's side of a request: acceptRequest takes one connection from a listener and
 * returns its descriptor, which the caller can answer through writeAll and must close.
 */
#pragma once

#include "devservice/LoopbackListener.h"

#include <arpa/inet.h>
#include <cstddef>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace benchsupport {

using devservice::listenOnLoopback;
using devservice::LoopbackListener;

// Accepts one connection and reads its request head (into `head`, when given); -1 on failure.
inline int acceptRequest(int listener, std::string* head = nullptr) {
    const int client = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buffer[4096];
    // The blank line may arrive split over two reads, so the whole text is searched each time. A
    // failed accept skips the loop.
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
    // write may take only part of the text, so the rest is sent from where it stopped.
    for (std::size_t done = 0; done < text.size();) {
        const auto written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

} // namespace benchsupport
