#pragma once

#include "ZephBPC/network/GroupsModel.h"

namespace zephbpc {

// Writes the groups of a delta document.
class GroupServiceProtocol {
public:
    virtual ~GroupServiceProtocol() = default;

    // Applies one entry of "groups": raises `processedCount` once when the entry reached its
    // final write or delete (whatever its outcome), and `failureCounter` for each write of it
    // that failed.
    virtual void applyGroup(const GroupsModel& entry, int& processedCount, int& failureCounter) = 0;
};

} // namespace zephbpc
