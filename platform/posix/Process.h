#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessResult {
    // The program's exit status; 128 + the signal number when a signal ended it; -1 when it
    // could not be started.
    int exitStatus = -1;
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
    // The program is killed when it runs longer.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

// Runs the program `argv[0]` (an absolute path: no PATH search, no shell) with the remaining
// elements as its arguments and waits for it. Only descriptors 0-2 are passed on; output
// beyond 16 MiB per stream is dropped.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

} // namespace platform
