/*
 * Applies data centre entries by inserting a new record, rewriting a detached copy of the stored
 * one, or deleting it. Inserts and updates both end in insert, and failures are added to the
 * caller's counter while successes are not reported.
 */
#include "ZephBPC/services/DataCenterService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"

namespace zephbpc {

namespace {

// On an update the id is written again, but the record was looked up by the same value, with 0 for
// an absent id, so its key does not change.
void fillFields(Datacenters& record, const DatacentersModel& entry) {
    record.dataCenterId = entry.dataCenterId.value_or(0);
    record.name = entry.name;
    record.hostname = entry.hostname;
    record.ip = entry.ip;
}

} // namespace

DataCenterService::DataCenterService(
    std::shared_ptr<DatacentersRepositoryProtocol> repository,
    std::shared_ptr<MasterCustomAttributeService> customAttributeObjService)
    : repository_(std::move(repository)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

void DataCenterService::applyDataCenter(const DatacentersModel& entry, int& failureCounter) {
    const CustomAttributeChanges attributes(customAttributeObjService_->repository());
    if (ChangeFlags::added(entry)) {
        auto record = std::make_shared<Datacenters>();
        fillFields(*record, entry);
        attributes.appendAll(record->custom_attributes, entry.custom_attributes);
        insert(record, failureCounter);
        return;
    }
    if (!ChangeFlags::changed(entry))
        return;
    auto stored = repository_->findDataCenter(entry.dataCenterId.value_or(0));
    if (!stored)
        return;
    // Only an entry without the updated flag is deleted, so updated wins over deleted.
    if (!ChangeFlags::updated(entry)) {
        if (!repository_->deleteDataCenter(*stored))
            ++failureCounter;
        return;
    }
    auto copy = DatabaseHelper::detachedCopy(stored);
    fillFields(*copy, entry);
    // Each failed attribute write counts by itself and the record is still written: one such
    // failure followed by a failed insert adds 2.
    attributes.applyAll(copy->custom_attributes, entry.custom_attributes,
                        [&] { ++failureCounter; });
    insert(copy, failureCounter);
}

void DataCenterService::insert(const std::shared_ptr<Datacenters>& record, int& failureCounter) {
    repository_->insertDataCenters({record}, [&](std::optional<DatabaseError> error) {
        if (error)
            ++failureCounter;
    });
}

} // namespace zephbpc
