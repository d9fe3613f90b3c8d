// `helperctl status` against the helper daemon, as root and as a member of the helper's client
// group, quiet and while the daemon is flooded: four processes of a user outside the group and
// four unsigned clients of a member connect as fast as they can. The program prints each flooded
// round trip beside the quiet one measured in the same run (the aims: root within 3x, a member
// under 10x and under 1 s), the slowest flooded round trip and how many connections the flood
// made. RootStatusWhileAMemberSwitches times root's status while a member queues 200
// enable/disable pairs of its own kill switch on its eight connections (the aim: each under 2 s,
// whatever the member's changes cost). StatusAgainstClientStart alternates `helperctl status`
// with the same command where no daemon listens (the client's own start) and prints the ratio of
// their medians (the aim: 2x).
//
// Needs root: the daemon runs in a network namespace made for the run, with a throwaway client
// group, member and outsider, all removed at the end.
#include "bench/support/BaselineReporter.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int floodSeconds = 10;
constexpr int floodersPerKind = 4;
constexpr int roundTrips = 40;

// Median round trip of each measurement, in milliseconds, for the ratios printed at the end.
std::map<std::string, double> medians;

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Setup {
    testsupport::TempDir dir{"bench-helper"};
    helpertest::NetworkNamespace ns{"bench"};
    helpertest::ThrowawayGroup group;
    helpertest::ThrowawayUser member;
    helpertest::ThrowawayUser outsider;
    fs::path flooder = dir / "flooder"; // an unsigned copy of the test client
    // Signed copies that the member can run wherever the build tree lies.
    fs::path client = helpertest::copyForOtherUsers(helpertest::testClientExecutable(), dir.path());
    fs::path helperctl = helpertest::copyForOtherUsers(HELPERCTL, dir.path());

    Setup() {
        group.add(member);
        fs::copy_file(helpertest::testClientExecutable(), flooder);
        fs::permissions(flooder, fs::perms(0755));
    }

    std::unique_ptr<helpertest::HelperDaemon> startDaemon() const {
        auto daemon = std::make_unique<helpertest::HelperDaemon>(helpertest::HelperDaemon::Options{
            dir / "helper.sock", dir / "rules", helpertest::NetworkNamespace::nft, "/bin/false",
            ns.inside({}), group.name(), std::nullopt});
        return daemon->listening() ? std::move(daemon) : nullptr;
    }
};

Setup* setup = nullptr;

// Runs `argv` as `user` and returns its standard output.
std::string runAs(const helpertest::ThrowawayUser& user, const std::vector<std::string>& argv) {
    return helpertest::programOutputAsUser(user, argv);
}

// One `helperctl status`, by the member or by root: what it printed.
std::string statusRoundTrip(const fs::path& socket, bool asRoot) {
    const std::vector<std::string> argv{setup->helperctl.string(), "--socket", socket.string(),
                                        "status"};
    if (asRoot)
        return platform::runProcess(argv).standardOutput;
    return runAs(setup->member, argv);
}

// The flood: outsiders and unsigned clients of a member, each connecting over and over.
std::vector<std::future<std::string>> startFlood(const fs::path& socket) {
    std::vector<std::future<std::string>> flood;
    const std::vector<std::string> argv{setup->flooder.string(), "flood", socket.string(),
                                        std::to_string(floodSeconds)};
    for (int i = 0; i < floodersPerKind; ++i) {
        flood.push_back(
            std::async(std::launch::async, [argv] { return runAs(setup->outsider, argv); }));
        flood.push_back(
            std::async(std::launch::async, [argv] { return runAs(setup->member, argv); }));
    }
    std::this_thread::sleep_for(500ms); // let it build up
    return flood;
}

// A member switching its own kill switch on and off as fast as the daemon answers: the signed
// test client with 200 enable/disable pairs queued at once on eight connections.
std::vector<std::future<std::string>> startSwitching(const fs::path& socket) {
    const fs::path rules = setup->dir / "member-rules";
    std::ofstream(rules) << *zephhelper::killSwitchRuleText({"10.77.0.2", 1194, "udp", "vtun0"});
    fs::permissions(rules, fs::perms(0644));
    const std::vector<std::string> argv{setup->client.string(),
                                        "switch",
                                        socket.string(),
                                        "8",
                                        "200",
                                        rules.string()};
    std::vector<std::future<std::string>> switching;
    switching.push_back(
        std::async(std::launch::async, [argv] { return runAs(setup->member, argv); }));
    std::this_thread::sleep_for(500ms); // let it build up
    return switching;
}

enum class Load { quiet, flood, switching };

void measureStatus(benchmark::State& state, bool asRoot, Load load, const char* name) {
    const auto daemon = setup->startDaemon();
    if (!daemon) {
        state.SkipWithError("the helper daemon did not start");
        return;
    }
    // The daemon would end after the last client between two round trips of a slow machine;
    // nothing starts it again here, so a connection of root's stays meanwhile.
    const helpertest::DaemonKeepAlive keepAlive(daemon->socket());
    statusRoundTrip(daemon->socket(), asRoot); // its signature is checked once, not timed
    auto flood = load == Load::flood       ? startFlood(daemon->socket())
                 : load == Load::switching ? startSwitching(daemon->socket())
                                           : std::vector<std::future<std::string>>();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string status = statusRoundTrip(daemon->socket(), asRoot);
        const double elapsed = millisecondsSince(start);
        if (!status.starts_with("helper: installed\n")) {
            static std::string error;
            error = "a legitimate status failed: " + status;
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(elapsed / 1000);
        times.push_back(elapsed);
    }
    long connections = 0;
    for (auto& flooder : flood) {
        const std::string output = flooder.get();
        if (load == Load::switching && output != "answered 400 of 400, 0 not 0\n") {
            static std::string error;
            error = "the member's changes were not all answered: " + output;
            state.SkipWithError(error.c_str());
        }
        connections += std::atol(output.c_str());
    }
    medians[name] = median(times);
    state.counters["median_ms"] = median(times);
    state.counters["slowest_ms"] =
        times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    if (load == Load::flood)
        state.counters["flood_connects"] = double(connections);
}

void RootStatus(benchmark::State& state) {
    measureStatus(state, true, Load::quiet, "root: status");
}
void RootStatusFlooded(benchmark::State& state) {
    measureStatus(state, true, Load::flood, "root: status flooded");
}
void RootStatusWhileAMemberSwitches(benchmark::State& state) {
    measureStatus(state, true, Load::switching, "root: status, switching");
}
void StatusRoundTrip(benchmark::State& state) {
    measureStatus(state, false, Load::quiet, "member: status");
}
void StatusRoundTripFlooded(benchmark::State& state) {
    measureStatus(state, false, Load::flood, "member: status flooded");
}

// `helperctl status` (A) and the same where no daemon listens (B), one after the other in each
// iteration so that both meet the same machine load.
void StatusAgainstClientStart(benchmark::State& state) {
    const auto daemon = setup->startDaemon();
    if (!daemon) {
        state.SkipWithError("the helper daemon did not start");
        return;
    }
    const helpertest::DaemonKeepAlive keepAlive(daemon->socket());
    const fs::path nowhere = setup->dir / "no-daemon.sock";
    statusRoundTrip(daemon->socket(), true);
    std::vector<double> withDaemon, clientStart;
    for (auto _ : state) {
        auto start = Clock::now();
        const std::string status = statusRoundTrip(daemon->socket(), true);
        withDaemon.push_back(millisecondsSince(start));
        start = Clock::now();
        const std::string alone = statusRoundTrip(nowhere, true);
        clientStart.push_back(millisecondsSince(start));
        if (!status.starts_with("helper: installed\n") ||
            !alone.starts_with("helper: not available\n")) {
            state.SkipWithError("helperctl status did not answer as expected");
            break;
        }
        state.SetIterationTime((withDaemon.back() + clientStart.back()) / 1000);
    }
    state.counters["status_ms"] = median(withDaemon);
    state.counters["client_start_ms"] = median(clientStart);
    state.counters["ratio"] =
        median(clientStart) > 0 ? median(withDaemon) / median(clientStart) : 0;
    medians["helperctl status"] = median(withDaemon);
    medians["client start, no daemon"] = median(clientStart);
}

BENCHMARK(StatusAgainstClientStart)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RootStatus)->Iterations(roundTrips)->UseManualTime()->Unit(benchmark::kMillisecond);
// The flood lasts ten seconds; forty round trips fit well inside it.
BENCHMARK(RootStatusFlooded)
    ->Iterations(roundTrips)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RootStatusWhileAMemberSwitches)
    ->Iterations(roundTrips)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StatusRoundTrip)->Iterations(roundTrips)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StatusRoundTripFlooded)
    ->Iterations(roundTrips)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printRatio(const std::string& measured, const std::string& baseline) {
    const auto a = medians.find(measured);
    const auto b = medians.find(baseline);
    if (a != medians.end() && b != medians.end() && b->second > 0)
        std::printf("%-24s %8.2f ms / %-24s %8.2f ms %6.1fx\n", measured.c_str(), a->second,
                    baseline.c_str(), b->second, a->second / b->second);
}

} // namespace

int main(int argc, char** argv) {
    if (::geteuid() != 0) {
        std::puts("bench_helper: needs root (network namespace, throwaway users); skipped");
        return 0;
    }
    Setup made;
    if (!made.ns.ok()) {
        std::puts("bench_helper: network namespaces cannot be made here; skipped");
        return 0;
    }
    setup = &made;
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    std::puts("medians:");
    printRatio("helperctl status", "client start, no daemon");
    printRatio("root: status flooded", "root: status");
    printRatio("root: status, switching", "root: status");
    printRatio("member: status flooded", "member: status");
    return 0;
}
