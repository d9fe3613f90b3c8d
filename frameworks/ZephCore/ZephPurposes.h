#pragma once

#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephCore/ZephPurposeProtocolDns.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A purpose of use with its countries, protocols and protocol-DNS pairings.
class ZephPurposes : public ZephModel<ZephPurposes> {
public:
    static constexpr std::string_view className = "ZephPurposes";

    std::int64_t purposeId = 0;
    std::optional<std::string> name;
    std::vector<std::shared_ptr<ZephCountry>> countries;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ZephPurposeProtocolDns>> purposeProtocolDns;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephPurposes>;

} // namespace zephcore
