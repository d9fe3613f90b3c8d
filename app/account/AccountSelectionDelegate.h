#pragma once

#include "app/core/VPNAccount.h"

// The screen that presents the account switcher hears how it ended: an account chosen, or the
// sheet cancelled. Main thread only.
class AccountSelectionDelegate {
public:
    virtual ~AccountSelectionDelegate() = default;
    virtual void accountSelected(const VPNAccount& account) = 0;
    virtual void accountSelectionCancelled() = 0;
};
