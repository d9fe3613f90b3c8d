/*
 * Keeps master custom attributes in the store, found by their string id and written or deleted one
 * record at a time. The BaseRepository helpers do the work.
 */
#include "ZephBPC/records/repositories/MasterCustomAttributeRepository.h"

#include "ZephBPC/records/models/MasterCustomAttributes.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<MasterCustomAttributes>
MasterCustomAttributeRepository::findMasterCustomAttribute(const std::optional<std::string>& id) {
    // A master has plain fields only: the shallow read is the whole record.
    return findFirstShallow<MasterCustomAttributes>(os::key("id") == id.value_or(std::string()));
}

void MasterCustomAttributeRepository::insertMasterCustomAttribute(
    const std::shared_ptr<MasterCustomAttributes>& record, const DatabaseCompletion& completion) {
    // Errors are reported under DatabaseError::CustomAttributes, and std::nullopt names no
    // inventory update kind for the write.
    insertRecords(std::vector{record}, DatabaseError::CustomAttributes, std::nullopt, completion);
}

bool MasterCustomAttributeRepository::deleteMasterCustomAttribute(
    const MasterCustomAttributes& record) {
    return deleteRecord(record, std::nullopt);
}

} // namespace zephbpc
