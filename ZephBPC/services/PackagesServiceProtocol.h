#pragma once

#include "ZephBPC/network/PackagesModel.h"

namespace zephbpc {

// Writes the packages of a delta document.
class PackagesServiceProtocol {
public:
    virtual ~PackagesServiceProtocol() = default;

    // Applies one entry of "packages": raises `processedCount` once when the entry reached its
    // final write or delete (whatever its outcome), and `failureCounter` for each write of it
    // that failed.
    virtual void applyPackage(const PackagesModel& entry, int& processedCount,
                              int& failureCounter) = 0;
};

} // namespace zephbpc
