// The decoders and encoders of the wire models that follow the plain rules.

#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/network/WireModelCoding.h"

namespace zephbpc {

// Explicit instantiation compiles the members of WireCodable for the models from here on in this
// one translation unit, which is why the template's definitions must be visible at this point. A
// second explicit instantiation for the same model elsewhere would break the one-definition rule.
template class WireCodable<ChannelsModel>;
template class WireCodable<CityModel>;
template class WireCodable<CustomAttributesModel>;
template class WireCodable<DatacentersModel>;
template class WireCodable<DefaultAccountModel>;
template class WireCodable<DnsModel>;
template class WireCodable<GroupsModel>;
template class WireCodable<InventoryModel>;
template class WireCodable<MasterCustomAttributesModel>;
template class WireCodable<OvpnConfigurationModel>;
template class WireCodable<PackagesModel>;
template class WireCodable<ProtocolsModel>;
template class WireCodable<PurposesModel>;
template class WireCodable<ResellerModel>;
template class WireCodable<SmartConnectModel>;
template class WireCodable<TimestampModel>;

} // namespace zephbpc
