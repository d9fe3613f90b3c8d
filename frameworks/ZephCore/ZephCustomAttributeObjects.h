#pragma once

#include "frameworks/ZephCore/ZephMasterCustomAttributes.h"
#include "frameworks/ZephCore/ZephModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// One value of a custom attribute, linked to its definition.
class ZephCustomAttributeObjects : public ZephModel<ZephCustomAttributeObjects> {
public:
    static constexpr std::string_view className = "ZephCustomAttributeObjects";

    std::string customAttributeId;
    std::shared_ptr<ZephMasterCustomAttributes> masterCustomAttribute;
    std::optional<std::string> value;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephCustomAttributeObjects>;

} // namespace zephcore
