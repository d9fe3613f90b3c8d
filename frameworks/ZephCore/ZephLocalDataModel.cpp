/*
 * Lists the JSON keys of the whole inventory record, whose lists and links lead to the tables of
 * the other model classes.
 */
#include "frameworks/ZephCore/ZephLocalDataModel.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephLocalDataModel::visitFields(Visitor& visit, Self& self) {
    visit("id", self.id);
    // A link, unlike the lists below: when null it is left out of the JSON, while an empty list is
    // still written.
    visit("reseller", self.reseller);
    visit("ovpn_configuration", self.ovpn_configuration);
    visit("default_account", self.default_account);
    visit("custom_attributes", self.custom_attributes);
    visit("protocols", self.protocols);
    visit("data_centers", self.data_centers);
    visit("dns", self.dns);
    visit("packages", self.packages);
    visit("groups", self.groups);
    visit("channels", self.channels);
    visit("countries", self.countries);
    visit("cities", self.cities);
    visit("purposes", self.purposes);
    visit("timestamp", self.timestamp);
}

template class ZephModel<ZephLocalDataModel>;

} // namespace zephcore
