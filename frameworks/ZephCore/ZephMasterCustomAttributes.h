#pragma once

#include "frameworks/ZephCore/ZephModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// A custom attribute's definition: identifier, name and data type.
class ZephMasterCustomAttributes : public ZephModel<ZephMasterCustomAttributes> {
public:
    static constexpr std::string_view className = "ZephMasterCustomAttributes";

    std::optional<std::string> id;
    std::optional<std::string> attribute;
    std::optional<std::string> datatype;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephMasterCustomAttributes>;

} // namespace zephcore
