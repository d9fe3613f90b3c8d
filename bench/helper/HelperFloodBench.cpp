// A legitimate `helperctl status`, run by a member of the helper's client group, while the daemon
// is flooded: four processes of a user outside the group and four unsigned clients of a member
// connect as fast as they can. The program prints the flooded round trip beside the unflooded
// one measured in the same run (the aim: under 10x, and under 1 s), the slowest flooded round
// trip and how many connections the flood made.
//
// Needs root: the daemon runs in a network namespace made for the run, with a throwaway client
// group, member and outsider, all removed at the end.
#include "bench/support/BaselineReporter.h"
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
#include <future>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int floodSeconds = 10;
constexpr int floodersPerKind = 4;

struct Setup {
    testsupport::TempDir dir{"bench-helper"};
    helpertest::NetworkNamespace ns{"bench"};
    helpertest::ThrowawayGroup group;
    helpertest::ThrowawayUser member;
    helpertest::ThrowawayUser outsider;
    fs::path flooder = dir / "flooder"; // an unsigned copy of the test client

    Setup() {
        fs::permissions(dir.path(), fs::perms(0755));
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
    return helpertest::outputAsUser(user, [&] {
        std::vector<char*> args;
        for (const auto& argument : argv)
            args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
    });
}

// One `helperctl status` by the member: what it printed.
std::string statusRoundTrip(const fs::path& socket) {
    return runAs(setup->member, {HELPERCTL, "--socket", socket.string(), "status"});
}

void measureStatus(benchmark::State& state, bool flooded) {
    const auto daemon = setup->startDaemon();
    if (!daemon) {
        state.SkipWithError("the helper daemon did not start");
        return;
    }
    // The daemon would end a second after the last client between two round trips of a slow
    // machine; nothing starts it again here, so a connection of root's stays meanwhile.
    const helpertest::DaemonKeepAlive keepAlive(daemon->socket());
    std::vector<std::future<std::string>> flood;
    if (flooded) {
        const std::vector<std::string> argv{setup->flooder.string(), "flood",
                                            daemon->socket().string(),
                                            std::to_string(floodSeconds)};
        for (int i = 0; i < floodersPerKind; ++i) {
            flood.push_back(
                std::async(std::launch::async, [argv] { return runAs(setup->outsider, argv); }));
            flood.push_back(
                std::async(std::launch::async, [argv] { return runAs(setup->member, argv); }));
        }
        std::this_thread::sleep_for(500ms); // let it build up
    }
    double slowest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string status = statusRoundTrip(daemon->socket());
        if (!status.starts_with("helper: installed\n")) {
            static std::string error;
            error = "a legitimate status failed: " + status;
            state.SkipWithError(error.c_str());
            break;
        }
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    long connections = 0;
    for (auto& flooder : flood)
        connections += std::atol(flooder.get().c_str());
    state.counters["slowest_ms"] = slowest;
    if (flooded)
        state.counters["flood_connects"] = double(connections);
}

void StatusRoundTrip(benchmark::State& state) {
    measureStatus(state, false);
}
void StatusRoundTripFlooded(benchmark::State& state) {
    measureStatus(state, true);
}

BENCHMARK(StatusRoundTrip)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);
// The flood lasts ten seconds; forty round trips fit well inside it.
BENCHMARK(StatusRoundTripFlooded)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    reporter.printRatios({{"StatusRoundTripFlooded", "StatusRoundTrip"}});
    return 0;
}
