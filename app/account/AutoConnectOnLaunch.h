#pragma once

#include "app/account/AccountAlerts.h"
#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "platform/dispatch/Executor.h"

#include <memory>
#include <optional>

// What follows the engine's start: the recommended location while the VPN is down, and the
// connect on launch the settings ask for (automatic, last connected or a chosen location),
// unless the VPN is already live or a forced update waits. The connect's refusals for an
// expired or disabled account are shown through the account alerts. Once per object.
class AutoConnectOnLaunch : public std::enable_shared_from_this<AutoConnectOnLaunch> {
public:
    struct Collaborators {
        AppPreferences appPreferences;
        User user;
        std::shared_ptr<ZephControl> zeph;
        PreservedPreferences preference;
        std::shared_ptr<AccountAlerts> alerts;        // none: no alert is shown
        std::shared_ptr<platform::Executor> executor; // where the connect's answer is handled
    };

    explicit AutoConnectOnLaunch(Collaborators collaborators);

    // The engine is ready.
    void handleZephInitialized();

private:
    void handleConnectError(const std::optional<platform::Error>& error);

    Collaborators c_;
    bool handled_ = false;
};
