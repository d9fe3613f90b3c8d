#pragma once

#include "frameworks/ZephCore/ZephDatacenters.h"
#include "frameworks/ZephSDK/ZephProperties.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// How an attempt dials: which protocols in which order, and which server of a location.
namespace zephsdk::DialPlan {

// The protocols to dial, in order (see ZephProperties). `known` is the engine's protocol order;
// `lastSuccessful` the protocol of its last successful dial. Nothing when the properties name a
// protocol the engine doesn't know.
std::optional<std::vector<std::string>>
protocolsToDial(const ZephProperties& properties, const std::vector<std::string>& known,
                const std::optional<std::string>& lastSuccessful);

struct ServerChoice {
    std::shared_ptr<zephcore::ZephDatacenters> dataCenter;
    // The filters changed the choice: they excluded a server or limited it to included ones.
    bool filtered = false;
};

// The server to dial among a location's data centres: the active ones with a host name or
// address that the filters don't exclude; of those, the included ones when any is; of those,
// the one with the lowest measured latency, else the first. Nothing when none is left.
std::optional<ServerChoice>
chooseServer(const std::vector<std::shared_ptr<zephcore::ZephDatacenters>>& dataCenters,
             const std::vector<std::shared_ptr<ServerFilter>>& filters);

// The NAS identifier of a data centre's server.
std::string nasIdentifier(const zephcore::ZephDatacenters& dataCenter);

// The address of a dedicated host: the host itself when it is an IP address, otherwise a fixed
// address of the benchmarking range 198.18.0.0/15 derived from the name.
std::string simulatedAddress(const std::string& host);

} // namespace zephsdk::DialPlan
