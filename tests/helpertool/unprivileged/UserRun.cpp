/*
 * Runs a program as another user in a forked child whose standard output and error share one pipe.
 * The constructor forks and keeps the read end; the caller then alternates finished() and read()
 * until the program is reaped and the pipe has reached its end. An empty status_ means not yet
 * reaped, and it guards every kill, since a reaped id may be reused.
 */
#include "tests/helpertool/unprivileged/UserRun.h"

#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace helpertest {

namespace {

// Output past this much is dropped; a run that fails shows its beginning.
constexpr std::size_t maxOutput = std::size_t(4) << 20;

// The pointers lead into `strings`, which must outlive them unchanged; execve needs the closing
// null.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

UserRun::UserRun(std::string name, const ThrowawayUser& user, const std::vector<std::string>& argv,
                 const std::vector<std::string>& environment, const std::filesystem::path& folder)
    : name_(std::move(name)) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environment;
    const auto args = cStrings(arguments);
    const auto env = cStrings(variables);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    platform::UniqueFd readEnd(fds[0]);
    platform::UniqueFd writeEnd(fds[1]);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        if (::setsid() < 0 || ::dup2(null, 0) < 0 || ::dup2(writeEnd.get(), 1) < 0 ||
            ::dup2(writeEnd.get(), 2) < 0)
            ::_exit(125);
        ::close_range(3, ~0U, 0);
        // From here on the user's own rights decide whether the folder can be entered and the
        // program run.
        becomeUser(user);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(125);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // The parent's write end closes on return; left open, it would keep read() from ever seeing
    // the end.
    outputFd_ = std::move(readEnd);
}

UserRun::~UserRun() {
    kill();
}

void UserRun::read() {
    char buffer[65536];
    const ssize_t n = ::read(outputFd_.get(), buffer, sizeof buffer);
    if (n <= 0) {
        outputFd_.reset();
        return;
    }
    // Reading goes on past the limit so that a full pipe can't block the program. The size is
    // checked before appending, so the last piece may overshoot it.
    if (output_.size() < maxOutput)
        output_.append(buffer, std::size_t(n));
}

bool UserRun::finished() {
    if (!status_) {
        // Seen ended but not yet reaped, so its id still names its session alone.
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 when nothing has ended; si_pid then stays 0.
        if (::waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_)
            return false;
        killSessionAndReap();
    }
    return !outputFd_.valid();
}

void UserRun::kill() {
    if (!status_)
        killSessionAndReap();
    outputFd_.reset();
}

void UserRun::killSessionAndReap() {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Exit status 3 gives 3; death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace helpertest
