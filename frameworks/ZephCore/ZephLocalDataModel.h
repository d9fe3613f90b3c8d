#pragma once

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephDatacenters.h"
#include "frameworks/ZephCore/ZephDefaultAccount.h"
#include "frameworks/ZephCore/ZephDns.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephMasterCustomAttributes.h"
#include "frameworks/ZephCore/ZephModel.h"
#include "frameworks/ZephCore/ZephOvpnConfiguration.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "frameworks/ZephCore/ZephPurposes.h"
#include "frameworks/ZephCore/ZephReseller.h"
#include "frameworks/ZephCore/ZephTimestamp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zephcore {

// A whole inventory: the reseller, the time stamp and one list per kind of entity. Its JSON
// form is that of the stored root record; `id` is that record's key (1).
class ZephLocalDataModel : public ZephModel<ZephLocalDataModel> {
public:
    static constexpr std::string_view className = "ZephLocalDataModel";

    std::int64_t id = 1;
    std::shared_ptr<ZephReseller> reseller;
    std::vector<std::shared_ptr<ZephOvpnConfiguration>> ovpn_configuration;
    std::vector<std::shared_ptr<ZephDefaultAccount>> default_account;
    std::vector<std::shared_ptr<ZephMasterCustomAttributes>> custom_attributes;
    std::vector<std::shared_ptr<ZephProtocol>> protocols;
    std::vector<std::shared_ptr<ZephDatacenters>> data_centers;
    std::vector<std::shared_ptr<ZephDns>> dns;
    std::vector<std::shared_ptr<ZephPackages>> packages;
    std::vector<std::shared_ptr<ZephGroups>> groups;
    std::vector<std::shared_ptr<ZephChannel>> channels;
    std::vector<std::shared_ptr<ZephCountry>> countries;
    std::vector<std::shared_ptr<ZephCity>> cities;
    std::vector<std::shared_ptr<ZephPurposes>> purposes;
    std::shared_ptr<ZephTimestamp> timestamp;

    // The field table: JSON key and member of every field, in field order.
    template <class Visitor, class Self> static void visitFields(Visitor& visit, Self& self);
};

extern template class ZephModel<ZephLocalDataModel>;

} // namespace zephcore
