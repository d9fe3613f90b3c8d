#pragma once

#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/DatacentersModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One city of the inventory document.
class CityModel : public WireCodable<CityModel> {
public:
    std::optional<std::int64_t> cityId; // "id": city number
    std::optional<std::string> name;
    std::optional<std::string> country; // the `country` of the country the city belongs to
    std::optional<ModelList<DatacentersModel>> data_centers;
    std::optional<ModelList<ProtocolsModel>> protocols;
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.cityId);
        visit("name", self.name);
        visit("country", self.country);
        visit("data_centers", self.data_centers);
        visit("protocols", self.protocols);
        visit("custom_attributes", self.custom_attributes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<CityModel>;

} // namespace zephbpc
