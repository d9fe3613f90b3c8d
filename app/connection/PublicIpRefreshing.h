#pragma once

#include "app/core/AppPreferences.h"

#include <functional>
#include <memory>

// The public-IP lookup as the engine's delegate and the account-server client use it: asks the
// account server for the device's public address and stores it in AppPreferences. The program
// installs PublicIpServiceLookup; until then no lookup is made. Called on the main executor.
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
