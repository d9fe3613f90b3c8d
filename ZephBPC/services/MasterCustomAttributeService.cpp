/*
 * Applies a single custom attribute entry by looking up the stored record under the entry's id and
 * letting the flags choose the write. New records and edited copies of stored ones both go through
 * write(), while deletes go straight to the repository. The count rises only after the repository
 * reports success.
 */
#include "ZephBPC/services/MasterCustomAttributeService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/services/ChangeFlags.h"

namespace zephbpc {

MasterCustomAttributeService::MasterCustomAttributeService(
    std::shared_ptr<MasterCustomAttributeRepositoryProtocol> repository)
    : repository_(std::move(repository)) {}

// The added flag is tested first, so an entry marked both added and deleted is stored, not
// deleted.
void MasterCustomAttributeService::applyMasterCustomAttribute(
    const MasterCustomAttributesModel& entry, int& processedCount) {
    auto stored = repository_->findMasterCustomAttribute(entry.customAttributeId);
    if (ChangeFlags::added(entry)) {
        // An add for a known id becomes an update, so applying the same entry twice does not
        // create a second record.
        if (stored) {
            write(updatedCopy(stored, entry), processedCount);
            return;
        }
        auto record = std::make_shared<MasterCustomAttributes>();
        record->id = entry.customAttributeId.value_or("");
        record->attribute = entry.attribute.value_or("");
        record->datatype = entry.dataType.value_or("");
        write(record, processedCount);
    } else if (ChangeFlags::changed(entry) && stored) {
        if (ChangeFlags::deleted(entry)) {
            if (repository_->deleteMasterCustomAttribute(*stored))
                ++processedCount;
        } else {
            write(updatedCopy(stored, entry), processedCount);
        }
    }
}

std::shared_ptr<MasterCustomAttributes>
MasterCustomAttributeService::updatedCopy(const std::shared_ptr<MasterCustomAttributes>& stored,
                                          const MasterCustomAttributesModel& entry) {
    auto copy = DatabaseHelper::detachedCopy(stored);
    copy->attribute = entry.attribute.value_or("");
    copy->datatype = entry.dataType.value_or("");
    copy->active = true;
    allUpdateobjects_.push_back(copy);
    return copy;
}

void MasterCustomAttributeService::write(const std::shared_ptr<MasterCustomAttributes>& record,
                                         int& processedCount) {
    // The callback holds processedCount by reference, so it must run while the caller's counter
    // still exists.
    repository_->insertMasterCustomAttribute(record, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
}

} // namespace zephbpc
