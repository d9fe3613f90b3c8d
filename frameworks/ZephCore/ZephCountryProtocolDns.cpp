/*
 * Keys a protocol-DNS pairing by the country's optional text, where the channel and city variants
 * use a numeric id.
 */
#include "frameworks/ZephCore/ZephCountryProtocolDns.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephCountryProtocolDns::visitFields(Visitor& visit, Self& self) {
    visit("country", self.country);
    visitPairingFields(visit, self);
}

template class ZephModel<ZephCountryProtocolDns>;

} // namespace zephcore
