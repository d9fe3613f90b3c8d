#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct City;
struct CountryProtocolDns;
struct CustomAttributeObjects;
struct Datacenters;
struct Protocols;

// A country of the inventory (its slug, stored in upper case) with its cities, data centres,
// protocols, custom attributes and protocol-DNS links.
struct Country : RepositoryModel<Country> {
    std::optional<std::string> country = std::string();
    std::optional<std::string> name = std::string();
    std::vector<std::shared_ptr<City>> cities;
    double latitude = 0.0;
    double longitude = 0.0;
    std::int64_t latency = 0;
    std::int64_t rank = 0;
    std::optional<std::string> iso_code = std::string();
    bool isSmartDialingSupported = false;
    bool isVirtual = false;
    std::optional<std::string> acknowledgement_server;
    std::vector<std::shared_ptr<Datacenters>> dataCenters;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<CountryProtocolDns>> countryProtocolDns;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
