/*
 * Starts a separate dbus-daemon from a temporary configuration file and keeps its address and
 * process id, read in that order from the daemon's output. The destructor uses the id to stop the
 * daemon.
 */
#include "tests/support/PrivateBus.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The session bus's rules without its service folders: nothing is started on the bus by a call
// to a name nobody owns (a desktop keyring racing the test's own for its name, say).
constexpr char configuration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus() {
    char path[] = "/tmp/velmora-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("no bus configuration could be written");
    // The size less one leaves out the string's closing null byte. A failed or short write leaves
    // `output` null, so it ends in the same exception as a failed popen.
    const bool written =
        ::write(fd, configuration, sizeof configuration - 1) == sizeof configuration - 1;
    ::close(fd);
    // With --fork the launched process exits once the daemon runs in the background, so pclose
    // does not wait for the bus to end.
    const std::string command = std::string("dbus-daemon --config-file=") + path +
                                " --fork --print-address=1 --print-pid=1";
    std::unique_ptr<FILE, decltype(&pclose)> output(written ? popen(command.c_str(), "r") : nullptr,
                                                    pclose);
    // Deletes the file on return and on the throws below; by a normal return the daemon has
    // printed its address, so has read it.
    struct Removed {
        const char* path;
        ~Removed() { ::unlink(path); }
    } removed{path};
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
    // A pid of 0 would signal the test's own process group.
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
}

} // namespace testsupport
