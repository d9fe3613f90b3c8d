#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// A default VPN account of the inventory.
class ZephDefaultAccount : public ZephModel<ZephDefaultAccount> {
public:
    static constexpr std::string_view className = "ZephDefaultAccount";

    std::optional<std::string> id;
    std::optional<std::string> vpn_username;
    std::optional<std::string> vpn_password;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephDefaultAccount>;

} // namespace zephcore
