/*
 * Gives the JSON keys of a location, whose city, country and server are nested objects rather than
 * identifiers.
 */
#include "frameworks/ZephCore/ZephLocation.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephLocation::visitFields(Visitor& visit, Self& self) {
    visit("city", self.city);
    visit("country", self.country);
    visit("ip", self.ip);
    visit("server", self.server);
}

template class ZephModel<ZephLocation>;

} // namespace zephcore
