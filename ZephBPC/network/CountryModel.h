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

// One country of the inventory document. "is_virtual" is sent as an integer: 0 is false, any
// other integer true, and a missing key or null true as well; it is written back as a Boolean.
class CountryModel {
public:
    std::optional<std::string> country = std::string(); // the key that cities name
    std::optional<std::string> name = std::string();
    std::optional<double> latitude = 0.0;
    std::optional<double> longitude = 0.0;
    std::optional<bool> smart_dialing_supported = false;
    std::optional<std::string> acknowledgement_server = std::string();
    std::optional<ModelList<DatacentersModel>> data_centers = ModelList<DatacentersModel>{};
    std::optional<ModelList<ProtocolsModel>> protocols = ModelList<ProtocolsModel>{};
    std::optional<ModelList<CustomAttributesModel>> custom_attributes =
        ModelList<CustomAttributesModel>{};
    std::optional<bool> is_added;   // "added"
    std::optional<bool> is_updated; // "updated"
    std::optional<bool> is_deleted; // "deleted"
    std::optional<std::int64_t> rank = 0;
    std::optional<bool> is_virtual = false; // never absent after decoding

    // Throws platform::json::DecodeError when the value does not decode.
    static std::shared_ptr<CountryModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    // JSON key and member of every field read by the plain rules (all but "is_virtual").
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("country", self.country);
        visit("name", self.name);
        visit("acknowledgement_server", self.acknowledgement_server);
        visit("latitude", self.latitude);
        visit("longitude", self.longitude);
        visit("rank", self.rank);
        visit("smart_dialing_supported", self.smart_dialing_supported);
        visit("data_centers", self.data_centers);
        visit("protocols", self.protocols);
        visit("custom_attributes", self.custom_attributes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

} // namespace zephbpc
