#pragma once

#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One channel with the protocols available on it.
class ChannelsModel : public WireCodable<ChannelsModel> {
public:
    std::optional<std::int64_t> channelId; // "id"
    std::optional<std::string> name;
    std::optional<ModelList<ProtocolsModel>> protocols;
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.channelId);
        visit("name", self.name);
        visit("protocols", self.protocols);
        visit("custom_attributes", self.custom_attributes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<ChannelsModel>;

} // namespace zephbpc
