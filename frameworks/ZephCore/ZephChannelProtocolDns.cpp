/*
 * Joins the channel's id and the pairing fields shared with the city and country variants into one
 * JSON field table.
 */
#include "frameworks/ZephCore/ZephChannelProtocolDns.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephChannelProtocolDns::visitFields(Visitor& visit, Self& self) {
    visit("channelId", self.channelId);
    visitPairingFields(visit, self);
}

template class ZephModel<ZephChannelProtocolDns>;

} // namespace zephcore
