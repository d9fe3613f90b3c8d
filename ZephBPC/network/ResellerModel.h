#pragma once

#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// The reseller of the inventory document ("reseller").
class ResellerModel : public WireCodable<ResellerModel> {
public:
    std::optional<std::int64_t> resellerId; // "id": reseller number
    std::optional<std::string> reselleUId;  // "Uid": reseller identifier (key with a capital U)
    std::optional<bool> is_updated;         // "updated": not read by the library

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.resellerId);
        visit("Uid", self.reselleUId);
        visit("updated", self.is_updated);
    }
};

extern template class WireCodable<ResellerModel>;

} // namespace zephbpc
