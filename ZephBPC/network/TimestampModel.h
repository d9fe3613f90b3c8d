#pragma once

#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zephbpc {

// The time-stamp block of the inventory document ("extras").
class TimestampModel : public WireCodable<TimestampModel> {
public:
    std::optional<std::int64_t> time_stamp; // time stamp of the inventory
    std::optional<bool> is_updated;         // "updated": not read by the library
    std::optional<bool> override =
        false; // true: the stored inventory is discarded before the document is applied

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("time_stamp", self.time_stamp);
        visit("updated", self.is_updated);
        visit("override", self.override);
    }
};

extern template class WireCodable<TimestampModel>;

} // namespace zephbpc
