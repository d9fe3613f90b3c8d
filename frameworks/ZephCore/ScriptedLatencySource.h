#pragma once

#include "frameworks/ZephCore/LatencySource.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace zephcore {

// Latencies set by data-centre id; a data centre without a figure can't be measured.
class ScriptedLatencySource final : public LatencySource {
public:
    void setLatency(std::int64_t dataCenterId, std::optional<std::int64_t> milliseconds);
    // How many data centres were measured so far.
    int measureCount() const;

    std::optional<std::int64_t> measure(const ZephDatacenters& dataCenter) override;

private:
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::optional<std::int64_t>> latencies_;
    int measureCount_ = 0;
};

} // namespace zephcore
