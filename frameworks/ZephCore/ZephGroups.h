#pragma once

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephCustomAttributeObjects.h"
#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephCore/ZephPurposes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A group, possibly under a parent group, with the entities it takes in.
class ZephGroups : public ZephModel<ZephGroups> {
public:
    static constexpr std::string_view className = "ZephGroups";

    std::string groupId;
    std::optional<std::string> name;
    std::string parent_group_id;
    std::vector<std::shared_ptr<ZephCustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephChannel>> channels;
    std::vector<std::shared_ptr<ZephCountry>> countries;
    std::vector<std::shared_ptr<ZephPackages>> packages;
    std::vector<std::shared_ptr<ZephCity>> cities;
    std::vector<std::shared_ptr<ZephPurposes>> purposes;
    bool active = true;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephGroups>;

} // namespace zephcore
