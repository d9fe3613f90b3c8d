/*
 * Keeps a single reseller record in the database, whether it comes from a delta entry or from a
 * caller's finished record. Both paths end in replaceStored, which removes the old records and
 * adds the new one in one transaction. A delta entry only replaces a reseller that already exists,
 * while saving needs none.
 */
#include "ZephBPC/services/ResellerService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Reseller.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/ServiceWrites.h"

namespace zephbpc {

ResellerService::ResellerService(std::shared_ptr<ResellerRepositoryProtocol> repository)
    : repository_(std::move(repository)) {}

void ResellerService::applyReseller(const std::shared_ptr<ResellerModel>& entry,
                                    int& failureCounter) {
    if (!entry || !ChangeFlags::updated(*entry))
        return;
    auto stored = repository_->findReseller();
    if (!stored) {
        ++failureCounter;
        return;
    }
    // The new values go into a detached copy, so the stored record is not edited outside a
    // transaction.
    auto copy = DatabaseHelper::detachedCopy(stored);
    fillReseller(*copy, *entry);
    if (!replaceStored(copy))
        ++failureCounter;
}

void ResellerService::fillReseller(Reseller& record, const ResellerModel& model) const {
    // Absent values overwrite too: a copy with id 7 filled from a model without an id ends up with
    // 0.
    record.resellerId = model.resellerId.value_or(0);
    record.resellerUId = model.reselleUId.value_or("");
}

void ResellerService::saveReseller(const std::shared_ptr<Reseller>& record,
                                   const DatabaseCompletion& completion) {
    const bool saved = replaceStored(record);
    if (completion)
        completion(saved ? std::nullopt : std::optional(DatabaseError::Reseller));
}

bool ResellerService::replaceStored(const std::shared_ptr<Reseller>& record) {
    return ServiceWrites::write([&](DatabaseTransaction& tx) {
        // The add depends on the removal's result, so a refused removal does not put the new
        // record beside old ones.
        if (tx.removeAll(Reseller::descriptor()))
            tx.add(record);
    });
}

void ResellerService::forwardResult(
    std::optional<std::vector<std::shared_ptr<zephcore::ZephReseller>>> result,
    const BaseExceptionPtr& error, const ModelsResponse<zephcore::ZephReseller>& completion) {
    ServiceResults::forward(std::move(result), error, completion);
}

} // namespace zephbpc
