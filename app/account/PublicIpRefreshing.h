#pragma once

#include "app/core/AppPreferences.h"

#include <functional>
#include <memory>

// The app service's public-IP lookup: asks the account server for the device's public address
// and stores it in AppPreferences. The account models install the implementation; until one is
// installed nothing is looked up. Called on the main executor.
class PublicIpRefreshing {
public:
    virtual ~PublicIpRefreshing() = default;

    // Calls `completion` with true once this very call has stored the address; never with false
    // (a failed lookup retries on its own, without calling it).
    virtual void fetchPublicIpAddress(AppPreferences appPreferences,
                                      std::function<void(bool)> completion) = 0;

    static std::shared_ptr<PublicIpRefreshing> installed();
    // nullptr removes the lookup.
    static void install(std::shared_ptr<PublicIpRefreshing> refreshing);
};
