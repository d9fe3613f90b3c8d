/*
 * Field table of one custom attribute value; the attribute's definition is visited through a
 * shared pointer, which is null until one is set.
 */
#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephCustomAttributeObjects::visitFields(Visitor& visit, Self& self) {
    visit("customAttributeId", self.customAttributeId);
    visit("masterCustomAttribute", self.masterCustomAttribute);
    visit("value", self.value);
    visit("active", self.active);
}

template class ZephModel<ZephCustomAttributeObjects>;

} // namespace zephcore
