/*
 * Defines the JSON field table of a country, which nests its cities, data centres and DNS
 * pairings, and adds an extra decoding step for the one flag that has two spellings.
 */
#include "frameworks/ZephCore/ZephCountry.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephCountry::visitFields(Visitor& visit, Self& self) {
    visit("country", self.country);
    visit("name", self.name);
    visit("cities", self.cities);
    visit("latitude", self.latitude);
    visit("longitude", self.longitude);
    visit("latency", self.latency);
    visit("rank", self.rank);
    visit("iso_code", self.iso_code);
    visit("isSmartDialingSupported", self.isSmartDialingSupported);
    visit("is_virtual", self.isVirtual);
    visit("acknowledgement_server", self.acknowledgement_server);
    visit("dataCenters", self.dataCenters);
    visit("protocols", self.protocols);
    visit("custom_attributes", self.custom_attributes);
    visit("countryProtocolDns", self.countryProtocolDns);
    visit("active", self.active);
}

// Without a value under `isVirtual` the flag stays as it was; a value found there replaces it, so
// a record with only `isVirtual` set to true still sets the flag.
void ZephCountry::decodeExtra(const nlohmann::json& json, ZephCountry& country) {
    // The stored record's own form names the flag after the field.
    if (auto isVirtual = platform::json::optBool(json, "isVirtual"))
        country.isVirtual = *isVirtual;
}

template class ZephModel<ZephCountry>;

} // namespace zephcore
