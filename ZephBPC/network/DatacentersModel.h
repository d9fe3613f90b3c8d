#pragma once

#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One data centre of the inventory document.
class DatacentersModel : public WireCodable<DatacentersModel> {
public:
    std::optional<std::int64_t> dataCenterId; // "id": data-centre number
    std::optional<std::string> name;
    std::optional<std::string> ip; // address, as text
    std::optional<std::string> hostname;
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.dataCenterId);
        visit("name", self.name);
        visit("ip", self.ip);
        visit("hostname", self.hostname);
        visit("custom_attributes", self.custom_attributes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<DatacentersModel>;

} // namespace zephbpc
