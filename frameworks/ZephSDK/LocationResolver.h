#pragma once

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "platform/error/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephsdk {

// Where the engine looks up the locations it dials: the server inventory. Each response is
// called exactly once, on any thread, with an object or an error.
class LocationResolver {
public:
    using CountryResponse = std::function<void(std::shared_ptr<zephcore::ZephCountry> country,
                                               std::optional<platform::Error> error)>;
    using CityResponse = std::function<void(std::shared_ptr<zephcore::ZephCity> city,
                                            std::optional<platform::Error> error)>;
    using CountriesResponse =
        std::function<void(std::vector<std::shared_ptr<zephcore::ZephCountry>> countries,
                           std::optional<platform::Error> error)>;

    // Where a dedicated host is (its country: slug and name) and the address a session on it
    // gets, as far as the resolver knows.
    struct Host {
        std::shared_ptr<zephcore::ZephCountry> country;
        std::optional<std::string> address;
    };
    using HostResponse = std::function<void(Host host)>;

    virtual ~LocationResolver() = default;

    // The country of a slug, with its data centres (`dataCenters`, each with host name and
    // address) and its cities (each with its data centres).
    virtual void findCountry(const std::string& slug, CountryResponse response) = 0;
    // The city of an id, with its data centres.
    virtual void findCity(std::int64_t cityId, CityResponse response) = 0;
    // The countries, with data centres and cities, that serve smart connections with the tags
    // (raw values of zephcore::ZephSmartConnectTag); in the inventory's order.
    virtual void smartConnectCountries(const std::vector<std::int64_t>& tags,
                                       CountriesResponse response) = 0;
    // The dedicated host of a name; by default nothing is known of it.
    virtual void findHost(const std::string& hostName, HostResponse response) {
        (void)hostName;
        response({});
    }
};

} // namespace zephsdk
