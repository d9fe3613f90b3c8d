/*
 * Ties each JSON key of a group to its member in one table, from which ZephModel's decoding and
 * encoding work.
 */
#include "frameworks/ZephCore/ZephGroups.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephGroups::visitFields(Visitor& visit, Self& self) {
    visit("groupId", self.groupId);
    visit("name", self.name);
    visit("parent_group_id", self.parent_group_id);
    visit("custom_attributes", self.custom_attributes);
    visit("protocols", self.protocols);
    visit("channels", self.channels);
    visit("countries", self.countries);
    visit("packages", self.packages);
    visit("cities", self.cities);
    visit("purposes", self.purposes);
    visit("active", self.active);
}

// The table's definition is visible only in this file, so the model's code has to be instantiated
// here.
template class ZephModel<ZephGroups>;

} // namespace zephcore
