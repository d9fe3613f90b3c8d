/*
 * Gives the JSON keys of a purpose; its pairings are nested objects.
 */
#include "frameworks/ZephCore/ZephPurposes.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephPurposes::visitFields(Visitor& visit, Self& self) {
    visit("purposeId", self.purposeId);
    visit("name", self.name);
    visit("countries", self.countries);
    visit("protocols", self.protocols);
    visit("custom_attributes", self.custom_attributes);
    // Each pairing carries a purposeId of its own, which nothing here checks against the one
    // above.
    visit("purposeProtocolDns", self.purposeProtocolDns);
    visit("active", self.active);
}

template class ZephModel<ZephPurposes>;

} // namespace zephcore
