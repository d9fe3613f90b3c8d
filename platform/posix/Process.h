#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessResult {
    // The program's exit status; 128 + the signal number when a signal ended it; -1 when it
    // could not be started or was left running.
    int exitStatus = -1;
    // Left running at the timeout (ProcessOptions::AtTimeout::leaveRunning).
    bool stillRunning = false;
    std::string standardOutput;
    std::string standardError;
};

struct ProcessOptions {
    // Written to the program's standard input, which is then closed.
    std::string standardInput;
    // Called with each chunk of standard output as it arrives (it is collected all the same).
    std::function<void(std::string_view)> onOutput;
    // The program's whole environment.
    std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    // What happens to a program that runs longer than `timeout`.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    enum class AtTimeout {
        kill,
        // Left to run on, no longer waited for (it is reaped when it ends): for a program that
        // may go on as something the user sees (a browser an opener starts). It runs in a
        // session of its own, and its output goes to /dev/null, not to a pipe that nobody would
        // read once it was left.
        leaveRunning,
    } atTimeout = AtTimeout::kill;
};

// Runs the program `argv[0]` (an absolute path: no PATH search, no shell) with the remaining
// elements as its arguments and waits for it. Only descriptors 0-2 are passed on; output
// beyond 16 MiB per stream is dropped.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts the program `argv[0]` as runProcess does and returns without waiting for it: it runs in
// a session of its own with the given whole environment, /dev/null as its standard input and the
// caller's standard output and error (/dev/null in place of one the caller has closed), and no
// other descriptor. It is reaped when it ends, and outlives the caller. True when it started.
bool startDetachedProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment);

// The environment the caller was started with, for a program that runs as part of the user's
// session: a variable the caller has set or changed for itself since (the web engine's flags) is
// passed on as it was at the start or not at all, and one it has removed (the desktop's start-up
// notice, which was the caller's own) is not passed on. The folder variables (HOME and the XDG
// base-directory ones) are the exception: they are passed on as the caller holds them now, read
// on the calling thread.
std::vector<std::string> inheritedEnvironment();

} // namespace platform
