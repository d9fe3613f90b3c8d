#pragma once

#include "ZephBPC/network/PurposesModel.h"

namespace zephbpc {

// Writes the purposes of a delta document.
class PurposeServiceProtocol {
public:
    virtual ~PurposeServiceProtocol() = default;

    // Applies one entry of "purposes": raises `processedCount` once when its final write or
    // delete was committed, and `failureCounter` for each other write of it that failed.
    virtual void applyPurpose(const PurposesModel& entry, int& processedCount,
                              int& failureCounter) = 0;
};

} // namespace zephbpc
