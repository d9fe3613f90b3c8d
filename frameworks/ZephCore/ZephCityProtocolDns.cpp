/*
 * Puts the city's id in front of the pairing fields it shares with the channel and country
 * variants.
 */
#include "frameworks/ZephCore/ZephCityProtocolDns.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephCityProtocolDns::visitFields(Visitor& visit, Self& self) {
    visit("cityId", self.cityId);
    visitPairingFields(visit, self);
}

template class ZephModel<ZephCityProtocolDns>;

} // namespace zephcore
