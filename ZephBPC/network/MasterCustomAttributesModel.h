#pragma once

#include "ZephBPC/network/WireModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// A custom attribute definition (the document root's "custom_attributes").
class MasterCustomAttributesModel : public WireCodable<MasterCustomAttributesModel> {
public:
    std::optional<std::string> customAttributeId =
        std::string();                                    // "id": identifier that values refer to
    std::optional<std::string> dataType = std::string();  // "type"
    std::optional<std::string> attribute = std::string(); // attribute name
    std::optional<bool> is_added = false;                 // "added": entry is new
    std::optional<bool> is_updated = false;               // "updated": entry has changed
    std::optional<bool> is_deleted = false;               // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.customAttributeId);
        visit("type", self.dataType);
        visit("attribute", self.attribute);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<MasterCustomAttributesModel>;

} // namespace zephbpc
