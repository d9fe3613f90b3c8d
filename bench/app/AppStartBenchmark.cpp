// Cold start to the first shown window, offscreen: the application against a bare QApplication
// that shows an empty window, each started as a new process with a throwaway home for every
// measurement, in alternating pairs (app, bare; bare, app; ...) so that both meet the same load.
// Per start:
// - the time from the start of the process until it says its first window has painted;
// - the resident memory at that moment;
// - idle, once the window has settled: the processor time it uses (% of one core) and how often
//   its threads wake (context switches per second), over a few seconds.
// The program prints the medians side by side with their ratios and the load average.
// With --earlier=PROGRAM, an earlier build of the application is started in the same rounds
// (the three in turn, each round beginning with the next), and its figures are printed beside.

#include "bench/support/AlternatingPair.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Settling after the first paint, then the idle span measured.
constexpr auto settleTime = 1500ms;
constexpr auto idleSpan = 3s;
constexpr int pairs = 10;

struct Start {
    double seconds = 0;
    double residentMiB = 0;
    double idleCpuPercent = 0;
    double wakeupsPerSecond = 0;
};

double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// User and system time of the whole process, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Context switches of all the process's threads: each is a wake-up of a sleeping thread (or a
// preemption, which an idle program does not see).
double contextSwitches(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stod(line.substr(line.find(':') + 1));
    }
    return total;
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
    Start result;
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
    // Idle: the program's output is left in the pipe (it writes a few lines at most).
    std::this_thread::sleep_for(settleTime);
    const double cpuBefore = cpuSeconds(pid);
    const double switchesBefore = contextSwitches(pid);
    const auto idleBegin = Clock::now();
    std::this_thread::sleep_for(idleSpan);
    const double span = std::chrono::duration<double>(Clock::now() - idleBegin).count();
    result.idleCpuPercent = 100.0 * (cpuSeconds(pid) - cpuBefore) / span;
    result.wakeupsPerSecond = (contextSwitches(pid) - switchesBefore) / span;

    ::kill(pid, SIGTERM);
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(home);
    return result;
}

struct Figures {
    std::vector<Start> application, bare, earlier;
};
Figures figures;
std::string earlierProgram; // --earlier: an earlier build measured in the same rounds

double medianOf(const std::vector<Start>& starts, double Start::*field) {
    std::vector<double> values;
    for (const Start& start : starts)
        values.push_back(start.*field);
    return benchsupport::median(values);
}

// Rounds of cold starts, each beginning with the next program (of two, or three with an earlier
// build).
void FirstWindowPairs(benchmark::State& state) {
    std::vector<std::function<void()>> programs = {
        [] {
            figures.application.push_back(
                coldStart(VELMORA_PROGRAM, "velmora: first window shown"));
        },
        [] { figures.bare.push_back(coldStart(BARE_WINDOW_PROGRAM, "first window shown")); },
    };
    if (!earlierProgram.empty())
        programs.push_back([] {
            figures.earlier.push_back(
                coldStart(earlierProgram.c_str(), "velmora: first window shown"));
        });
    for (auto _ : state) {
        for (int round = 0; round < pairs; ++round)
            for (std::size_t i = 0; i < programs.size(); ++i)
                programs[(round + i) % programs.size()]();
        state.SetIterationTime(medianOf(figures.application, &Start::seconds));
    }
    state.counters["RSS_MiB"] = medianOf(figures.application, &Start::residentMiB);
    state.counters["bare_RSS_MiB"] = medianOf(figures.bare, &Start::residentMiB);
}

BENCHMARK(FirstWindowPairs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void printFigures() {
    if (figures.application.empty())
        return;
    const bool earlier = !figures.earlier.empty();
    std::printf("\nmedians of %zu rounds, load %s\n", figures.application.size(),
                benchsupport::loadAverage().c_str());
    if (earlier)
        std::printf("earlier build: %s\n", earlierProgram.c_str());
    std::printf("%-26s %12s %12s %8s %8s", "", "velmora", "bare window", "ratio", "goal");
    if (earlier)
        std::printf(" %12s %8s", "earlier", "ratio");
    std::printf("\n");
    const struct {
        const char* name;
        double Start::*field;
        const char* goal;
    } rows[] = {
        {"first window (s)", &Start::seconds, "<= 3x"},
        {"resident at first (MiB)", &Start::residentMiB, "<= 2.5x"},
        {"idle CPU (% of a core)", &Start::idleCpuPercent, ""},
        {"idle wake-ups per second", &Start::wakeupsPerSecond, "<= 5"},
    };
    // The ratio to the bare window's figure, when that is not nothing.
    const auto printRatio = [](double a, double b) {
        if (b > 0)
            std::printf(" %7.1fx", a / b);
        else
            std::printf(" %8s", "-");
    };
    for (const auto& row : rows) {
        const double a = medianOf(figures.application, row.field);
        const double b = medianOf(figures.bare, row.field);
        std::printf("%-26s %12.3f %12.3f", row.name, a, b);
        printRatio(a, b);
        std::printf(" %8s", row.goal);
        if (earlier) {
            const double e = medianOf(figures.earlier, row.field);
            std::printf(" %12.3f", e);
            printRatio(e, b);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    // --earlier=PROGRAM is ours; the rest are the benchmark library's.
    const std::string earlierFlag = "--earlier=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(earlierFlag))
            earlierProgram = argv[i] + earlierFlag.size();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    return 0;
}
