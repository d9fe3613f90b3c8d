#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// The reseller whose inventory is held.
class ZephReseller : public ZephModel<ZephReseller> {
public:
    static constexpr std::string_view className = "ZephReseller";

    std::int64_t resellerId = 0;
    std::optional<std::string> resellerUId;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephReseller>;

} // namespace zephcore
