/*
 * Gives the JSON keys of a reseller: a whole number, a text that may be absent, and a flag.
 */
#include "frameworks/ZephCore/ZephReseller.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephReseller::visitFields(Visitor& visit, Self& self) {
    visit("resellerId", self.resellerId);
    visit("resellerUId", self.resellerUId);
    visit("active", self.active);
}

template class ZephModel<ZephReseller>;

} // namespace zephcore
