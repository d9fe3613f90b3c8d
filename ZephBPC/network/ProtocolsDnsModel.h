#pragma once

#include "ZephBPC/network/WireModel.h"
#include "frameworks/ZephCore/IntOrString.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zephbpc {

// One DNS link of a protocol entry. Unlike the other models, decoding turns a missing or null
// value into 0 or false, except `configuration_version`, which stays absent.
class ProtocolsDnsModel {
public:
    std::optional<std::int64_t> dns_id = 0; // the "id" of an entry of the document's DNS list
    std::optional<zephcore::IntOrString> configuration_version; // a number or a text
    std::optional<bool> multiport_supported = false;
    std::optional<std::int64_t> port_number = 0; // a number only
    std::optional<std::int64_t> api_endpoint = 0;
    std::optional<bool> is_added;   // "added"
    std::optional<bool> is_updated; // "updated"
    std::optional<bool> is_deleted; // "deleted"

    // Throws platform::json::DecodeError when the value does not decode.
    static std::shared_ptr<ProtocolsDnsModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("configuration_version", self.configuration_version);
        visit("dns_id", self.dns_id);
        visit("multiport_supported", self.multiport_supported);
        visit("port_number", self.port_number);
        visit("api_endpoint", self.api_endpoint);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

} // namespace zephbpc
