#pragma once

#include "frameworks/ZephCore/ZephChannelProtocolDns.h"
#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A channel with its protocols and protocol-DNS pairings.
class ZephChannel : public ZephModel<ZephChannel> {
public:
    static constexpr std::string_view className = "ZephChannel";

    std::int64_t channelId = 0;
    std::optional<std::string> name;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ZephChannelProtocolDns>> channelProtocolDns;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephChannel>;

} // namespace zephcore
