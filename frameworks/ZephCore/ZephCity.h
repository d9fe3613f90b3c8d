#pragma once

#include "frameworks/ZephCore/ZephCityProtocolDns.h"
#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephDatacenters.h"
#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A city with its data centres, protocols and protocol-DNS pairings. `country` is its
// country's slug; `latency` is the measured latency in milliseconds, 0 when none was measured.
class ZephCity : public ZephModel<ZephCity> {
public:
    static constexpr std::string_view className = "ZephCity";

    std::int64_t cityId = 0;
    std::optional<std::string> name;
    std::optional<std::string> country;
    std::int64_t countryId = 0;
    std::vector<std::shared_ptr<ZephDatacenters>> data_centers;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ZephCityProtocolDns>> cityProtocolDns;
    bool active = true;
    std::int64_t latency = 0;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephCity>;

} // namespace zephcore
