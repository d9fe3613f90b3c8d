#pragma once

#include "app/locations/ZephBPC.h"

#include <functional>
#include <memory>

namespace platform {
class Executor;
}
namespace zephcore {
class LatencyOrdering;
}

// The latency ordering of location rows as the list models run it: the rows go to the core
// framework's ordering as new objects (its answer never touches the rows), the answer moves to
// the main executor, where the bridge applies it to the rows and the stored copies
// (ZephBPC::applyPingResults, which tracks "app_ping_time", timed from the start). The rows
// the ordering did not answer for stay, after the answered ones, with no measured latency.
class LocationPing {
public:
    // The rows in the ordering's order, then the unanswered ones. On the main executor.
    using Completion = std::function<void(ZephBPC::Servers)>;

    // A null ordering is the process's shared one (zephcore::LatencyOrdering::shared()); the
    // ordering need not outlive the calls.
    LocationPing(std::shared_ptr<ZephBPC> zephBPC, std::shared_ptr<platform::Executor> mainQueue,
                 zephcore::LatencyOrdering* ordering = nullptr);

    void pingCountries(const ZephBPC::Servers& rows, Completion completion) const;
    void pingCities(const ZephBPC::Servers& rows, Completion completion) const;

private:
    // The recommended server as read now, and the "app_ping_time" timer started.
    ZephBPC::ServerPtr begin() const;
    // Where an ordering's answer goes: the main executor, then the bridge.
    template <class Ordered>
    auto answerHandler(const ZephBPC::Servers& rows, Completion completion) const;

    std::shared_ptr<ZephBPC> zephBPC_;
    std::shared_ptr<platform::Executor> mainQueue_;
    zephcore::LatencyOrdering* ordering_;
};
