#include "tests/support/PrivateBus.h"

#include <cstdio>
#include <memory>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace testsupport {

PrivateBus::PrivateBus() {
    std::unique_ptr<FILE, decltype(&pclose)> output(
        popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r"), pclose);
    if (!output)
        throw std::runtime_error("dbus-daemon could not be started");
    char line[512];
    if (!std::fgets(line, sizeof line, output.get()))
        throw std::runtime_error("dbus-daemon printed no address");
    address_ = line;
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
        address_.pop_back();
    if (!std::fgets(line, sizeof line, output.get()))
        throw std::runtime_error("dbus-daemon printed no process id");
    pid_ = static_cast<pid_t>(std::stol(line));
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
}

} // namespace testsupport
