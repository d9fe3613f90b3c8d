#pragma once

#include "frameworks/ZephSDK/LocationResolver.h"

#include <memory>

namespace zephbpc {
class ZephBPCManager;
}

// The engine's locations from the inventory library: a country by its slug, a city by its id,
// and the countries that serve smart connections, as the library's queries answer them. The
// responses come on the library manager's main executor; a location the inventory does not
// hold answers zephsdk::ZephVPNError::locationNotFound with the library's error as the
// underlying one.
class ZephBPCLocationResolver final : public zephsdk::LocationResolver {
public:
    // Resolves through the manager (the library's singleton when none is given).
    explicit ZephBPCLocationResolver(std::shared_ptr<zephbpc::ZephBPCManager> manager = nullptr);

    void findCountry(const std::string& slug, CountryResponse response) override;
    void findCity(std::int64_t cityId, CityResponse response) override;
    // Every active country with data centres, in the inventory's order, whatever the tags;
    // none, with the library's error if there was one, when the inventory holds none.
    void smartConnectCountries(const std::vector<std::int64_t>& tags,
                               CountriesResponse response) override;
    // The account's dedicated server (as last fetched) when its host has that name: its
    // address and country (named as the inventory names it).
    void findHost(const std::string& hostName, HostResponse response) override;

private:
    std::shared_ptr<zephbpc::ZephBPCManager> manager() const;

    const std::shared_ptr<zephbpc::ZephBPCManager> manager_;
};
