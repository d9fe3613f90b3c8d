#pragma once

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephSDK/ZephDisconnectionType.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephsdk {

// What the engine knows of a connection attempt or connection, handed to the delegate with each
// callback and kept as the manager's `zephConnectionDetails`. Each report is a new object; a
// reported one never changes.
struct ZephConnectionDetails {
    // The dialled server's address and host name (the connection's DNS name).
    std::optional<std::string> serverIp;
    std::optional<std::string> serverAddress;
    std::optional<std::string> nasIdentifier;
    // The protocol being dialled, or dialled.
    std::shared_ptr<const zephcore::ZephProtocol> protocol;
    // The dialled city (its `country` is the country's slug), when the server is in a known city.
    std::shared_ptr<const zephcore::ZephCity> city;
    // The dialled country's name.
    std::optional<std::string> country;

    bool isCancelled = false;
    bool isDisconnectedManually = false;
    ZephDisconnectionType disconnectionType = ZephDisconnectionType::dropped;
    // Server filters changed which server was chosen.
    bool isFiltered = false;
    // Dials started by this attempt so far.
    std::int32_t connectionAttempts = 0;
    // The kind of target: "Country", "City", "DedicatedHost" or "SmartConnect".
    std::optional<std::string> connectionMethod;
    // The attempt's identifier (a UUID); also the text the connect completion receives.
    std::optional<std::string> sessionId;

    // Seconds from the connect request to this report.
    double timeElapsedSinceConnect = 0;
    // Seconds from the connect request to the connection.
    double timeTakenToConnectServer = 0;
    // Seconds spent choosing the server.
    double timeTakenToFindFastestServer = 0;
    // How the server was chosen: "Direct" or "LatencyOrdering"; for the latency ordering, the
    // ordering's answer as {"body": {"servers": [{"country", "name", "latency"}, ...]}}.
    std::optional<std::string> fastestServerFindingMethod;
    std::shared_ptr<const nlohmann::json> fastestServerFindingApiResponse;
};

} // namespace zephsdk
