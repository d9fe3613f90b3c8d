#pragma once

#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephDns.h"
#include "frameworks/ZephCore/ZephModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A VPN protocol by name ("IKEV", "IPSEC", "TCP", "UDP"), with its port, configuration,
// alternatives to switch to, custom attributes and DNS entries.
class ZephProtocol : public ZephModel<ZephProtocol> {
public:
    static constexpr std::string_view className = "ZephProtocol";

    std::optional<std::string> protocol;
    std::int64_t port_number = 0;
    std::optional<std::string> multiport_range;
    std::optional<std::string> configuration;
    bool multiport_supported = false;
    std::vector<std::shared_ptr<ZephProtocol>> protocolSwitch;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ZephDns>> dns;
    bool active = true;
    std::optional<std::string> name;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephProtocol>;

} // namespace zephcore
