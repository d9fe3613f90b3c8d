/*
 * Finds, inserts and deletes purpose records by turning each call into a BaseRepository query or
 * write, with purposeId as the lookup key.
 */
#include "ZephBPC/records/repositories/PurposeRepository.h"

#include "ZephBPC/records/models/Purposes.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<Purposes> PurposeRepository::findPurpose(std::int64_t purposeId) {
    return findFirst<Purposes>(os::key("purposeId") == purposeId);
}

std::shared_ptr<Purposes> PurposeRepository::findPurposeWithCountry(std::int64_t purposeId,
                                                                    const std::string& country) {
    // Both conditions must hold for the same purpose: id 5 listing just "de" matches (5, "DE") but
    // not (5, "us").
    return findFirst<Purposes>(os::key("purposeId") == purposeId &&
                               os::anyOf("countries.country").equalsIgnoringCase(country));
}

void PurposeRepository::insertPurposes(const std::vector<std::shared_ptr<Purposes>>& records,
                                       const DatabaseCompletion& completion) {
    // Failures of this batch are labelled with the purpose error kind.
    insertRecords(records, DatabaseError::Purpose, std::nullopt, completion);
}

bool PurposeRepository::deletePurpose(const Purposes& record) {
    return deleteRecord(record, std::nullopt);
}

} // namespace zephbpc
