// The main-thread work of one traffic report on the dashboard: the engine's
// "ZephManagerTransmittedPackets" reaching the detail panel's model, which formats both rates and
// tells the five observers the panel binds (four labels and one more), against the same report
// reaching an observer that does nothing. The engine reports ten times a second; the aim is at
// most 1 ms of main-thread work per report.

#include "app/connection/DataTransmission.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/MainQueue.h"
#include "app/ui/main/ConnectionDetailModel.h"
#include "app/ui/main/MainQueueObservers.h"
#include "bench/support/BaselineReporter.h"
#include "platform/dispatch/ManualExecutor.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const std::string reportName = notificationName(ZephNotificationName::transmittedPackets);

// Counts spread over the four units, so every report changes the shown values.
DataTransmission report(std::uint64_t step) {
    return {512 + step * 7919, (std::uint64_t{1} << 21) + step * 104729};
}

struct MainQueueScope {
    MainQueueScope() { MainQueue::install(queue); }
    ~MainQueueScope() { MainQueue::install(nullptr); }
    std::shared_ptr<platform::ManualExecutor> queue = std::make_shared<platform::ManualExecutor>();
};

void DashboardTrafficReport(benchmark::State& state) {
    MainQueueScope scope;
    ConnectionDetailModel model(nullptr, EventTracker());
    model.sendPortForwardingRequest = {};
    model.viewDidLoad();
    std::size_t heard = 0;
    std::vector<platform::Observation> observers;
    for (auto* value : {&model.dataIn, &model.dataOut, &model.dataInUnit, &model.dataOutUnit,
                        &model.dataIn})
        observers.push_back(value->observe([&heard](const std::string& text) { heard += text.size(); }));
    std::uint64_t step = 0;
    for (auto _ : state)
        platform::NotificationCenter::defaultCenter().post(reportName, report(++step));
    benchmark::DoNotOptimize(heard);
    if (heard == 0)
        state.SkipWithError("the panel heard no report");
}

void BareNotificationHop(benchmark::State& state) {
    MainQueueScope scope;
    MainQueueObservers observers;
    std::size_t heard = 0;
    observers.add(reportName, [&heard](const platform::Notification& notification) {
        if (notification.objectAs<DataTransmission>())
            ++heard;
    });
    std::uint64_t step = 0;
    for (auto _ : state)
        platform::NotificationCenter::defaultCenter().post(reportName, report(++step));
    benchmark::DoNotOptimize(heard);
}

BENCHMARK(DashboardTrafficReport)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BareNotificationHop)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    benchsupport::BaselineReporter reporter;
    if (!benchsupport::runBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("one traffic report on the dashboard against the bare hop (aim: at most 1 ms a "
                "report):\n");
    reporter.printRatios({{"DashboardTrafficReport", "BareNotificationHop"}});
    return 0;
}
