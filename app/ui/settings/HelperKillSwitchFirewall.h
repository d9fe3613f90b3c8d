#pragma once

#include "app/ui/settings/KillSwitchFirewall.h"
#include "platform/dispatch/SerialQueue.h"

namespace zephhelper {
class FirewallManager;
}

// The helper client's FirewallManager seen through KillSwitchFirewall: the manager's cause of a
// silence, which holds inside its completion, goes along with the answer. Installations run one
// at a time on a queue of their own, since authorising one waits for the user.
class HelperKillSwitchFirewall final : public KillSwitchFirewall {
public:
    // The manager must outlive this object.
    explicit HelperKillSwitchFirewall(zephhelper::FirewallManager& manager);

    void helperStatus(StatusCompletion completion) override;
    void installHelper(InstallCompletion completion) override;
    void disableFirewall(SwitchOffCompletion completion) override;
    bool helperShouldAnswer() const override;

private:
    zephhelper::FirewallManager& manager_;
    platform::SerialQueue installations_{"HelperInstallation"};
};
