#pragma once

#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephOvpnConfigurationProtocol.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// One version of the OpenVPN configuration, with a configuration per protocol.
class ZephOvpnConfiguration : public ZephModel<ZephOvpnConfiguration> {
public:
    static constexpr std::string_view className = "ZephOvpnConfiguration";

    std::optional<std::string> configuration_version;
    std::vector<std::shared_ptr<ZephOvpnConfigurationProtocol>> protocols;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephOvpnConfiguration>;

} // namespace zephcore
