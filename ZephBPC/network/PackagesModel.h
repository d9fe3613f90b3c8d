#pragma once

#include "ZephBPC/network/ChannelsModel.h"
#include "ZephBPC/network/CityModel.h"
#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/network/CustomAttributesModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/PurposesModel.h"
#include "ZephBPC/network/WireModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

// One package with its limits, bandwidth and what it contains.
class PackagesModel : public WireCodable<PackagesModel> {
public:
    std::optional<std::string> packageId; // "id"
    std::optional<std::string> name;
    std::optional<std::string> multi_login;      // as sent
    std::optional<std::string> concurrent_users; // as sent
    std::optional<std::string> accounts;         // as sent
    std::optional<std::string> session_limit;    // as sent
    std::optional<ModelList<ProtocolsModel>> protocols;
    std::optional<ModelList<ChannelsModel>> channels;
    std::optional<ModelList<CountryModel>> countries;
    std::optional<ModelList<CityModel>> cities;
    std::optional<ModelList<PurposesModel>> purposes;
    std::optional<std::int64_t> bandwidth;
    std::optional<ModelList<CustomAttributesModel>> custom_attributes;
    std::optional<bool> is_added;   // "added": entry is new
    std::optional<bool> is_updated; // "updated": entry has changed
    std::optional<bool> is_deleted; // "deleted": entry is to be removed

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("id", self.packageId);
        visit("name", self.name);
        visit("multi_login", self.multi_login);
        visit("concurrent_users", self.concurrent_users);
        visit("accounts", self.accounts);
        visit("session_limit", self.session_limit);
        visit("protocols", self.protocols);
        visit("channels", self.channels);
        visit("countries", self.countries);
        visit("cities", self.cities);
        visit("purposes", self.purposes);
        visit("bandwidth", self.bandwidth);
        visit("custom_attributes", self.custom_attributes);
        visit("added", self.is_added);
        visit("updated", self.is_updated);
        visit("deleted", self.is_deleted);
    }
};

extern template class WireCodable<PackagesModel>;

} // namespace zephbpc
