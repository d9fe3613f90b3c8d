#pragma once

#include "ZephBPC/network/ResellerModel.h"
#include "ZephBPC/records/DatabaseError.h"

#include <memory>

namespace zephbpc {

struct Reseller;
class ResellerRepositoryProtocol;

// The one stored reseller: replaced by a delta document, filled and saved by the refresh, read
// by the storage requests through the repository.
class ResellerServiceProtocol {
public:
    virtual ~ResellerServiceProtocol() = default;

    virtual ResellerRepositoryProtocol& repository() const = 0;
    // Replaces the stored reseller by the entry's values when the entry is marked "updated";
    // adds 1 to `failureCounter` when no reseller is stored or the write fails.
    virtual void applyReseller(const std::shared_ptr<ResellerModel>& entry,
                               int& failureCounter) = 0;
    // The model's id (0 when absent) and uid (empty when absent) on the record.
    virtual void fillReseller(Reseller& record, const ResellerModel& model) const = 0;
    // Makes the record the one stored reseller, in one write transaction; the completion gets
    // the outcome (DatabaseError::Reseller after a failed write) once, after the commit.
    virtual void saveReseller(const std::shared_ptr<Reseller>& record,
                              const DatabaseCompletion& completion) = 0;
};

} // namespace zephbpc
