/*
 * Applies one group entry of a delta document to the store. applyGroup compares the entry's flags
 * with what the repository holds and takes one of two paths: addGroup builds a new record, while
 * changeGroup edits a detached copy and then saves it or deletes the stored record. Both paths set
 * name and parent themselves and leave the member links and custom attributes to helpers built for
 * the call. The methods return nothing, so a failed write shows up only in the caller's failure
 * counter.
 */
#include "ZephBPC/services/GroupService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/OfferingLinks.h"
#include "ZephBPC/services/ServiceWrites.h"

namespace zephbpc {

// None of these may be null: the methods dereference them without a check.
GroupService::GroupService(std::shared_ptr<GroupRepositoryProtocol> groupRepository,
                           std::shared_ptr<CountryRepositoryProtocol> countryRepository,
                           std::shared_ptr<CityRepositoryProtocol> cityRepository,
                           std::shared_ptr<ChannelRepositoryProtocol> channelRepository,
                           std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository,
                           std::shared_ptr<PackagesRepositoryProtocol> packagesRepository,
                           std::shared_ptr<PurposeRepositoryProtocol> purposeRepository,
                           std::shared_ptr<MasterCustomAttributeService> customAttributeObjService)
    : groupRepository_(std::move(groupRepository)),
      countryRepository_(std::move(countryRepository)), cityRepository_(std::move(cityRepository)),
      channelRepository_(std::move(channelRepository)),
      protocolRepository_(std::move(protocolRepository)),
      packagesRepository_(std::move(packagesRepository)),
      purposeRepository_(std::move(purposeRepository)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

void GroupService::applyGroup(const GroupsModel& entry, int& processedCount, int& failureCounter) {
    const bool added = ChangeFlags::added(entry);
    if (!added && !ChangeFlags::changed(entry))
        return;
    // An entry without an id is looked up under the empty id, the same key addGroup stores it
    // with, so lookup and record agree.
    auto stored = groupRepository_->findGroup(entry.groupId.value_or(""));
    if (added == (stored != nullptr))
        return; // added for a stored group, or changed for none
    if (added)
        addGroup(entry, failureCounter);
    else
        changeGroup(stored, entry, failureCounter);
    ++processedCount;
}

void GroupService::addGroup(const GroupsModel& entry, int& failureCounter) {
    auto record = std::make_shared<Groups>();
    record->groupId = entry.groupId.value_or("");
    record->name = entry.name;
    record->parent_group_id = entry.parent_group_id.value_or("");
    offerings().appendAll(*record, entry);
    MemberLinks::packages(*packagesRepository_).appendAll(record->packages, entry.packages);
    CustomAttributeChanges(customAttributeObjService_->repository())
        .appendAll(record->custom_attributes, entry.custom_attributes);
    if (!ServiceWrites::save(record))
        ++failureCounter;
}

void GroupService::changeGroup(const std::shared_ptr<Groups>& stored, const GroupsModel& entry,
                               int& failureCounter) {
    // Edits go to the copy while the stored record keeps its lists, which the link helpers below
    // take as their second argument. On a delete the copy is dropped unsaved.
    auto copy = DatabaseHelper::detachedCopy(stored);
    copy->name = entry.name;
    copy->parent_group_id = entry.parent_group_id.value_or("");
    // This callback counts ahead of the final write, so one entry can raise the counter more than
    // once: a failed attribute and then a failed save make 2.
    CustomAttributeChanges(customAttributeObjService_->repository())
        .applyAll(copy->custom_attributes, entry.custom_attributes, [&] { ++failureCounter; });
    offerings().applyAll(*copy, *stored, entry);
    MemberLinks::packages(*packagesRepository_)
        .applyAll(copy->packages, stored->packages, entry.packages);
    const bool written = ChangeFlags::deleted(entry) ? groupRepository_->deleteGroup(*stored)
                                                     : ServiceWrites::save(copy);
    if (!written)
        ++failureCounter;
}

// Built anew for each call from the repositories held here; the arguments follow the order of
// OfferingLinks, which differs from that of this class's constructor.
OfferingLinks GroupService::offerings() const {
    return {*protocolRepository_, *channelRepository_, *countryRepository_, *cityRepository_,
            *purposeRepository_};
}

// Both overloads leave the work to ServiceResults::forward; they differ only in carrying a list or
// a single group.
void GroupService::forwardResult(
    std::optional<std::vector<std::shared_ptr<zephcore::ZephGroups>>> result,
    const BaseExceptionPtr& error, const ModelsResponse<zephcore::ZephGroups>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

void GroupService::forwardResult(std::shared_ptr<zephcore::ZephGroups> result,
                                 const BaseExceptionPtr& error,
                                 const ModelResponse<zephcore::ZephGroups>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

} // namespace zephbpc
