/*
 * Gives the JSON keys of a package, its limits and the lists of entities it takes in.
 */
#include "frameworks/ZephCore/ZephPackages.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephPackages::visitFields(Visitor& visit, Self& self) {
    visit("packageId", self.packageId);
    visit("name", self.name);
    visit("multi_login", self.multi_login);
    // This limit is a text, so a JSON number here fails to decode; bandwidth below is the reverse
    // and takes only a whole number.
    visit("session_limit", self.session_limit);
    visit("bandwidth", self.bandwidth);
    visit("accounts", self.accounts);
    visit("concurrent_users", self.concurrent_users);
    visit("protocols", self.protocols);
    visit("channels", self.channels);
    visit("countries", self.countries);
    visit("cities", self.cities);
    visit("purposes", self.purposes);
    visit("custom_attributes", self.custom_attributes);
    visit("active", self.active);
}

template class ZephModel<ZephPackages>;

} // namespace zephcore
