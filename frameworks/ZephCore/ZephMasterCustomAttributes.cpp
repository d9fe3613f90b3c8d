/*
 * Gives the JSON keys of a custom attribute's definition; the three texts may be absent, while the
 * flag is always written.
 */
#include "frameworks/ZephCore/ZephMasterCustomAttributes.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephMasterCustomAttributes::visitFields(Visitor& visit, Self& self) {
    visit("id", self.id);
    visit("attribute", self.attribute);
    visit("datatype", self.datatype);
    visit("active", self.active);
}

template class ZephModel<ZephMasterCustomAttributes>;

} // namespace zephcore
