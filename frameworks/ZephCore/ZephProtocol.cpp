/*
 * Gives the JSON keys of a protocol, with its port, attributes and DNS entries.
 */
#include "frameworks/ZephCore/ZephProtocol.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephProtocol::visitFields(Visitor& visit, Self& self) {
    visit("protocol", self.protocol);
    visit("port_number", self.port_number);
    visit("multiport_range", self.multiport_range);
    visit("configuration", self.configuration);
    visit("multiport_supported", self.multiport_supported);
    // The alternatives are protocols themselves, so each is coded through this same table, with
    // its own alternatives nested in turn.
    visit("protocolSwitch", self.protocolSwitch);
    visit("custom_attributes", self.custom_attributes);
    visit("dns", self.dns);
    visit("active", self.active);
    visit("name", self.name);
}

template class ZephModel<ZephProtocol>;

} // namespace zephcore
