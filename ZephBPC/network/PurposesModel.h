#pragma once

#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One purpose with its countries and protocols.
class PurposesModel : public WireCodable<PurposesModel> {
public:
    std::optional<std::int64_t> purposeId; // "id"
    std::optional<std::string> name;
    std::optional<ModelList<CountryModel>> countries;
    std::optional<ModelList<ProtocolsModel>> protocols;
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.purposeId);
        visit("name", self.name);
        visit("countries", self.countries);
        visit("protocols", self.protocols);
        visit("custom_attributes", self.custom_attributes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<PurposesModel>;

} // namespace zephbpc
