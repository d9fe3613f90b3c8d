#include "helpertool/PeerProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

using platform::UniqueFd;

namespace PeerProcess {

namespace {

// Debian 12's C library declares these without C linkage, so they are called directly.
int pidfdOpen(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}
bool signalZero(int pidfd) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string kernelRelease() {
    utsname name{};
    return ::uname(&name) == 0 ? name.release : "unknown";
}

// The pid a pidfd stands for, from its fdinfo; 0 or -1 once the process is gone.
long pidOfPidfd(int pidfd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(pidfd));
    std::string line;
    while (std::getline(info, line)) {
        if (line.starts_with("Pid:"))
            return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return -1;
}

unsigned long long ticksAt(const timespec& time) {
    const auto hz = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    return static_cast<unsigned long long>(time.tv_sec) * hz +
           static_cast<unsigned long long>(time.tv_nsec) * hz / 1'000'000'000ULL;
}

// The /proc folder of the process `pidfd` stands for. The process is still alive after the
// folder was opened, so the folder is that process's and not a later one's with the same pid.
// EPERM answers a process of another user that lives (the daemon holds no CAP_KILL).
std::optional<UniqueFd> procDirOf(const UniqueFd& pidfd, pid_t pid, std::string& problem) {
    UniqueFd dir(
        ::open(("/proc/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        problem = errno == ENOENT ? "the peer process has ended"
                                  : systemError("/proc/" + std::to_string(pid));
        return std::nullopt;
    }
    if (!signalZero(pidfd.get()) && errno != EPERM) {
        problem = "the peer process has ended";
        return std::nullopt;
    }
    return dir;
}

// Linux 6.5 and later: the kernel's pidfd of the process that connected.
std::optional<UniqueFd> fromPeerPidfd(const UniqueFd& pidfd, pid_t pid, std::string& problem) {
    const long pidfdPid = pidOfPidfd(pidfd.get());
    if (pidfdPid <= 0 || pidfdPid != pid) {
        problem = "the peer process has ended";
        return std::nullopt;
    }
    return procDirOf(pidfd, pid, problem);
}

// Older kernels: a pidfd opened on the pid the connection carries, refused when that pid now
// names a process that started after the connection was accepted.
std::optional<UniqueFd> fromCredentialsPid(pid_t pid, const timespec& acceptedAt,
                                           std::string& problem) {
    const UniqueFd pidfd(pidfdOpen(pid));
    if (!pidfd) {
        if (errno == ENOSYS)
            problem = "pidfd_open is missing: Linux " + kernelRelease() +
                      " is older than 5.3, which the peer check needs";
        else if (errno == ESRCH)
            problem = "the peer process has ended";
        else
            problem = systemError("pidfd_open");
        return std::nullopt;
    }
    auto dir = procDirOf(pidfd, pid, problem);
    if (!dir)
        return std::nullopt;
    const auto started = startTicks(dir->get());
    if (!started) {
        problem = "the peer process has ended";
        return std::nullopt;
    }
    // Ticks round down: a process that started in the tick of the accept still counts as
    // earlier, which a pid reused within that tick could not be.
    if (*started > ticksAt(acceptedAt)) {
        problem = "pid " + std::to_string(pid) +
                  " belongs to a process that started after the connection was accepted";
        return std::nullopt;
    }
    return dir;
}

} // namespace

std::optional<unsigned long long> startTicks(int procDir) {
    const UniqueFd stat(::openat(procDir, "stat", O_RDONLY | O_CLOEXEC));
    if (!stat)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(stat.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    const std::string text(buffer, std::size_t(n));
    // The command name in parentheses may hold anything, so the fields start after the last ')'.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 1));
    // Fields 3 to 21 (state ... itrealvalue), then 22: starttime.
    std::string skipped;
    for (int field = 3; field <= 21; ++field) {
        if (!(fields >> skipped))
            return std::nullopt;
    }
    unsigned long long started = 0;
    if (!(fields >> started))
        return std::nullopt;
    return started;
}

std::optional<UniqueFd> openProcDir(const Connection& connection, std::string& problem) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(connection.socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        problem = systemError("SO_PEERCRED");
        return std::nullopt;
    }
    if (connection.identification == Identification::peerPidfd) {
        int pidfd = -1;
        length = sizeof pidfd;
        if (::getsockopt(connection.socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0)
            return fromPeerPidfd(UniqueFd(pidfd), credentials.pid, problem);
        // Only a kernel without the option falls back; any other failure stands. Kernels before
        // 6.15 have no pidfd to give for a process that has been reaped (EINVAL).
        if (errno != ENOPROTOOPT) {
            problem = errno == EINVAL || errno == ESRCH ? "the peer process has ended"
                                                        : systemError("SO_PEERPIDFD");
            return std::nullopt;
        }
    }
    return fromCredentialsPid(credentials.pid, connection.acceptedAt, problem);
}

} // namespace PeerProcess
