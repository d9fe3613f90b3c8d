/*
 * Gives the JSON keys of one protocol's OpenVPN configuration.
 */
#include "frameworks/ZephCore/ZephOvpnConfigurationProtocol.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephOvpnConfigurationProtocol::visitFields(Visitor& visit, Self& self) {
    visit("ovpnConfigurationId", self.ovpnConfigurationId);
    visit("configuration", self.configuration);
    visit("configuration_version", self.configuration_version);
    // A single link despite the plural key: the JSON must hold one object here, and a list fails
    // to decode.
    visit("protocols", self.protocols);
    visit("active", self.active);
}

template class ZephModel<ZephOvpnConfigurationProtocol>;

} // namespace zephcore
