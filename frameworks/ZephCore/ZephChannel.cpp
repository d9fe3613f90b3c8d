/*
 * Maps a channel to its JSON keys, with protocols, attributes and DNS pairings as nested lists;
 * the model base is instantiated here, where the field table's body is visible.
 */
#include "frameworks/ZephCore/ZephChannel.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephChannel::visitFields(Visitor& visit, Self& self) {
    visit("channelId", self.channelId);
    visit("name", self.name);
    visit("protocols", self.protocols);
    visit("custom_attributes", self.custom_attributes);
    visit("channelProtocolDns", self.channelProtocolDns);
    visit("active", self.active);
}

template class ZephModel<ZephChannel>;

} // namespace zephcore
