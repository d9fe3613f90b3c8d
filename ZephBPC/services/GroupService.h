#pragma once

#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/records/repositories/GroupRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PackagesRepositoryProtocol.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PurposeRepositoryProtocol.h"
#include "ZephBPC/services/GroupServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/OfferingLinks.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephGroups.h"

#include <memory>

namespace zephbpc {

// The groups, keyed by id (absent: the empty id). A group links protocols, channels,
// countries, cities, purposes and packages.
//
//   added:    when no group has the id, a new record with the entry's name and parent, every
//             stored member its lists name (whatever their flags) and new custom attributes; a
//             stored group is left as it is
//   updated:  the stored record takes the entry's name and parent; members marked deleted
//             leave it, those marked added and not listed yet join it; custom attributes change
//   deleted:  the stored record is deleted (the changes above are dropped; changed custom
//             attributes stay stored); also when "updated" is set
// The group is saved in a write of the service's own, which records no update kind; the
// repository records ZephGroups for a committed delete.
class GroupService : public GroupServiceProtocol {
public:
    GroupService(std::shared_ptr<GroupRepositoryProtocol> groupRepository,
                 std::shared_ptr<CountryRepositoryProtocol> countryRepository,
                 std::shared_ptr<CityRepositoryProtocol> cityRepository,
                 std::shared_ptr<ChannelRepositoryProtocol> channelRepository,
                 std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository,
                 std::shared_ptr<PackagesRepositoryProtocol> packagesRepository,
                 std::shared_ptr<PurposeRepositoryProtocol> purposeRepository,
                 std::shared_ptr<MasterCustomAttributeService> customAttributeObjService);

    void applyGroup(const GroupsModel& entry, int& processedCount, int& failureCounter) override;

    // The completion adapters of the group queries: the result unchanged, or after an error no
    // result and ZephException 7301 holding it.
    static void
    forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephGroups>>> result,
                  const BaseExceptionPtr& error,
                  const ModelsResponse<zephcore::ZephGroups>& response);
    static void forwardResult(std::shared_ptr<zephcore::ZephGroups> result,
                              const BaseExceptionPtr& error,
                              const ModelResponse<zephcore::ZephGroups>& response);

private:
    void addGroup(const GroupsModel& entry, int& failureCounter);
    void changeGroup(const std::shared_ptr<Groups>& stored, const GroupsModel& entry,
                     int& failureCounter);
    OfferingLinks offerings() const;

    const std::shared_ptr<GroupRepositoryProtocol> groupRepository_;
    const std::shared_ptr<CountryRepositoryProtocol> countryRepository_;
    const std::shared_ptr<CityRepositoryProtocol> cityRepository_;
    const std::shared_ptr<ChannelRepositoryProtocol> channelRepository_;
    const std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository_;
    const std::shared_ptr<PackagesRepositoryProtocol> packagesRepository_;
    const std::shared_ptr<PurposeRepositoryProtocol> purposeRepository_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
