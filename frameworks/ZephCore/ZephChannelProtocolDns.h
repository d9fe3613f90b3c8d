#pragma once

#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocolDnsPairing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zephcore {

// One pairing of a protocol with a DNS entry for a channel, with its settings.
class ZephChannelProtocolDns : public ZephModel<ZephChannelProtocolDns>,
                               public ZephProtocolDnsPairing {
public:
    static constexpr std::string_view className = "ZephChannelProtocolDns";

    std::int64_t channelId = 0;

    // The field table: JSON key and member of every field.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephChannelProtocolDns>;

} // namespace zephcore
