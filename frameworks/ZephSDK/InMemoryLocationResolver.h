#pragma once

#include "frameworks/ZephSDK/LocationResolver.h"

#include <map>
#include <mutex>

namespace zephsdk {

// A resolver over countries held in memory, answering at once on the caller's thread. Every
// active country with data centres serves smart connections, whatever the tags.
class InMemoryLocationResolver final : public LocationResolver {
public:
    InMemoryLocationResolver() = default;
    explicit InMemoryLocationResolver(
        std::vector<std::shared_ptr<zephcore::ZephCountry>> countries);

    void setCountries(std::vector<std::shared_ptr<zephcore::ZephCountry>> countries);
    // Where the dedicated host of that name is.
    void setHost(const std::string& hostName, Host host);

    void findCountry(const std::string& slug, CountryResponse response) override;
    void findCity(std::int64_t cityId, CityResponse response) override;
    void smartConnectCountries(const std::vector<std::int64_t>& tags,
                               CountriesResponse response) override;
    void findHost(const std::string& hostName, HostResponse response) override;

private:
    std::vector<std::shared_ptr<zephcore::ZephCountry>> snapshot() const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<zephcore::ZephCountry>> countries_;
    std::map<std::string, Host> hosts_;
};

} // namespace zephsdk
