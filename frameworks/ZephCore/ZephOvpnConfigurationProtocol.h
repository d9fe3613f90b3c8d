#pragma once

#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// The OpenVPN configuration text of one protocol.
class ZephOvpnConfigurationProtocol : public ZephModel<ZephOvpnConfigurationProtocol> {
public:
    static constexpr std::string_view className = "ZephOvpnConfigurationProtocol";

    std::optional<std::string> ovpnConfigurationId;
    std::optional<std::string> configuration;
    std::optional<std::string> configuration_version;
    std::shared_ptr<ZephProtocol> protocols;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephOvpnConfigurationProtocol>;

} // namespace zephcore
