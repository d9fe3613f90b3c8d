#pragma once

#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/ProtocolsDnsModel.h"
#include "ZephBPC/network/WireModel.h"
#include "frameworks/ZephCore/IntOrString.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One protocol entry: in the document's "protocols" list, inside every entry that names
// protocols, and inside itself as an alternative protocol ("protocol_switch").
class ProtocolsModel : public WireCodable<ProtocolsModel> {
public:
    std::optional<std::string> protocolName;          // "protocol"
    std::optional<zephcore::IntOrString> port_number; // a number or a text
    std::optional<std::string> multiport_range;
    std::optional<ModelList<ProtocolsModel>>
        protocol_switch; // alternative protocols, complete entries
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<std::string> configuration;
    std::optional<bool> multiport_supported;
    std::optional<ModelList<ProtocolsDnsModel>> dns;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("protocol", self.protocolName);
        visit("port_number", self.port_number);
        visit("multiport_range", self.multiport_range);
        visit("protocol_switch", self.protocol_switch);
        visit("custom_attributes", self.custom_attributes);
        visit("configuration", self.configuration);
        visit("multiport_supported", self.multiport_supported);
        visit("dns", self.dns);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<ProtocolsModel>;

} // namespace zephbpc
