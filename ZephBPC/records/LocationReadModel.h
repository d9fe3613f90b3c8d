#pragma once

#include "platform/objectstore/ObjectStore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zephcore {
class ZephCountry;
class ZephCity;
} // namespace zephcore

namespace zephbpc {

// The application's location lookups held in memory: the active countries and cities as core
// models, in the database's order, with the countries and cities of each protocol (by their
// active protocol-DNS links), the cities of each country and each city by id. Built from one
// committed state of the database; the answers are the ones the repositories read from it.
// Lookups by code or protocol name ignore letter case (Unicode upper case).
//
// The models are shared by every answer given from one build: callers must not change them.
class LocationReadModel {
public:
    using Countries = std::vector<std::shared_ptr<zephcore::ZephCountry>>;
    using Cities = std::vector<std::shared_ptr<zephcore::ZephCity>>;

    static platform::objectstore::Result<std::shared_ptr<const LocationReadModel>>
    build(platform::objectstore::ObjectStore& store);

    const Countries& countries() const { return countries_; }
    // The first active country whose code is that code.
    std::shared_ptr<zephcore::ZephCountry> country(const std::string& code) const;
    Countries countriesOfProtocol(const std::string& protocol) const;

    const Cities& cities() const { return cities_; }
    std::shared_ptr<zephcore::ZephCity> city(std::int64_t cityId) const;
    Cities citiesOfCountry(const std::string& code) const;
    Cities citiesOfProtocol(const std::string& protocol) const;

private:
    Countries countries_;
    Cities cities_;
    std::unordered_map<std::string, std::shared_ptr<zephcore::ZephCountry>> countryByCode_;
    std::unordered_map<std::string, Countries> countriesByProtocol_;
    std::unordered_map<std::int64_t, std::shared_ptr<zephcore::ZephCity>> cityById_;
    std::unordered_map<std::string, Cities> citiesByCountry_;
    std::unordered_map<std::string, Cities> citiesByProtocol_;
};

} // namespace zephbpc
