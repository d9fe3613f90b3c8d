#pragma once

#include "ZephBPC/records/repositories/MasterCustomAttributeRepositoryProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeServiceProtocol.h"

#include <memory>
#include <vector>

namespace zephbpc {

// The master custom attributes, keyed by their id (compared exactly; an absent id is the empty
// one). The other entity services use its repository to find the master of an attribute.
//
//   added:            a stored id is updated (attribute, data type, active); else a new record
//   updated:          the stored record is updated; nothing when none is stored
//   deleted:          the stored record is deleted (also when "updated" is set)
// An absent attribute or data type is stored as an empty text.
class MasterCustomAttributeService : public MasterCustomAttributeServiceProtocol {
public:
    explicit MasterCustomAttributeService(
        std::shared_ptr<MasterCustomAttributeRepositoryProtocol> repository);

    MasterCustomAttributeRepositoryProtocol& repository() const { return *repository_; }
    // Every updated copy this service wrote back or tried to, in order.
    const std::vector<std::shared_ptr<MasterCustomAttributes>>& allUpdateobjects() const {
        return allUpdateobjects_;
    }

    void applyMasterCustomAttribute(const MasterCustomAttributesModel& entry,
                                    int& processedCount) override;

    // A detached copy of the stored record with the entry's attribute and data type, active.
    std::shared_ptr<MasterCustomAttributes>
    updatedCopy(const std::shared_ptr<MasterCustomAttributes>& stored,
                const MasterCustomAttributesModel& entry);

private:
    void write(const std::shared_ptr<MasterCustomAttributes>& record, int& processedCount);

    const std::shared_ptr<MasterCustomAttributeRepositoryProtocol> repository_;
    std::vector<std::shared_ptr<MasterCustomAttributes>> allUpdateobjects_;
};

} // namespace zephbpc
