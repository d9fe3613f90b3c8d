/*
 * Gives the JSON keys of one OpenVPN configuration version, whose list holds one nested object for
 * each protocol's configuration.
 */
#include "frameworks/ZephCore/ZephOvpnConfiguration.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephOvpnConfiguration::visitFields(Visitor& visit, Self& self) {
    visit("configuration_version", self.configuration_version);
    visit("protocols", self.protocols);
    visit("active", self.active);
}

template class ZephModel<ZephOvpnConfiguration>;

} // namespace zephcore
