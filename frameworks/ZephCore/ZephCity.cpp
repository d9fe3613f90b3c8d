/*
 * Defines the JSON field table of a city, including its nested data centres, protocols and DNS
 * pairings, and instantiates the model base for it.
 */
#include "frameworks/ZephCore/ZephCity.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephCity::visitFields(Visitor& visit, Self& self) {
    visit("cityId", self.cityId);
    visit("name", self.name);
    visit("country", self.country);
    visit("countryId", self.countryId);
    visit("data_centers", self.data_centers);
    visit("protocols", self.protocols);
    visit("custom_attributes", self.custom_attributes);
    visit("cityProtocolDns", self.cityProtocolDns);
    visit("active", self.active);
    // Part of the table, so a measured latency is visited like the other fields.
    visit("latency", self.latency);
}

template class ZephModel<ZephCity>;

} // namespace zephcore
