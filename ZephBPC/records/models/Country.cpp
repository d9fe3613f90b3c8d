/*
 * Describes the Country record class, which links a country to its cities, data centres,
 * protocols, custom attributes and protocol-DNS pairings. The primary key is the country slug, not
 * a number as in City.
 */
#include "ZephBPC/records/models/Country.h"

#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Country::descriptor() {
    // Only isVirtual passes a second name, "is_virtual", beside its field name; the other fields
    // pass one. The key member starts as an empty string, so countries whose slug is not set all
    // carry the same key.
    static const platform::objectstore::RecordClass cls =
        describe("Country")
            .field("country", &Country::country)
            .field("name", &Country::name)
            .field("cities", &Country::cities)
            .field("latitude", &Country::latitude)
            .field("longitude", &Country::longitude)
            .field("latency", &Country::latency)
            .field("rank", &Country::rank)
            .field("iso_code", &Country::iso_code)
            .field("isSmartDialingSupported", &Country::isSmartDialingSupported)
            .field("isVirtual", &Country::isVirtual, "is_virtual")
            .field("acknowledgement_server", &Country::acknowledgement_server)
            .field("dataCenters", &Country::dataCenters)
            .field("protocols", &Country::protocols)
            .field("custom_attributes", &Country::custom_attributes)
            .field("countryProtocolDns", &Country::countryProtocolDns)
            .field("active", &Country::active)
            .primaryKey("country")
            .build();
    return cls;
}

} // namespace zephbpc
