#pragma once

#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One DNS server of the document's "dns" list.
class DnsModel : public WireCodable<DnsModel> {
public:
    std::optional<std::string> hostname;
    std::optional<std::string> type;
    std::optional<std::int64_t> dnsId; // "id": what `ProtocolsDnsModel::dns_id` names
    std::optional<bool> is_added;      // "added": entry is new
    std::optional<bool> is_updated;    // "updated": entry has changed
    std::optional<bool> is_deleted;    // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("hostname", self.hostname);
        visit("type", self.type);
        visit("id", self.dnsId);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<DnsModel>;

} // namespace zephbpc
