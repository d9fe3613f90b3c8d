#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// A DNS entry.
class ZephDns : public ZephModel<ZephDns> {
public:
    static constexpr std::string_view className = "ZephDns";

    std::optional<std::string> hostname;
    std::optional<std::string> type;
    std::int64_t dnsid = 0;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephDns>;

} // namespace zephcore
