/*
 * Turns the target of a connection into one server to dial. resolveTarget picks a path by the kind
 * of target; the country, city and smart-connect paths ask the resolver for data centres, let
 * DialPlan choose one under the server filters and fill the result through targetAt, while a
 * dedicated host is taken by name. Work continues in callbacks that hold their own copies of the
 * response and of the shared pointers, because the resolver may answer later and on another
 * thread. Nothing is kept between calls. recommendCountry shares the smart-connect ordering but
 * stops at the first country.
 */
#include "frameworks/ZephSDK/TargetResolution.h"

#include "frameworks/ZephCore/LatencyOrdering.h"
#include "frameworks/ZephSDK/DialPlan.h"
#include "frameworks/ZephSDK/ZephVPNError.h"

#include <nlohmann/json.hpp>

namespace zephsdk {

namespace {

using zephcore::ZephCity;
using zephcore::ZephCountry;
using zephcore::ZephDatacenters;

// The outer code tells the caller what failed in this engine's terms, and the resolver's own
// error, if there is one, stays reachable as the underlying error.
platform::Error wrapped(ZephVPNError code, const std::optional<platform::Error>& inner) {
    auto error = makeError(code);
    if (inner)
        error.underlying = std::make_shared<const platform::Error>(*inner);
    return error;
}

// A new object with only slug, name and latency. Results carry this copy so that they neither hold
// on to the inventory's data centres and cities nor change with its objects.
std::shared_ptr<ZephCountry> briefCountry(const ZephCountry& country) {
    auto brief = std::make_shared<ZephCountry>();
    brief->country = country.country;
    brief->name = country.name;
    brief->latency = country.latency;
    return brief;
}

std::shared_ptr<ZephCity> briefCity(const ZephCity& city) {
    auto brief = std::make_shared<ZephCity>();
    brief->cityId = city.cityId;
    brief->name = city.name;
    brief->country = city.country;
    brief->latency = city.latency;
    return brief;
}

// The city of `cities` that has the data centre.
std::shared_ptr<ZephCity> cityWith(const std::vector<std::shared_ptr<ZephCity>>& cities,
                                   std::int64_t dataCenterId) {
    // Null cities and data centres are passed over and the first match wins. Null means that no
    // city lists the data centre; callers then leave the target's city unset.
    for (const auto& city : cities)
        if (city)
            for (const auto& dc : city->data_centers)
                if (dc && dc->dataCenterId == dataCenterId)
                    return city;
    return nullptr;
}

// Needs a choice with a data centre, as it is dereferenced unchecked. The address falls back from
// host name to IP, and has to be set before serverIp, which is simulated from it when the data
// centre has no IP.
ResolvedTarget targetAt(const DialPlan::ServerChoice& choice) {
    const ZephDatacenters& dc = *choice.dataCenter;
    ResolvedTarget target;
    target.serverAddress = dc.hostname.value_or(dc.ip.value_or(""));
    target.serverIp = dc.ip ? *dc.ip : DialPlan::simulatedAddress(target.serverAddress);
    target.nasIdentifier = DialPlan::nasIdentifier(dc);
    target.filtered = choice.filtered;
    return target;
}

void resolveDedicatedHost(const ZephProperties& properties,
                          const std::shared_ptr<LocationResolver>& resolver,
                          ResolveResponse response) {
    // Copied because the properties arrive by reference and the resolver may answer after the
    // caller has returned.
    const std::string host = *properties.dedicatedHostName();
    // This path reports no error: with nothing known of the host, the name itself is dialled, its
    // IP is simulated and the country stays unset.
    auto found = [host, response](LocationResolver::Host known) {
        ResolvedTarget target;
        target.serverAddress = host;
        target.serverIp = known.address.value_or(DialPlan::simulatedAddress(host));
        target.nasIdentifier = host;
        if (known.country)
            target.country = briefCountry(*known.country);
        response(std::move(target), std::nullopt);
    };
    if (resolver)
        resolver->findHost(host, std::move(found));
    else
        found({});
}

void resolveCountry(const std::shared_ptr<const ZephProperties>& properties,
                    const std::shared_ptr<LocationResolver>& resolver, ResolveResponse response) {
    auto given = properties->country();
    auto found = [properties, given, response](std::shared_ptr<ZephCountry> country,
                                               std::optional<platform::Error> error) {
        // The caller's own object steps in only if it brings data centres; the resolver's error is
        // then dropped. Without them there is nothing to dial, and the error is passed on below.
        if (!country && !given->dataCenters.empty())
            country = given;
        if (!country)
            return response(std::nullopt, wrapped(ZephVPNError::locationNotFound, error));
        auto choice = DialPlan::chooseServer(country->dataCenters, properties->serverFilters);
        // A known country without a usable server is a different error from an unknown one, so
        // callers can tell the two apart.
        if (!choice)
            return response(std::nullopt, makeError(ZephVPNError::noServerAvailable));
        ResolvedTarget target = targetAt(*choice);
        target.country = briefCountry(*country);
        if (auto city = cityWith(country->cities, choice->dataCenter->dataCenterId))
            target.city = briefCity(*city);
        response(std::move(target), std::nullopt);
    };
    // With no resolver or no slug there is nothing to look up. Calling the same continuation with
    // null leads to the fallback on the given object.
    if (resolver && given->country)
        resolver->findCountry(*given->country, std::move(found));
    else
        found(nullptr, std::nullopt);
}

// Makes up to two lookups in sequence: the city, which decides the server, and then its country,
// which only adds the name and latency. Only the first can make the resolution fail.
void resolveCity(const std::shared_ptr<const ZephProperties>& properties,
                 const std::shared_ptr<LocationResolver>& resolver, ResolveResponse response) {
    auto given = properties->city();
    auto found = [properties, given, resolver, response](std::shared_ptr<ZephCity> city,
                                                         std::optional<platform::Error> error) {
        if (!city && !given->data_centers.empty())
            city = given;
        if (!city)
            return response(std::nullopt, wrapped(ZephVPNError::locationNotFound, error));
        auto choice = DialPlan::chooseServer(city->data_centers, properties->serverFilters);
        if (!choice)
            return response(std::nullopt, makeError(ZephVPNError::noServerAvailable));
        ResolvedTarget target = targetAt(*choice);
        target.city = briefCity(*city);
        // The country's name, when the inventory knows the country.
        auto named = [target, slug = city->country,
                      response](std::shared_ptr<ZephCountry> country,
                                std::optional<platform::Error>) mutable {
            // The error of this second lookup is ignored, since the server is already chosen. The
            // target then gets a country with just the city's slug, so its country pointer is set
            // for every resolved city.
            if (country) {
                target.country = briefCountry(*country);
            } else {
                auto bare = std::make_shared<ZephCountry>();
                bare->country = slug;
                target.country = bare;
            }
            response(std::move(target), std::nullopt);
        };
        if (resolver && city->country)
            resolver->findCountry(*city->country, std::move(named));
        else
            named(nullptr, std::nullopt);
    };
    if (resolver)
        resolver->findCity(given->cityId, std::move(found));
    else
        found(nullptr, std::nullopt);
}

// The smart-connect countries in latency order; an error when there are none.
void orderedSmartConnectCountries(
    const std::shared_ptr<LocationResolver>& resolver, const std::vector<std::int64_t>& tags,
    std::function<void(std::vector<std::shared_ptr<ZephCountry>>, std::optional<platform::Error>)>
        response) {
    // Unlike a country or a city, a smart-connect target brings no data centres of its own to fall
    // back on, so a resolver is required.
    if (!resolver)
        return response({}, makeError(ZephVPNError::locationNotFound));
    resolver->smartConnectCountries(tags, [response](
                                              std::vector<std::shared_ptr<ZephCountry>> countries,
                                              std::optional<platform::Error> error) {
        // An empty list counts as a failure even when the resolver gave no error; a list with
        // countries is used even if an error came with it.
        if (countries.empty())
            return response({}, wrapped(ZephVPNError::locationNotFound, error));
        zephcore::getOptimizedCountries(
            countries, [response](std::optional<std::vector<std::shared_ptr<ZephCountry>>> ordered,
                                  std::optional<platform::Error> error) {
                // Keeps the promise callers depend on: they receive either an error or at least
                // one country. recommendCountry takes the front of the list without checking.
                if (!ordered || ordered->empty())
                    return response({}, wrapped(ZephVPNError::locationNotFound, error));
                response(std::move(*ordered), std::nullopt);
            });
    });
}

void resolveSmartConnect(const std::shared_ptr<const ZephProperties>& properties,
                         const std::shared_ptr<LocationResolver>& resolver,
                         ResolveResponse response) {
    orderedSmartConnectCountries(
        resolver, properties->smartConnectTags(),
        [properties, response](std::vector<std::shared_ptr<ZephCountry>> ordered,
                               std::optional<platform::Error> error) {
            // Already wrapped as locationNotFound by the ordering step, so it is passed on as it
            // is.
            if (error)
                return response(std::nullopt, error);
            // Records the first three countries of the ordering before filters are applied. If the
            // filters rule out those three and the fourth is dialled, the list still shows the
            // first three and not the chosen one.
            nlohmann::json servers = nlohmann::json::array();
            for (std::size_t i = 0; i < ordered.size() && i < 3; ++i)
                servers.push_back({{"country", ordered[i]->country.value_or("")},
                                   {"name", ordered[i]->name.value_or("")},
                                   {"latency", ordered[i]->latency}});
            // Whether the filters ruled out a country ordered before the chosen one.
            bool skipped = false;
            for (const auto& country : ordered) {
                auto choice =
                    DialPlan::chooseServer(country->dataCenters, properties->serverFilters);
                if (!choice) {
                    // Choosing again without filters tells a country the filters ruled out from
                    // one that has no server anyway. Say A has no data centres, B has only
                    // excluded ones and C is usable: A leaves skipped false, B sets it, and C is
                    // reported as filtered. With only A ahead of C, C keeps the flag chooseServer
                    // gave it.
                    skipped =
                        skipped || DialPlan::chooseServer(country->dataCenters, {}).has_value();
                    continue;
                }
                choice->filtered = choice->filtered || skipped;
                ResolvedTarget target = targetAt(*choice);
                target.country = briefCountry(*country);
                if (auto city = cityWith(country->cities, choice->dataCenter->dataCenterId))
                    target.city = briefCity(*city);
                target.findingMethod = "LatencyOrdering";
                // Moving servers out inside the loop works only because the function returns right
                // after; a further pass would find the list emptied.
                target.findingResponse = std::make_shared<const nlohmann::json>(
                    nlohmann::json{{"body", {{"servers", std::move(servers)}}}});
                return response(std::move(target), std::nullopt);
            }
            // Reached when no country in the ordering gave a choice under the filters.
            response(std::nullopt, makeError(ZephVPNError::noServerAvailable));
        });
}

} // namespace

// Country and city are copied again, so a caller may change the returned location without touching
// this target. Either stays unset when it is unknown.
std::shared_ptr<zephcore::ZephLocation> ResolvedTarget::location() const {
    auto location = std::make_shared<zephcore::ZephLocation>();
    if (country)
        location->country = briefCountry(*country);
    if (city)
        location->city = briefCity(*city);
    location->ip = serverIp;
    location->server = std::make_shared<zephcore::Server>();
    location->server->nasIdentifier = nasIdentifier;
    return location;
}

// Tests the kinds in the same order as resolveTarget, so the reported method matches the path
// taken; a new kind has to be added to both.
std::string connectionMethod(const ZephProperties& properties) {
    if (properties.country())
        return "Country";
    if (properties.city())
        return "City";
    if (properties.dedicatedHostName())
        return "DedicatedHost";
    return "SmartConnect";
}

// The properties must not be null. The response can run before this function returns, for instance
// when there is no resolver, so callers should not hold a lock that the response also takes.
void resolveTarget(std::shared_ptr<const ZephProperties> properties,
                   std::shared_ptr<LocationResolver> resolver, ResolveResponse response) {
    if (properties->country())
        resolveCountry(properties, resolver, std::move(response));
    else if (properties->city())
        resolveCity(properties, resolver, std::move(response));
    else if (properties->dedicatedHostName())
        resolveDedicatedHost(*properties, resolver, std::move(response));
    else
        resolveSmartConnect(properties, resolver, std::move(response));
}

void recommendCountry(std::shared_ptr<LocationResolver> resolver, std::vector<std::int64_t> tags,
                      RecommendResponse response) {
    orderedSmartConnectCountries(
        resolver, tags,
        [response](std::vector<std::shared_ptr<ZephCountry>> ordered,
                   std::optional<platform::Error> error) {
            // Adds a second layer: noRecommendedLocation outside, locationNotFound inside it and,
            // below that, the resolver's error if there was one.
            if (error)
                return response(nullptr, wrapped(ZephVPNError::noRecommendedLocation, error));
            response(briefCountry(*ordered.front()), std::nullopt);
        });
}

} // namespace zephsdk
