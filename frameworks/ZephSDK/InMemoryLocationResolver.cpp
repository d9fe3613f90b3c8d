/*
 * Answers location lookups from a country list and a host table held in memory. Each lookup calls
 * its response before returning, on the caller's thread. One mutex guards both containers and is
 * held only while they are copied, read or replaced, never during a response, so a response may
 * call back into the resolver without deadlock.
 */
#include "frameworks/ZephSDK/InMemoryLocationResolver.h"

#include "frameworks/ZephSDK/ZephVPNError.h"

namespace zephsdk {

InMemoryLocationResolver::InMemoryLocationResolver(
    std::vector<std::shared_ptr<zephcore::ZephCountry>> countries)
    : countries_(std::move(countries)) {}

void InMemoryLocationResolver::setCountries(
    std::vector<std::shared_ptr<zephcore::ZephCountry>> countries) {
    std::lock_guard lock(mutex_);
    countries_ = std::move(countries);
}

// Copies the list of pointers, not the countries: a lookup under way keeps its own list alive when
// `setCountries` swaps in another, but the country objects are shared.
std::vector<std::shared_ptr<zephcore::ZephCountry>> InMemoryLocationResolver::snapshot() const {
    std::lock_guard lock(mutex_);
    return countries_;
}

void InMemoryLocationResolver::findCountry(const std::string& slug, CountryResponse response) {
    for (const auto& country : snapshot())
        if (country && country->country == slug) {
            response(country, std::nullopt);
            return;
        }
    response(nullptr, makeError(ZephVPNError::locationNotFound));
}

void InMemoryLocationResolver::findCity(std::int64_t cityId, CityResponse response) {
    for (const auto& country : snapshot()) {
        if (!country)
            continue;
        for (const auto& city : country->cities)
            if (city && city->cityId == cityId) {
                response(city, std::nullopt);
                return;
            }
    }
    response(nullptr, makeError(ZephVPNError::locationNotFound));
}

// The ids are not used. When no country qualifies, the response gets an empty list and no error.
void InMemoryLocationResolver::smartConnectCountries(const std::vector<std::int64_t>&,
                                                     CountriesResponse response) {
    std::vector<std::shared_ptr<zephcore::ZephCountry>> serving;
    for (const auto& country : snapshot())
        if (country && country->active && !country->dataCenters.empty())
            serving.push_back(country);
    response(std::move(serving), std::nullopt);
}

void InMemoryLocationResolver::setHost(const std::string& hostName, Host host) {
    std::lock_guard lock(mutex_);
    hosts_[hostName] = std::move(host);
}

void InMemoryLocationResolver::findHost(const std::string& hostName, HostResponse response) {
    // An unknown name leaves this default-constructed and is answered with it. The inner scope
    // releases the lock before the response runs.
    Host found;
    {
        std::lock_guard lock(mutex_);
        if (auto it = hosts_.find(hostName); it != hosts_.end())
            found = it->second;
    }
    response(std::move(found));
}

} // namespace zephsdk
