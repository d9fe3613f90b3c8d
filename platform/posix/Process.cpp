#include "platform/posix/Process.h"

#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t outputLimit = std::size_t(16) << 20;
constexpr std::chrono::milliseconds endPollInterval{50};

struct Pipe {
    UniqueFd read;
    UniqueFd write;

    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Blocks SIGPIPE on this thread while the child's standard input is written, so a program that
// exits without reading cannot end the caller; a SIGPIPE raised meanwhile is consumed.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            timespec zero{};
            while (sigtimedwait(&set_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t set_;
    sigset_t previous_;
    bool wasPending_ = false;
};

std::vector<char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const auto& s : strings)
        result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

// Descriptors 0-2 are `in`, `out` and `err`, every other one is closed (close_range, or glibc's
// walk of /proc/self/fd where the kernel lacks it). In a new session, the program has no
// controlling terminal and is in no process group of the caller's.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int in, int out, int err, bool newSession = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                (newSession ? POSIX_SPAWN_SETSID : 0)));

    auto args = cStrings(argv);
    auto env = cStrings(environment);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// `fd` (standard output or error) as the program's own stream to pass on, else `null`: when it
// is closed, or its number is held by a file of the program's own (opened close-on-exec, as
// every one of its files is, after the stream was closed), which is no stream to write to.
int standardStreamOr(int fd, const UniqueFd& null) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags < 0 || (flags & FD_CLOEXEC) ? null.get() : fd;
}

// The environment as the program was started with it: taken before main runs, so before the
// program changes its own.
const std::vector<std::string>& startEnvironment() {
    static const std::vector<std::string> environment = [] {
        std::vector<std::string> entries;
        for (char** entry = environ; entry && *entry; ++entry)
            entries.emplace_back(*entry);
        return entries;
    }();
    return environment;
}
[[maybe_unused]] const bool startEnvironmentTaken = (startEnvironment(), true);

// The user's folders: passed on as the caller holds them now (a test's throwaway home), not as
// at the start.
constexpr std::array folderVariables{
    "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME",
    "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};

// Waits for the program's end on a thread of its own, so that it leaves no zombie.
void reapWhenEnded(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Reads what is available; closes `fd` at the end of the stream or on an error.
void readAvailable(UniqueFd& fd, std::string& sink,
                   const std::function<void(std::string_view)>& onChunk) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            const std::string_view chunk(buffer, std::size_t(n));
            if (sink.size() < outputLimit)
                sink.append(chunk.substr(0, outputLimit - sink.size()));
            if (onChunk)
                onChunk(chunk);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            fd.reset();
        return;
    }
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    const bool leaveRunning = options.atTimeout == ProcessOptions::AtTimeout::leaveRunning;
    Pipe in, out, err;
    UniqueFd null;
    if (argv.empty() || !in.open())
        return result;
    if (leaveRunning) {
        null.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!null)
            return result;
    } else if (!out.open() || !err.open()) {
        return result;
    }

    const int outFd = leaveRunning ? null.get() : out.write.get();
    const int errFd = leaveRunning ? null.get() : err.write.get();
    const pid_t pid = spawn(argv, options.environment, in.read.get(), outFd, errFd, leaveRunning);
    in.read.reset();
    out.write.reset();
    err.write.reset();
    null.reset();
    if (pid < 0)
        return result;
    UniqueFd pidfd(int(::syscall(SYS_pidfd_open, pid, 0)));

    SigpipeGuard sigpipeGuard;
    if (options.standardInput.empty())
        in.write.reset();
    else
        setNonBlocking(in.write.get());
    setNonBlocking(out.read.get());
    setNonBlocking(err.read.get());

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::size_t written = 0;
    int status = 0;
    bool reaped = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (leaveRunning) {
                reapWhenEnded(pid);
                result.stillRunning = true;
                return result;
            }
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[4];
        int count = 0;
        auto watch = [&](const UniqueFd& fd, short events) {
            fds[count] = {fd.get(), events, 0};
            return fd ? count++ : -1;
        };
        const int inIndex = watch(in.write, POLLOUT);
        const int outIndex = watch(out.read, POLLIN);
        const int errIndex = watch(err.read, POLLIN);
        const int exitIndex = watch(pidfd, POLLIN);
        // Without a pidfd (a kernel before 5.3) the end is asked after at most endPollInterval.
        const auto wait = pidfd ? left : std::min(left, endPollInterval);
        if (::poll(fds, nfds_t(count), int(wait.count())) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            const std::string& data = options.standardInput;
            const ssize_t n = ::write(in.write.get(), data.data() + written, data.size() - written);
            if (n > 0)
                written += std::size_t(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == data.size())
                in.write.reset();
        }
        if (outIndex >= 0 && fds[outIndex].revents)
            readAvailable(out.read, result.standardOutput, options.onOutput);
        if (errIndex >= 0 && fds[errIndex].revents)
            readAvailable(err.read, result.standardError, nullptr);
        if (!pidfd)
            reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        if (reaped || (exitIndex >= 0 && fds[exitIndex].revents)) {
            // Whatever the program wrote is in the pipes now; a descendant that keeps them open
            // does not hold us up.
            if (out.read)
                readAvailable(out.read, result.standardOutput, options.onOutput);
            if (err.read)
                readAvailable(err.read, result.standardError, nullptr);
            break;
        }
    }

    if (!reaped) {
        pid_t waited;
        while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped = waited == pid;
    }
    if (reaped) {
        if (WIFEXITED(status))
            result.exitStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.exitStatus = 128 + WTERMSIG(status);
    }
    return result;
}

bool startDetachedProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
    if (argv.empty())
        return false;
    const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null)
        return false;
    const pid_t pid = spawn(argv, environment, null.get(), standardStreamOr(STDOUT_FILENO, null),
                            standardStreamOr(STDERR_FILENO, null), true);
    if (pid < 0)
        return false;
    reapWhenEnded(pid);
    return true;
}

std::vector<std::string> inheritedEnvironment() {
    const auto isFolder = [](std::string_view name) {
        return std::find(folderVariables.begin(), folderVariables.end(), name) !=
               folderVariables.end();
    };
    std::vector<std::string> environment;
    for (const std::string& entry : startEnvironment()) {
        const std::string name = entry.substr(0, entry.find('='));
        if (!isFolder(name) && std::getenv(name.c_str()))
            environment.push_back(entry);
    }
    for (const char* name : folderVariables)
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    return environment;
}

} // namespace platform
