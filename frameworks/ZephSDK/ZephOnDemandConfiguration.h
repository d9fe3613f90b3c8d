#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephsdk {

// The connect-on-demand rules the host gives the engine.
struct ZephOnDemandConfiguration {
    bool onDemandRulesEnabled = false;
    // The domains whose use starts a connection; none when no list was given.
    std::optional<std::vector<std::string>> connectOnDemandMatchDomains;
};

} // namespace zephsdk
