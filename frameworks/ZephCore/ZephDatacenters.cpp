/*
 * Field table of a data centre; `ip` and `hostname` are both optional here, but the TCP latency
 * source needs one of them non-empty to measure.
 */
#include "frameworks/ZephCore/ZephDatacenters.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephDatacenters::visitFields(Visitor& visit, Self& self) {
    visit("dataCenterId", self.dataCenterId);
    visit("name", self.name);
    visit("ip", self.ip);
    visit("hostname", self.hostname);
    visit("custom_attributes", self.custom_attributes);
    visit("active", self.active);
    visit("latency", self.latency);
}

template class ZephModel<ZephDatacenters>;

} // namespace zephcore
