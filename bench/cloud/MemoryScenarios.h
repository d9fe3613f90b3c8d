#pragma once

#include "bench/support/LoopbackServer.h"
#include "bench/support/ProcessMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What the cloud memory benchmarks share: the figures of /proc/self/status, and running each
// scenario in a process of its own.
namespace memoryscenarios {

inline constexpr double mb = 1e6;

using benchsupport::resetPeak;
using benchsupport::statusMB;

// A stand-in server in a child process, made before any thread of this one exists: it serves
// the port, and reads what this process writes to `control`.
struct StandIn {
    int port = 0;
    int control = -1;
    pid_t child = -1;
};

// `serve(listener, control)` runs in the child and never returns.
template <class Serve> StandIn startStandIn(const char* program, Serve serve) {
    const auto listener = benchsupport::listenOnLoopback();
    int control[2];
    if (listener.fd < 0 || ::pipe2(control, O_CLOEXEC)) {
        std::fprintf(stderr, "%s: the stand-in server: %s\n", program, std::strerror(errno));
        std::exit(2);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(control[1]);
        serve(listener.fd, control[0]);
        std::_Exit(1);
    }
    ::close(listener.fd);
    ::close(control[0]);
    return {listener.port, control[1], child};
}

// The program's main: `program <scenario>` runs that one with `measure` (false: a figure over
// its limit); without one, each runs in a process of its own, so that its level before is the
// program's, not what an earlier scenario left. The exit status is 1 when a figure was over.
template <class Scenario, class Measure>
int run(int argc, char** argv, const char* program, const std::vector<Scenario>& scenarios,
        Measure measure) {
    // As the application sets it (app/main.cpp): blocks of 1 MiB or more are mappings of their
    // own, given back when freed.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    if (argc > 1) {
        for (const auto& scenario : scenarios)
            if (std::strcmp(argv[1], scenario.name) == 0)
                return measure(scenario) ? 0 : 1;
        std::fprintf(stderr, "%s: no scenario \"%s\"\n", program, argv[1]);
        return 2;
    }
    bool within = true;
    for (const auto& scenario : scenarios) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/proc/self/exe", argv[0], scenario.name, nullptr);
            std::_Exit(2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        within &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return within ? 0 : 1;
}

} // namespace memoryscenarios
