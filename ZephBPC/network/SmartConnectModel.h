#pragma once

#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One smart-connect entry (decoded with the document, read by nothing).
class SmartConnectModel : public WireCodable<SmartConnectModel> {
public:
    std::optional<std::int64_t> smartConnectId; // "id"
    std::optional<std::string> name;
    std::optional<std::string> title;
    std::optional<ModelList<ProtocolsModel>> protocols;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.smartConnectId);
        visit("name", self.name);
        visit("title", self.title);
        visit("protocols", self.protocols);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<SmartConnectModel>;

} // namespace zephbpc
