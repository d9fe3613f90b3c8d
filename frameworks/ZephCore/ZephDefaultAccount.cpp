/*
 * Field table of a default VPN account; the user name and password are visited in the same way as
 * the other fields.
 */
#include "frameworks/ZephCore/ZephDefaultAccount.h"

#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore {

template <class Visitor, class Self>
void ZephDefaultAccount::visitFields(Visitor& visit, Self& self) {
    visit("id", self.id);
    visit("vpn_username", self.vpn_username);
    visit("vpn_password", self.vpn_password);
    visit("active", self.active);
}

template class ZephModel<ZephDefaultAccount>;

} // namespace zephcore
