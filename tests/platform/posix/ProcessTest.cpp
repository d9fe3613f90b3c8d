#include "platform/posix/Process.h"
#include "platform/posix/UniqueFd.h"
#include "tests/support/ProcessState.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::ProcessOptions;
using platform::runProcess;
using namespace std::chrono_literals;

TEST(Process, RunsWithoutAShellAndReportsStatusAndOutput) {
    // The argument reaches the program as one word: no shell ever sees it.
    const auto echoed = runProcess({"/bin/echo", "$(id); rm -rf /"});
    EXPECT_EQ(echoed.exitStatus, 0);
    EXPECT_EQ(echoed.standardOutput, "$(id); rm -rf /\n");

    const auto failed = runProcess({"/bin/sh", "-c", "echo oops >&2; exit 3"});
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_EQ(failed.standardError, "oops\n");

    EXPECT_EQ(runProcess({"/no/such/program"}).exitStatus, -1);
    EXPECT_EQ(runProcess({}).exitStatus, -1);
    EXPECT_EQ(runProcess({"/bin/sh", "-c", "kill -TERM $$"}).exitStatus, 128 + SIGTERM);
}

TEST(Process, PassesInputAndStreamsLargeOutputWhole) {
    ProcessOptions options;
    options.standardInput = std::string(1 << 20, 'x'); // more than a pipe holds
    std::size_t streamed = 0;
    options.onOutput = [&](std::string_view chunk) { streamed += chunk.size(); };
    const auto result = runProcess({"/bin/cat"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, options.standardInput);
    EXPECT_EQ(streamed, options.standardInput.size());
}

TEST(Process, AProgramThatIgnoresItsInputDoesNotHurtTheCaller) {
    ProcessOptions options;
    options.standardInput = std::string(1 << 20, 'x');
    EXPECT_EQ(runProcess({"/bin/true"}, options).exitStatus, 0);
}

TEST(Process, GetsOnlyTheGivenEnvironmentAndIsKilledAfterTheTimeout) {
    ProcessOptions options;
    options.environment = {"ONLY=this"};
    EXPECT_EQ(runProcess({"/usr/bin/env"}, options).standardOutput, "ONLY=this\n");

    options.timeout = 200ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runProcess({"/bin/sleep", "30"}, options).exitStatus, 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

namespace {

// The descriptors of the shell that runs this, one per line ("; true" keeps the shell from
// running the listing in its own place).
constexpr const char* listOwnDescriptors = "ls /proc/$$/fd; true";

// Whether the process runs (a zombie, not yet reaped, counts as running).
bool exists(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

bool becomes(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A descriptor of the caller's that is not closed on exec.
platform::UniqueFd inheritable() {
    return platform::UniqueFd(::open("/dev/null", O_RDONLY));
}

// This process's standard output goes to a file while it lives.
class StandardOutputToFile {
public:
    explicit StandardOutputToFile(const std::filesystem::path& file) {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = platform::UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        const platform::UniqueFd to(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        redirected_ = saved_ && to && ::dup2(to.get(), STDOUT_FILENO) == STDOUT_FILENO;
    }
    ~StandardOutputToFile() {
        std::cout.flush();
        std::fflush(stdout);
        if (saved_)
            ::dup2(saved_.get(), STDOUT_FILENO);
    }
    StandardOutputToFile(const StandardOutputToFile&) = delete;
    StandardOutputToFile& operator=(const StandardOutputToFile&) = delete;

    bool redirected() const { return redirected_; }

private:
    platform::UniqueFd saved_;
    bool redirected_ = false;
};

// The name of the program a process runs; empty when it is gone.
std::string commandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The descriptors a process holds, and what each names.
std::map<int, std::string> descriptorsOf(pid_t pid) {
    std::map<int, std::string> descriptors;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        descriptors[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path()).string();
    return descriptors;
}

} // namespace

TEST(Process, PassesOnlyTheStandardStreams) {
    const auto open = inheritable();
    ASSERT_TRUE(open);
    const auto result = runProcess({"/bin/sh", "-c", listOwnDescriptors});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "0\n1\n2\n");
}

// A detached program: standard input /dev/null, the caller's standard output and error and no
// other descriptor, in a session of its own; reaped when it ends.
TEST(Process, ADetachedProgramGetsItsStreamsAndNothingElseAndLeavesNoZombie) {
    testsupport::TempDir dir;
    const auto open = inheritable();
    ASSERT_TRUE(open);
    const auto pidFile = dir / "pid";
    const std::string script = "echo $$ > '" + pidFile.string() + ".part'; mv '" +
                               pidFile.string() + ".part' '" + pidFile.string() +
                               "'; echo to-the-callers-output; exec sleep 30";
    const auto outputFile = dir / "output";
    const std::string expectedOutput = "to-the-callers-output\n";
    std::string ownOutput;
    std::string output;
    bool started = false;
    {
        const StandardOutputToFile redirect(outputFile);
        ASSERT_TRUE(redirect.redirected());
        ownOutput = descriptorsOf(::getpid()).at(1);
        started = platform::startDetachedProcess({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"});
        // Its line itself: the shell writes it after the pid file, then becomes sleep.
        if (started)
            becomes([&] { return testsupport::readFile(outputFile) == expectedOutput; });
        output = testsupport::readFile(outputFile);
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(output, expectedOutput);
    const pid_t pid = std::stoi(testsupport::readFile(pidFile));
    // Asleep in sleep itself: the loader that starts it has its own files open for a moment.
    ASSERT_TRUE(becomes([&] {
        return commandOf(pid) == "sleep" && testsupport::processStatField(pid, 0) == "S";
    })) << commandOf(pid)
        << " " << testsupport::processStatField(pid, 0);
    const auto descriptors = descriptorsOf(pid);
    EXPECT_EQ(descriptors.size(), 3u);
    EXPECT_EQ(descriptors.count(open.get()), 0u);
    EXPECT_EQ(descriptors.at(0), "/dev/null");
    EXPECT_TRUE(descriptors.at(1).starts_with(ownOutput)) << descriptors.at(1);
    EXPECT_EQ(testsupport::processStatField(pid, 3), std::to_string(pid)); // its session
    // Its end: reaped, not left a zombie.
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(becomes([&] { return !exists(pid); })) << testsupport::processStatField(pid, 0);

    EXPECT_FALSE(platform::startDetachedProcess({"/no/such/program"}, {}));
    EXPECT_FALSE(platform::startDetachedProcess({}, {}));
}

// The programs a caller starts get the environment it was started with: not what it set for
// itself since, and not a variable it has removed.
TEST(Process, TheInheritedEnvironmentIsTheOneTheCallerWasStartedWith) {
    const auto atStart = platform::inheritedEnvironment();
    const auto path = std::find_if(atStart.begin(), atStart.end(),
                                   [](const std::string& e) { return e.starts_with("PATH="); });
    ASSERT_NE(path, atStart.end());
    const auto removed = std::find_if(atStart.begin(), atStart.end(),
                                      [](const std::string& e) { return !e.starts_with("PATH="); });
    ASSERT_NE(removed, atStart.end());
    const std::string removedName = removed->substr(0, removed->find('='));
    const std::string removedValue = std::getenv(removedName.c_str());
    {
        const testsupport::ScopedEnvironmentVariable changed("PATH", "/set/since");
        const testsupport::ScopedEnvironmentVariable added("VELMORA_SET_SINCE_START", "1");
        ::unsetenv(removedName.c_str());
        const auto passed = platform::inheritedEnvironment();
        ::setenv(removedName.c_str(), removedValue.c_str(), 1);
        const auto has = [&](const std::string& entry) {
            return std::find(passed.begin(), passed.end(), entry) != passed.end();
        };
        EXPECT_TRUE(has(*path));
        EXPECT_FALSE(has("PATH=/set/since"));
        EXPECT_FALSE(has("VELMORA_SET_SINCE_START=1"));
        EXPECT_FALSE(has(*removed));
        EXPECT_EQ(passed.size(), atStart.size() - 1);
    }
    EXPECT_EQ(platform::inheritedEnvironment(), atStart);
}

// The user's folders are the exception: a program the caller starts gets the home and XDG folders
// the caller holds now (a test's throwaway ones), set or unset, and every other variable as at
// the start.
TEST(Process, AStartedProgramGetsTheCallersFoldersAsTheyAreNow) {
    const auto atStart = platform::inheritedEnvironment();
    const auto path = std::find_if(atStart.begin(), atStart.end(),
                                   [](const std::string& e) { return e.starts_with("PATH="); });
    ASSERT_NE(path, atStart.end());
    const testsupport::TempDir dir("velmora-folders");
    const testsupport::ScopedEnvironmentVariable home("HOME", (dir / "home").string());
    const testsupport::ScopedEnvironmentVariable state("XDG_STATE_HOME", (dir / "state").string());
    const testsupport::ScopedEnvironmentVariable dataDirs("XDG_DATA_DIRS", "");
    ::unsetenv("XDG_DATA_DIRS");
    const testsupport::ScopedEnvironmentVariable changed("PATH", "/set/since");

    ProcessOptions options;
    options.environment = platform::inheritedEnvironment();
    const auto result = runProcess(
        {"/bin/sh", "-c",
         R"(echo "$HOME"; echo "$XDG_STATE_HOME"; echo "PATH=$PATH"; echo "${XDG_DATA_DIRS-unset}")"},
        options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, (dir / "home").string() + "\n" + (dir / "state").string() +
                                         "\n" + *path + "\nunset\n");
}

// A caller whose standard output and error are closed (started with >&- 2>&-), or one of them
// closed and its number taken by a file of its own since: the program starts all the same with
// /dev/null in their place, and the file gets nothing. (Run in a child process of the test's,
// whose own streams stay as they are.)
TEST(Process, ADetachedProgramGetsDevNullForAStreamTheCallerClosed) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(std::to_string(stream) + (taken ? " taken by a file" : " closed, both"));
            testsupport::TempDir dir;
            const auto file = dir / "callers-own-file";
            const auto record = dir / "streams";
            // What the stream names, read before the shell redirects anything; then a line to it.
            const std::string fd = std::to_string(stream);
            const std::string script = "named=$(readlink /proc/$$/fd/" + fd + "); echo gone >&" +
                                       fd + "; echo \"$named\" > '" + record.string() +
                                       ".part'; mv '" + record.string() + ".part' '" +
                                       record.string() + "'";
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(stream);
                if (!taken)
                    ::close(stream == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO);
                else if (::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600) != stream)
                    ::_exit(10);
                const bool started = platform::startDetachedProcess({"/bin/sh", "-c", script},
                                                                    {"PATH=/usr/bin:/bin"});
                ::_exit(started ? 0 : 11);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0)
                << "10: the file took another number; 11: not started";
            ASSERT_TRUE(becomes([&] { return std::filesystem::exists(record); }));
            EXPECT_EQ(testsupport::readFile(record), "/dev/null\n");
            if (taken) {
                EXPECT_EQ(std::filesystem::file_size(file), 0u);
            }
        }
    }
}

// Left running at the timeout: not killed, in a session of its own, its output not passed on,
// and reaped when it ends. One that ends in time reports its status.
TEST(Process, AProgramLeftRunningAtTheTimeoutGoesOnAndIsReapedLater) {
    testsupport::TempDir dir;
    ProcessOptions options;
    options.timeout = 300ms;
    options.atTimeout = ProcessOptions::AtTimeout::leaveRunning;
    const auto pidFile = dir / "pid";
    const std::string script =
        "echo $$ > '" + pidFile.string() + "'; echo out; echo err >&2; exec sleep 30";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto left = runProcess({"/bin/sh", "-c", script}, options);
    const auto quick = runProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, options);
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(left.stillRunning);
    EXPECT_EQ(left.exitStatus, -1);
    EXPECT_EQ(left.standardOutput + left.standardError, "");
    EXPECT_EQ(output + errors, "");
    const pid_t pid = std::stoi(testsupport::readFile(pidFile));
    EXPECT_EQ(testsupport::processStatField(pid, 0), "S");
    EXPECT_EQ(testsupport::processStatField(pid, 3), std::to_string(pid));
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(becomes([&] { return !exists(pid); })) << testsupport::processStatField(pid, 0);

    EXPECT_FALSE(quick.stillRunning);
    EXPECT_EQ(quick.exitStatus, 3);
    EXPECT_EQ(quick.standardOutput + quick.standardError, "");
}

namespace {

// Makes the given system calls fail with ENOSYS in this process and what it starts, as on a
// kernel without them.
bool withoutSystemCalls(std::initializer_list<unsigned> calls) {
#if defined(__x86_64__)
    constexpr unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
#endif
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const unsigned call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

// On a kernel without close_range (before 5.9) and pidfd_open (before 5.3): still only the
// standard streams, the exit status, and the kill at the timeout. Run in a process of its own,
// which the filter stays with.
TEST(Process, KeepsItsGuaranteesWithoutCloseRangeAndPidfd) {
#if !defined(__x86_64__) && !defined(__aarch64__)
    GTEST_SKIP() << "no system-call filter written for this architecture";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!withoutSystemCalls({SYS_close_range, SYS_pidfd_open})) {
                std::cerr << "the system-call filter was refused";
                std::_Exit(1);
            }
            const auto open = inheritable();
            std::string problems;
            if (::syscall(SYS_close_range, 3, 3, 0) == 0 || errno != ENOSYS)
                problems += "close_range still there; ";
            const auto listed =
                runProcess({"/bin/sh", "-c", std::string(listOwnDescriptors) + "; exit 5"});
            if (listed.exitStatus != 5 || listed.standardOutput != "0\n1\n2\n")
                problems += "listed " + std::to_string(listed.exitStatus) + ": " +
                            listed.standardOutput + "; ";
            ProcessOptions options;
            options.timeout = 200ms;
            if (runProcess({"/bin/sleep", "30"}, options).exitStatus != 128 + SIGKILL)
                problems += "not killed at the timeout; ";
            std::cerr << problems;
            std::_Exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}
