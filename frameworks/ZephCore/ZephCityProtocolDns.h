#pragma once

#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocolDnsPairing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephcore {

// One pairing of a protocol with a DNS entry for a city, with its settings.
class ZephCityProtocolDns : public ZephModel<ZephCityProtocolDns>, public ZephProtocolDnsPairing {
public:
    static constexpr std::string_view className = "ZephCityProtocolDns";

    std::int64_t cityId = 0;

    // The field table: JSON key and member of every field.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephCityProtocolDns>;

} // namespace zephcore
