#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devservice {

// A bare loopback listener that keeps the exact bytes of each HTTP/1.1 request (request line,
// header fields as sent and in order, and a body of Content-Length bytes) and answers each with
// a fixed reply, then closes the connection. For checks of what a client puts on the wire,
// including what a regular server would not read (a HEAD request's body).
class RawHttpCapture {
public:
    explicit RawHttpCapture(std::string reply = "HTTP/1.1 204 No Content\r\n"
                                                "Connection: close\r\n\r\n");
    ~RawHttpCapture();
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;

    // The requests received so far, waiting up to `timeout` for at least `count` of them.
    std::vector<std::string> requests(std::size_t count = 0,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void run();
    std::string readRequest(int fd);

    std::string reply_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable received_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace devservice
