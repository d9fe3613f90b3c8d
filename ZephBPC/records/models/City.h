#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct CityProtocolDns;
struct CustomAttributeObjects;
struct Datacenters;
struct Protocols;

// A city with its data centres, protocols, custom attributes and protocol-DNS links; `country`
// is the slug of its country.
struct City : RepositoryModel<City> {
    std::int64_t cityId = 0;
    std::optional<std::string> name;
    std::optional<std::string> country;
    std::int64_t countryId = 0;
    std::vector<std::shared_ptr<Datacenters>> data_centers;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<CityProtocolDns>> cityProtocolDns;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
