#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zephcore {

// The time stamp of an inventory; 0 or less counts as none.
class ZephTimestamp : public ZephModel<ZephTimestamp> {
public:
    static constexpr std::string_view className = "ZephTimestamp";

    std::int64_t localTimeStamp = 0;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephTimestamp>;

} // namespace zephcore
