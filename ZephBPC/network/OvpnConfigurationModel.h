#pragma once

#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/WireModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One OpenVPN configuration version with its per-protocol configurations.
class OvpnConfigurationModel : public WireCodable<OvpnConfigurationModel> {
public:
    std::optional<std::string> configuration_version;   // a text only
    std::optional<ModelList<ProtocolsModel>> protocols; // protocol name and configuration text
    std::optional<bool> is_added;                       // "added": entry is new
    std::optional<bool> is_updated;                     // "updated": entry has changed
    std::optional<bool> is_deleted;                     // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("configuration_version", self.configuration_version);
        visit("protocols", self.protocols);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<OvpnConfigurationModel>;

} // namespace zephbpc
