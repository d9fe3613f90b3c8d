#pragma once

#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocolDnsPairing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephcore {

// One pairing of a protocol with a DNS entry for a country, with its settings.
class ZephCountryProtocolDns : public ZephModel<ZephCountryProtocolDns>,
                               public ZephProtocolDnsPairing {
public:
    static constexpr std::string_view className = "ZephCountryProtocolDns";

    std::optional<std::string> country;

    // The field table: JSON key and member of every field.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephCountryProtocolDns>;

} // namespace zephcore
