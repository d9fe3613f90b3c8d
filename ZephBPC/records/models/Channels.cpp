/*
 * Describes the Channels record class by tying each stored field name to a member, with channelId
 * as the primary key.
 */
#include "ZephBPC/records/models/Channels.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Channels::descriptor() {
    // A function-local static is initialised once, even when several threads make the first call
    // together; later calls return the same object.
    static const platform::objectstore::RecordClass cls =
        describe("Channels")
            .field("channelId", &Channels::channelId)
            .field("name", &Channels::name)
            .field("protocols", &Channels::protocols)
            .field("custom_attributes", &Channels::custom_attributes)
            .field("channelProtocolDns", &Channels::channelProtocolDns)
            .field("active", &Channels::active)
            .primaryKey("channelId")
            .build();
    return cls;
}

} // namespace zephbpc
