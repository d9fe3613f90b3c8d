/*
 * Describes the City record class: the city's own values, its links to other records, and cityId
 * as the primary key.
 */
#include "ZephBPC/records/models/City.h"

#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& City::descriptor() {
    // The list is kept by hand: a member added to City without a matching field call is absent
    // from this description. The names are strings, so renaming a member does not rename its
    // field.
    static const platform::objectstore::RecordClass cls =
        describe("City")
            .field("cityId", &City::cityId)
            .field("name", &City::name)
            .field("country", &City::country)
            .field("countryId", &City::countryId)
            .field("data_centers", &City::data_centers)
            .field("protocols", &City::protocols)
            .field("custom_attributes", &City::custom_attributes)
            .field("cityProtocolDns", &City::cityProtocolDns)
            .field("active", &City::active)
            .primaryKey("cityId")
            .build();
    return cls;
}

} // namespace zephbpc
