#pragma once

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountryProtocolDns.h"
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

// A country with its cities, data centres, protocols and protocol-DNS pairings. `country` is
// its slug; `latency` is the measured latency in milliseconds, 0 when none was measured.
//
// `isVirtual` is written under "is_virtual" and read from "isVirtual" or "is_virtual".
class ZephCountry : public ZephModel<ZephCountry> {
public:
    static constexpr std::string_view className = "ZephCountry";

    std::optional<std::string> country;
    std::optional<std::string> name;
    std::vector<std::shared_ptr<ZephCity>> cities;
    double latitude = 0.0;
    double longitude = 0.0;
    std::int64_t latency = 0;
    std::int64_t rank = 0;
    std::optional<std::string> iso_code;
    bool isSmartDialingSupported = false;
    bool isVirtual = false;
    std::optional<std::string> acknowledgement_server;
    std::vector<std::shared_ptr<ZephDatacenters>> dataCenters;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ZephCountryProtocolDns>> countryProtocolDns;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);

    static void decodeExtra(const nlohmann::json& json, ZephCountry& country);
};

extern template class ZephModel<ZephCountry>;

} // namespace zephcore
