#pragma once

#include "frameworks/ZephCore/ZephLocation.h"
#include "frameworks/ZephSDK/LocationResolver.h"
#include "frameworks/ZephSDK/ZephProperties.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephsdk {

// The server an attempt dials and where it is.
struct ResolvedTarget {
    std::string serverAddress; // host name, or the address when the inventory gives no name
    std::string serverIp;
    std::string nasIdentifier;
    // Where the server is, as far as known: a country with its slug, name and latency, a city
    // with its id, name and country slug.
    std::shared_ptr<const zephcore::ZephCountry> country;
    std::shared_ptr<const zephcore::ZephCity> city;
    bool filtered = false;
    std::string findingMethod = "Direct";
    std::shared_ptr<const nlohmann::json> findingResponse;

    // A new location object for the host: city, country, the server's address and NAS id.
    std::shared_ptr<zephcore::ZephLocation> location() const;
};

// "Country", "City", "DedicatedHost" or "SmartConnect": the kind of the properties' target.
std::string connectionMethod(const ZephProperties& properties);

using ResolveResponse =
    std::function<void(std::optional<ResolvedTarget> target, std::optional<platform::Error> error)>;

// Finds the server to dial for the properties' target: a country's or city's data centres (the
// resolver's, or the given object's when the resolver doesn't know it), a dedicated host as
// given (where the resolver places it), or the first country of the latency ordering of the smart-connect countries that has
// a server the filters allow. The response is called once, on any thread; errors are
// ZephVPNError::locationNotFound or noServerAvailable (the resolver's error inside).
void resolveTarget(std::shared_ptr<const ZephProperties> properties,
                   std::shared_ptr<LocationResolver> resolver, ResolveResponse response);

// A country, the first of the latency ordering of the countries that serve `tags`, for
// recommending. Called once, on any thread.
using RecommendResponse = std::function<void(std::shared_ptr<zephcore::ZephCountry> country,
                                             std::optional<platform::Error> error)>;
void recommendCountry(std::shared_ptr<LocationResolver> resolver, std::vector<std::int64_t> tags,
                      RecommendResponse response);

} // namespace zephsdk
