#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

// A D-Bus message bus of the test's own (dbus-daemon with the session's rules, starting no
// service by itself), so a test can own well-known names, such as a desktop service's, without
// touching the session bus that other tests share. Stopped when destroyed.
class PrivateBus {
public:
    PrivateBus(); // throws std::runtime_error when no bus can be started
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // The bus daemon's process (to pause it, as a bus that hangs).
    pid_t pid() const { return pid_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

} // namespace testsupport
