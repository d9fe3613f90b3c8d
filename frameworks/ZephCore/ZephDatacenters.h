#pragma once

#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A data centre (server site). `latency` is the measured latency in milliseconds, 0 when
// none was measured.
class ZephDatacenters : public ZephModel<ZephDatacenters> {
public:
    static constexpr std::string_view className = "ZephDatacenters";

    std::int64_t dataCenterId = 0;
    std::optional<std::string> name;
    std::optional<std::string> ip;
    std::optional<std::string> hostname;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    bool active = true;
    std::int64_t latency = 0;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephDatacenters>;

} // namespace zephcore
