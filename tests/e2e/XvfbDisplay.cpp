/*
 * Runs an X server as a child process and learns its display number through a pipe. The
 * constructor and startAgain() both go through start(), which blocks until a whole line arrives,
 * the pipe closes or a wait runs out. A failed start throws nothing: it leaves display_ empty and
 * the reason in failure_. pid_ stays above zero while there is a child for end() to stop and reap.
 */
#include "tests/e2e/XvfbDisplay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

// The Xvfb executable on PATH, looked up before forking.
std::string xvfbPath() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // For "/a:/b" the first end is 2; the second search finds no colon, so min() cuts it to 5, and
    // start becomes 6, which ends the loop.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

XvfbDisplay::XvfbDisplay(const std::string& size) : size_(size) {
    start();
}

void XvfbDisplay::start() {
    display_.clear();
    failure_.clear();
    const std::string program = xvfbPath();
    const std::string screen = size_ + "x24";
    if (program.empty()) {
        failure_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "no pipe";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child: the pipe's write end as fd 3, where Xvfb writes its display number.
        ::dup2(fds[1], 3);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::setsid();
        ::execl(program.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
                "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        pid_ = 0;
        failure_ = "fork failed";
        return;
    }
    // Xvfb writes the number once it accepts clients; a slow machine may take a while.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // One read may bring part of the line, and "9" could be the start of "99", so only the newline
    // completes the number.
    while (number.find('\n') == std::string::npos) {
        const int ready = ::poll(&readable, 1, 60000);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[32];
        const ssize_t n = ready > 0 ? ::read(fds[0], buffer, sizeof buffer) : 0;
        // Reached on a timeout, an error or end of file, as when the child exits early.
        if (n <= 0)
            break;
        number.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        failure_ = "Xvfb did not report a display";
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
}

XvfbDisplay::~XvfbDisplay() {
    end();
}

void XvfbDisplay::end() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait; without the retry the child could stay a zombie.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
}

void XvfbDisplay::startAgain() {
    end();
    start();
}

} // namespace e2e
