#pragma once

#include "ZephBPC/network/ChannelsModel.h"
#include "ZephBPC/network/CityModel.h"
#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/PackagesModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/PurposesModel.h"
#include "ZephBPC/network/WireModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One group with its parent group and its members.
class GroupsModel : public WireCodable<GroupsModel> {
public:
    std::optional<std::string> groupId; // "id"
    std::optional<std::string> name;
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<std::string> parent_group_id; // a text, not a nested group
    std::optional<ModelList<ProtocolsModel>> protocols;
    std::optional<ModelList<ChannelsModel>> channels;
    std::optional<ModelList<CountryModel>> countries;
    std::optional<ModelList<PackagesModel>> packages;
    std::optional<ModelList<CityModel>> cities;
    std::optional<ModelList<PurposesModel>> purposes;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.groupId);
        visit("name", self.name);
        visit("custom_attributes", self.custom_attributes);
        visit("parent_group_id", self.parent_group_id);
        visit("protocols", self.protocols);
        visit("channels", self.channels);
        visit("countries", self.countries);
        visit("packages", self.packages);
        visit("cities", self.cities);
        visit("purposes", self.purposes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<GroupsModel>;

} // namespace zephbpc
