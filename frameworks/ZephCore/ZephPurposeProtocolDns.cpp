/*
 * Puts the purpose's key in front of the fields that the pairing classes share, in one flat JSON
 * object.
 */
#include "frameworks/ZephCore/ZephPurposeProtocolDns.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephPurposeProtocolDns::visitFields(Visitor& visit, Self& self) {
    visit("purposeId", self.purposeId);
    visitPairingFields(visit, self);
}

template class ZephModel<ZephPurposeProtocolDns>;

} // namespace zephcore
