#pragma once

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephCore/ZephPurposes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A package: its limits (texts as the inventory sends them), bandwidth and the entities it
// takes in.
class ZephPackages : public ZephModel<ZephPackages> {
public:
    static constexpr std::string_view className = "ZephPackages";

    std::string packageId;
    std::optional<std::string> name;
    std::string multi_login;
    std::string session_limit;
    std::int64_t bandwidth = 0;
    std::string accounts;
    std::string concurrent_users;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephChannel>> channels;
    std::vector<std::shared_ptr<ZephCountry>> countries;
    std::vector<std::shared_ptr<ZephCity>> cities;
    std::vector<std::shared_ptr<ZephPurposes>> purposes;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephPackages>;

} // namespace zephcore
