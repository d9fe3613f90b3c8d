#pragma once

#include "ZephBPC/network/DefaultAccountModel.h"

namespace zephbpc {

// Writes the default VPN accounts of a delta document.
class DefaultAccountServiceProtocol {
public:
    virtual ~DefaultAccountServiceProtocol() = default;

    // Applies one entry of "default_account"; raises `processedCount` once when its write or
    // delete was committed.
    virtual void applyDefaultAccount(const DefaultAccountModel& entry, int& processedCount) = 0;
};

} // namespace zephbpc
