/*
 * Describes a VPN protocol to the object store, keyed by its name, so the name identifies the
 * record among the stored protocols.
 */
#include "ZephBPC/records/models/Protocols.h"

#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Dns.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Protocols::descriptor() {
    // protocolSwitch links back to this same class, and two protocols may list each other. Code
    // that follows these links needs its own stop, or it can run in a circle.
    static const platform::objectstore::RecordClass cls =
        describe("Protocols")
            .field("protocol", &Protocols::protocol)
            .field("port_number", &Protocols::port_number)
            .field("multiport_range", &Protocols::multiport_range)
            .field("configuration", &Protocols::configuration)
            .field("multiport_supported", &Protocols::multiport_supported)
            .field("protocolSwitch", &Protocols::protocolSwitch)
            .field("custom_attributes", &Protocols::custom_attributes)
            .field("dns", &Protocols::dns)
            .field("active", &Protocols::active)
            .primaryKey("protocol")
            .build();
    return cls;
}

} // namespace zephbpc
