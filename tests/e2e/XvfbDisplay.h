#pragma once

#include <string>
#include <sys/types.h>

namespace e2e {

// An Xvfb server on the first free display number, which Xvfb picks and reports itself
// (-displayfd), so parallel tests never race for one, with one screen of `size` ("1280x800").
// Stopped when destroyed.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::string& size = "1280x800");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when Xvfb could not be started (why: failure()).
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }
    pid_t pid() const { return pid_; }

    // The server goes away, as at a session's end: its clients' connections break.
    void end();
    // A new server of the same size, on the first free display number again.
    void startAgain();

private:
    void start();

    std::string size_;
    std::string display_;
    std::string failure_;
    pid_t pid_ = 0;
};

} // namespace e2e
