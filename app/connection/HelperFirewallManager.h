/*
 * Adapts the helper client's manager to the interface the application uses. It overrides all the
 * virtual calls of the base, so the base's fallbacks and its own stored parameters play no part
 * here; the wrapped manager holds the state.
 */
#pragma once

#include "app/connection/FirewallManagerProtocol.h"

namespace zephhelper {
class FirewallManager;
}

// The helper client's FirewallManager seen through FirewallManagerProtocol.
class HelperFirewallManager final : public FirewallManagerProtocol {
public:
    // The manager must outlive this object.
    explicit HelperFirewallManager(zephhelper::FirewallManager& manager);

    void enableFirewall(const std::string& ipAddress, Completion completion) override;
    void disableFirewall(Completion completion) override;
    void helperStatus(Completion completion) override;
    void isAnyFirewallEnabled(Completion completion) override;
    void firewallState(std::function<void(std::optional<bool>)> completion) override;
    void ownFirewallState(std::function<void(std::optional<bool>)> completion) override;
    std::optional<zephhelper::Unanswered> unanswered() const override;
    // Unlike the base declaration this one has no default for stillWanted, so a call made through
    // this type must pass it.
    void switchOff(SwitchOffCompletion completion, bool ownOnly,
                   std::function<bool()> stillWanted) override;
    bool helperShouldAnswer() const override;
    void setKillSwitchParameters(zephhelper::KillSwitchParameters parameters) override;
    zephhelper::KillSwitchParameters killSwitchParameters() const override;
    zephhelper::KillSwitchParameters loadedKillSwitchParameters() const override;

private:
    // Held by reference and not owned; destroying this adapter leaves the manager running.
    zephhelper::FirewallManager& manager_;
};
