/*
 * Makes a new simulated source per call, so separately default-built settings do not share one.
 */
#include "frameworks/ZephSDK/ZephEngineSettings.h"

#include "frameworks/ZephSDK/SimulatedLatencySource.h"

namespace zephsdk {

std::shared_ptr<zephcore::LatencySource> ZephEngineSettings::defaultLatencySource() {
    return std::make_shared<SimulatedLatencySource>();
}

} // namespace zephsdk
