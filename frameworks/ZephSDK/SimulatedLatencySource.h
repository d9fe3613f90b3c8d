#pragma once

#include "frameworks/ZephCore/LatencySource.h"

namespace zephsdk {

// Latencies for a simulated network: a fixed figure per data centre between 12 and 240 ms,
// derived from its id and host name, so that orderings are stable from run to run.
class SimulatedLatencySource final : public zephcore::LatencySource {
public:
    std::optional<std::int64_t> measure(const zephcore::ZephDatacenters& dataCenter) override;
};

} // namespace zephsdk
