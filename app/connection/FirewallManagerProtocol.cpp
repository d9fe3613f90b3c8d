/*
 * Hands out the process-wide firewall manager and gives fallback answers for managers that
 * implement only the required calls. The state questions fall through to isAnyFirewallEnabled, and
 * switchOff falls through to disableFirewall, so such a manager answers with less detail. The
 * kill-switch parameters kept here are shared between threads under a mutex.
 */
#include "app/connection/FirewallManagerProtocol.h"

#include "app/connection/HelperFirewallManager.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "platform/installed/Installed.h"

namespace {
platform::Installed<FirewallManagerProtocol> current;
} // namespace

std::shared_ptr<FirewallManagerProtocol> FirewallManagerProtocol::shared() {
    return current.getOrInstall([] {
        return std::make_shared<HelperFirewallManager>(zephhelper::FirewallManager::shared());
    });
}

void FirewallManagerProtocol::install(std::shared_ptr<FirewallManagerProtocol> manager) {
    current.install(std::move(manager));
}

void FirewallManagerProtocol::firewallState(std::function<void(std::optional<bool>)> completion) {
    // A bool always fills the optional, so this fallback never reports a missing answer as
    // nothing.
    isAnyFirewallEnabled(
        [completion = std::move(completion)](bool enabled) { completion(enabled); });
}

void FirewallManagerProtocol::ownFirewallState(
    std::function<void(std::optional<bool>)> completion) {
    firewallState(std::move(completion));
}

void FirewallManagerProtocol::switchOff(SwitchOffCompletion completion, bool,
                                        std::function<bool()> stillWanted) {
    // An empty stillWanted counts as still wanted. When it says no, the completion runs on the
    // caller's thread before switchOff returns.
    if (stillWanted && !stillWanted())
        return completion(SwitchOff::notSent, std::nullopt);
    disableFirewall([this, completion = std::move(completion)](bool done) {
        if (done)
            return completion(SwitchOff::done, std::nullopt);
        // The cause must be read inside this completion, as it describes only the request being
        // answered.
        const auto why = unanswered();
        completion(why ? SwitchOff::unanswered : SwitchOff::notDone, why);
    });
}

void FirewallManagerProtocol::setKillSwitchParameters(zephhelper::KillSwitchParameters parameters) {
    std::lock_guard lock(mutex_);
    parameters_ = std::move(parameters);
}

zephhelper::KillSwitchParameters FirewallManagerProtocol::killSwitchParameters() const {
    std::lock_guard lock(mutex_);
    return parameters_;
}

zephhelper::KillSwitchParameters FirewallManagerProtocol::loadedKillSwitchParameters() const {
    return killSwitchParameters();
}
