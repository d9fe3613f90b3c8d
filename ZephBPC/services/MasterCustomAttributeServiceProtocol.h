#pragma once

#include "ZephBPC/network/MasterCustomAttributesModel.h"

namespace zephbpc {

// Writes the master custom attributes of a delta document.
class MasterCustomAttributeServiceProtocol {
public:
    virtual ~MasterCustomAttributeServiceProtocol() = default;

    // Applies one entry of the document's "custom_attributes"; raises `processedCount` once when
    // the entry's write or delete was committed. Entries without a flag, and changes of an id
    // that is not stored, count nothing.
    virtual void applyMasterCustomAttribute(const MasterCustomAttributesModel& entry,
                                            int& processedCount) = 0;
};

} // namespace zephbpc
