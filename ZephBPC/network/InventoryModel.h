#pragma once

#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/ChannelsModel.h"
#include "ZephBPC/network/CityModel.h"
#include "ZephBPC/network/CountryModel.h"
#include "ZephBPC/network/DatacentersModel.h"
#include "ZephBPC/network/DefaultAccountModel.h"
#include "ZephBPC/network/DnsModel.h"
#include "ZephBPC/network/GroupsModel.h"
#include "ZephBPC/network/MasterCustomAttributesModel.h"
#include "ZephBPC/network/OvpnConfigurationModel.h"
#include "ZephBPC/network/PackagesModel.h"
#include "ZephBPC/network/ProtocolsModel.h"
#include "ZephBPC/network/PurposesModel.h"
#include "ZephBPC/network/ResellerModel.h"
#include "ZephBPC/network/SmartConnectModel.h"
#include "ZephBPC/network/TimestampModel.h"
#include "ZephBPC/network/WireModel.h"

#include <memory>
#include <optional>

namespace zephbpc {

// The inventory document: the body of the reply envelope of the inventory API and of the
// stored inventory document. A model made with the plain constructor is the empty document: no
// reseller, no time-stamp block and every list present and empty; a decoded one leaves a
// missing list absent.
class InventoryModel : public WireCodable<InventoryModel> {
public:
    std::shared_ptr<ResellerModel> reseller;
    std::optional<ModelList<DatacentersModel>> data_centers = ModelList<DatacentersModel>{};
    std::optional<ModelList<CountryModel>> countries = ModelList<CountryModel>{};
    std::optional<ModelList<CityModel>> cities = ModelList<CityModel>{};
    std::optional<ModelList<ProtocolsModel>> protocols = ModelList<ProtocolsModel>{};
    std::optional<ModelList<DefaultAccountModel>> default_account =
        ModelList<DefaultAccountModel>{};
    std::optional<ModelList<OvpnConfigurationModel>> ovpn_configuration =
        ModelList<OvpnConfigurationModel>{};
    std::optional<ModelList<SmartConnectModel>> smart_connect = ModelList<SmartConnectModel>{};
    std::optional<ModelList<ChannelsModel>> channels = ModelList<ChannelsModel>{};
    std::optional<ModelList<PurposesModel>> purposes = ModelList<PurposesModel>{};
    std::optional<ModelList<PackagesModel>> packages = ModelList<PackagesModel>{};
    std::optional<ModelList<GroupsModel>> groups = ModelList<GroupsModel>{};
    std::optional<ModelList<DnsModel>> dns = ModelList<DnsModel>{};
    std::optional<ModelList<MasterCustomAttributesModel>> custom_attributes =
        ModelList<MasterCustomAttributesModel>{}; // definitions
    std::shared_ptr<TimestampModel> extras;

    // JSON key and member of every field, in decoding order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self) {
        visit("reseller", self.reseller);
        visit("data_centers", self.data_centers);
        visit("countries", self.countries);
        visit("cities", self.cities);
        visit("protocols", self.protocols);
        visit("default_account", self.default_account);
        visit("ovpn_configuration", self.ovpn_configuration);
        visit("smart_connect", self.smart_connect);
        visit("channels", self.channels);
        visit("purposes", self.purposes);
        visit("packages", self.packages);
        visit("groups", self.groups);
        visit("dns", self.dns);
        visit("custom_attributes", self.custom_attributes);
        visit("extras", self.extras);
    }
};

extern template class WireCodable<InventoryModel>;
// The envelope of the document, decoded inside the library.
extern template class WireCodable<BPCApiEnvelope<InventoryModel>>;

} // namespace zephbpc
