/*
 * Describes the record class of the channel pairing, adding channelId to what describePairing sets
 * up.
 */
#include "ZephBPC/records/models/ChannelProtocolDns.h"

#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& ChannelProtocolDns::descriptor() {
    // Built on the first call and reused afterwards.
    static const platform::objectstore::RecordClass cls =
        describePairing("ChannelProtocolDns", "channelId", &ChannelProtocolDns::channelId);
    return cls;
}

} // namespace zephbpc
