/*
 * Field table of a DNS entry; `dnsid` is a plain number that starts at 0, while host name and type
 * may be absent.
 */
#include "frameworks/ZephCore/ZephDns.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self> void ZephDns::visitFields(Visitor& visit, Self& self) {
    visit("hostname", self.hostname);
    visit("type", self.type);
    visit("dnsid", self.dnsid);
    visit("active", self.active);
}

template class ZephModel<ZephDns>;

} // namespace zephcore
