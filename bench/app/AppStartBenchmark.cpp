// Cold start to the first shown window, offscreen: the application against a bare QApplication
// that shows an empty window, each started as a new process with a throwaway home for every
// measurement. The time runs from the start of the process until it says its first window has
// painted; the resident memory is read at that moment.

#include "bench/support/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Start {
    double seconds;
    double residentMiB;
};

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Starts `program` offscreen in a fresh home, waits for `shownLine` on its output, measures, and
// ends it with SIGTERM.
Start coldStart(const char* program, const std::string& shownLine) {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe");
    const auto begin = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            ::setenv(name, (home / name).c_str(), 1);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    Start result{0, 0};
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            throw std::runtime_error(std::string(program) +
                                     " ended before its window showed: " + output);
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.find(shownLine) != std::string::npos) {
            result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            result.residentMiB = residentMiB(pid);
            break;
        }
    }
    ::kill(pid, SIGTERM);
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(home);
    return result;
}

void measure(benchmark::State& state, const char* program, const std::string& shownLine) {
    double resident = 0;
    for (auto _ : state) {
        const Start start = coldStart(program, shownLine);
        state.SetIterationTime(start.seconds);
        resident = start.residentMiB;
    }
    state.counters["RSS_MiB"] = resident;
}

void ApplicationFirstWindow(benchmark::State& state) {
    measure(state, VELMORA_PROGRAM, "velmora: first window shown");
}

void BareQApplicationWindow(benchmark::State& state) {
    measure(state, BARE_WINDOW_PROGRAM, "first window shown");
}

BENCHMARK(BareQApplicationWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ApplicationFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    reporter.printRatios({{"ApplicationFirstWindow", "BareQApplicationWindow"}});
    return 0;
}
