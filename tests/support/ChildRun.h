#pragma once

#include "tests/support/SanitizerTime.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// A program that a row starts and may kill: its output and errors go to a log file, and a run
// still going when the row ends is killed.
class ChildRun {
public:
    ChildRun() = default;
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun() { ended(SIGKILL); }

    // `arguments` begins with the program; false when it could not start.
    bool start(std::vector<std::string> arguments, const std::filesystem::path& log) {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const bool started =
            posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        if (!started)
            pid_ = -1;
        return started;
    }

    // The end of the run, sent `signal` first unless it is 0: its wait status.
    int ended(int signal) {
        if (pid_ <= 0)
            return 0;
        if (signal)
            ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // Checks `done` until it holds, for at most 30 s (longer under a sanitizer): what another
    // process does is seen only by looking.
    static bool waitFor(const std::function<bool()>& done) {
        using namespace std::chrono_literals;
        const auto until = std::chrono::steady_clock::now() + scaledForSanitizer(30s);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

private:
    pid_t pid_ = -1;
};

} // namespace testsupport
