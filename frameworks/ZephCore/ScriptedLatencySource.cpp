/*
 * Answers latency measurements from a preset table instead of the network; one mutex guards the
 * table and the counter across threads.
 */
#include "frameworks/ZephCore/ScriptedLatencySource.h"

namespace zephcore {

void ScriptedLatencySource::setLatency(std::int64_t dataCenterId,
                                       std::optional<std::int64_t> milliseconds) {
    std::lock_guard lock(mutex_);
    latencies_[dataCenterId] = milliseconds;
}

int ScriptedLatencySource::measureCount() const {
    std::lock_guard lock(mutex_);
    return measureCount_;
}

std::optional<std::int64_t> ScriptedLatencySource::measure(const ZephDatacenters& dataCenter) {
    std::lock_guard lock(mutex_);
    ++measureCount_;
    auto it = latencies_.find(dataCenter.dataCenterId);
    // An unknown id and a stored nullopt both give nullopt, after the call was counted.
    return it == latencies_.end() ? std::nullopt : it->second;
}

} // namespace zephcore
