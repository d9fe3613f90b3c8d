#pragma once

#include "frameworks/ZephCore/ZephDatacenters.h"

#include <cstdint>
#include <optional>

namespace zephcore {

// Where the latency ordering gets its figures: a real probe, or figures that tests and the
// simulated VPN engine supply.
class LatencySource {
public:
    virtual ~LatencySource() = default;

    // The latency to the data centre in milliseconds, or nothing when it can't be measured.
    // Called from the ordering's worker threads, for several data centres at once.
    virtual std::optional<std::int64_t> measure(const ZephDatacenters& dataCenter) = 0;
};

} // namespace zephcore
