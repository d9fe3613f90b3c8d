#pragma once

#include "ZephBPC/network/WireModel.h"
#include "frameworks/ZephCore/IntOrString.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// A custom attribute value of an entity (an entity's "custom_attributes").
class CustomAttributesModel : public WireCodable<CustomAttributesModel> {
public:
    std::optional<std::string> customAttributeId =
        std::string();                          // "id": the definition this value belongs to
    std::optional<zephcore::IntOrString> value; // an integer or a text
    std::optional<bool> is_added = false;       // "added": entry is new
    std::optional<bool> is_updated = false;     // "updated": entry has changed
    std::optional<bool> is_deleted = false;     // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.customAttributeId);
        visit("value", self.value);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<CustomAttributesModel>;

} // namespace zephbpc
