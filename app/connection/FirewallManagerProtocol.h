#pragma once

#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "frameworks/ZephHelperFramework/Unanswered.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What the application asks of the helper client's FirewallManager for the kill switch. Each
// completion is called once, on any thread, with whether the helper did it.
class FirewallManagerProtocol {
public:
    using Completion = std::function<void(bool)>;
    using SwitchOff = zephhelper::FirewallManager::SwitchOff;
    // How a switch-off ended and, when the helper did not answer, why.
    using SwitchOffCompletion =
        std::function<void(SwitchOff, std::optional<zephhelper::Unanswered>)>;

    virtual ~FirewallManagerProtocol() = default;

    // The application always passes the empty address.
    virtual void enableFirewall(const std::string& ipAddress, Completion completion) = 0;
    virtual void disableFirewall(Completion completion) = 0;
    // True when the helper is installed and answers with the version the client expects.
    virtual void helperStatus(Completion completion) = 0;
    // True when any firewall rule set of the kill switch is active.
    virtual void isAnyFirewallEnabled(Completion completion) = 0;
    // The same, told apart from no answer: nothing when a helper that should answer did not, so
    // a rule set it loaded may still be active. One that cannot tell answers as
    // isAnyFirewallEnabled does.
    virtual void firewallState(std::function<void(std::optional<bool>)> completion);
    // Whether a kill switch of this user's is active, told apart from no answer as
    // firewallState does; another user's answers false. One that cannot tell whose it is
    // answers as firewallState does.
    virtual void ownFirewallState(std::function<void(std::optional<bool>)> completion);
    // Why the helper did not answer the last request; nothing when it did, or when this client
    // cannot tell. It holds only inside a completion, where it tells about the request that
    // completion answers.
    virtual std::optional<zephhelper::Unanswered> unanswered() const { return std::nullopt; }
    // Switches the kill switch off, telling how that ended; with `ownOnly` only this user's, also
    // for root. With `stillWanted`, asked just before the request is sent (when its turn comes
    // after the requests before it): one no longer wanted then is not sent (notSent). One that
    // cannot tell more asks disableFirewall: done, or unanswered when unanswered() says why,
    // otherwise not done.
    virtual void switchOff(SwitchOffCompletion completion, bool ownOnly,
                           std::function<bool()> stillWanted = {});
    // A helper should answer: its socket is in place (or was set at run time). Asks no one.
    virtual bool helperShouldAnswer() const { return true; }
    // What the kill switch lets through: the VPN server the engine dials and its tunnel. Read
    // when the firewall is next enabled. Kept here unless the client keeps them itself.
    virtual void setKillSwitchParameters(zephhelper::KillSwitchParameters parameters);
    virtual zephhelper::KillSwitchParameters killSwitchParameters() const;
    // What the rules last loaded let through; read after an enable succeeded. The parameters set
    // unless the client loaded another form of them.
    virtual zephhelper::KillSwitchParameters loadedKillSwitchParameters() const;

    // The installed manager; the helper client's shared FirewallManager until one is installed.
    static std::shared_ptr<FirewallManagerProtocol> shared();
    // nullptr restores the helper client's shared manager.
    static void install(std::shared_ptr<FirewallManagerProtocol> manager);

private:
    mutable std::mutex mutex_;
    zephhelper::KillSwitchParameters parameters_;
};
