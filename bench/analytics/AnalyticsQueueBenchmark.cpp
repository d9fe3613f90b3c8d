// What tracking costs the thread that tracks: 12,000 "app_receive_notification" events (the
// properties a message fills, a 160-character body) tracked one after the other through the
// real analytics client into a spool file of its own, the collector out of reach, as the start
// of a program with 12,000 cached messages tracks them. Measured from an empty spool and from a
// full one (the 1,000 records the queue keeps, left by an earlier run); the clock runs only
// while the events are tracked. The writing that follows (until the spool holds every record the
// queue keeps) is reported beside it: the bytes handed to write() by the whole process and the
// lines the spool holds at the end. Goal: at most 100 ms for the 12,000 events (the median of
// 15 runs); the program ends with status 1 when a median is over it.

#include "app/core/AnalyticsClient.h"
#include "app/core/EventTracker.h"
#include "app/core/MainQueue.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/keychain/KeychainWrapper.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int events = 12000;
constexpr std::size_t capacity = 1000;
constexpr double goalMilliseconds = 100;

// The timed part of each run, in milliseconds, by the records left before.
std::map<long long, std::vector<double>>& trackingTimes() {
    static std::map<long long, std::vector<double>> times;
    return times;
}

const fs::path& benchDir() {
    static const fs::path dir = [] {
        std::string pattern =
            (fs::temp_directory_path() / "velmora-bench-analytics-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Bytes this process has handed to write() so far.
long long writtenBytes() {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == "wchar:")
            return value;
    return 0;
}

std::size_t lineCount(const fs::path& file) {
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// A private home, an in-memory keychain and a manual main queue that no one runs: the flush
// timer never fires, as with a collector out of reach.
struct Environment {
    std::shared_ptr<platform::ManualExecutor> mainQueue =
        std::make_shared<platform::ManualExecutor>();

    Environment() {
        ::setenv("XDG_CONFIG_HOME", (benchDir() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (benchDir() / "data").c_str(), 1);
        platform::UserDefaults::resetStandardForTesting();
        platform::KeychainWrapper::setDefaultStore(
            std::make_shared<platform::InMemorySecretStore>());
        platform::Bundle::setMainForTesting(
            std::make_shared<platform::Bundle>(platform::Bundle::builtInfoDictionary(),
                                               std::vector<fs::path>{benchDir() / "resources"}));
        MainQueue::install(mainQueue);
    }
};

Environment& environment() {
    static Environment made;
    return made;
}

EventTracker::Properties messageProperties(int n) {
    const std::string id = "message-" + std::to_string(n);
    return {{"message_id", id},
            {"title", "Message " + std::to_string(n) + ": news about your VPN service"},
            {"type", "temporary"},
            {"icon", "gift"},
            {"category", "news"},
            {"body", std::string(160, 'm')},
            {"cta_primary_title", "Open"},
            {"cta_secondary_title", "Later"},
            {"cta_primary_action", "open_url"},
            {"cta_secondary_action", "open_screen"},
            {"cta_primary_destination", "https://example.com/" + id},
            {"cta_secondary_destination", "profile"},
            {"origin", "firestore"}};
}

// range(0): the records an earlier run left in the spool.
void TrackedEvents(benchmark::State& state) {
    auto& env = environment();
    const auto spool = benchDir() / "data" / "analytics-events.jsonl";
    std::vector<EventTracker::Properties> properties;
    for (int n = 0; n < events; ++n)
        properties.push_back(messageProperties(n));
    long long written = 0;
    std::size_t spoolLines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::create_directories(spool.parent_path());
        {
            std::ofstream left(spool, std::ios::trunc);
            for (long long n = 0; n < state.range(0); ++n)
                left << R"({"event":"app_launched","properties":{"n":)" << n << "}}\n";
        }
        auto client = std::make_shared<AnalyticsClient>();
        AnalyticsClient::Options options;
        options.token = "bench-token";
        options.instanceName = "bench";
        options.delivery.collectorURL = "http://127.0.0.1:9/collect/events";
        options.delivery.spoolFile = spool;
        options.delivery.executor = env.mainQueue;
        options.delivery.capacity = capacity;
        client->start(options);
        if (!client->finishWriting(60s))
            state.SkipWithError("the spool was not taken up");
        EventTracker tracker(client);
        // Signed in: the identity and its common properties.
        tracker.identify("bench-client", "bench-user", PreservedPreferences::UserTestGroup::GroupA);
        const long long before = writtenBytes();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();

        for (const auto& values : properties)
            tracker.track(EventTracker::Event::receiveNotification, values);

        const auto end = std::chrono::steady_clock::now();
        state.PauseTiming();
        trackingTimes()[state.range(0)].push_back(
            std::chrono::duration<double, std::milli>(end - start).count());
        if (!client->finishWriting(60s))
            state.SkipWithError("the records were not written");
        written += writtenBytes() - before;
        spoolLines = lineCount(spool);
        if (client->pendingCount() != capacity)
            state.SkipWithError("the queue does not hold what it keeps");
        client.reset();
        fs::remove(spool);
        state.ResumeTiming();
    }
    state.counters["written_MB"] =
        benchmark::Counter(double(written) / 1e6 / double(state.iterations()));
    state.counters["spool_lines"] = benchmark::Counter(double(spoolLines));
}

BENCHMARK(TrackedEvents)
    ->Arg(0)
    ->Arg(long(capacity))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDir());
    bool over = false;
    for (auto& [left, times] : trackingTimes()) {
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        over = over || median > goalMilliseconds;
        std::printf("12,000 events tracked, %4lld records left before: %6.1f ms (median of %zu) "
                    "on the tracking thread; goal at most %.0f ms%s\n",
                    left, median, times.size(), goalMilliseconds,
                    median > goalMilliseconds ? "  OVER" : "");
    }
    return over ? 1 : 0;
}
