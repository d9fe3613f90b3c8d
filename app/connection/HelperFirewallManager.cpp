/*
 * Passes each request straight to the helper client's manager, so the queueing, the answers and
 * the kill-switch parameters stay with that manager. Two calls do more than forward:
 * ownFirewallState narrows the question to this user, and switchOff adds the cause of a missing
 * answer to the result. Completions are moved along and run on whatever thread the manager uses.
 */
#include "app/connection/HelperFirewallManager.h"

#include "frameworks/ZephHelperFramework/FirewallManager.h"

HelperFirewallManager::HelperFirewallManager(zephhelper::FirewallManager& manager)
    : manager_(manager) {}

void HelperFirewallManager::enableFirewall(const std::string& ipAddress, Completion completion) {
    manager_.enableFirewall(ipAddress, std::move(completion));
}

void HelperFirewallManager::disableFirewall(Completion completion) {
    manager_.disableFirewall(std::move(completion));
}

void HelperFirewallManager::helperStatus(Completion completion) {
    manager_.helperStatus(std::move(completion));
}

void HelperFirewallManager::isAnyFirewallEnabled(Completion completion) {
    manager_.isAnyFirewallEnabled(std::move(completion));
}

void HelperFirewallManager::firewallState(std::function<void(std::optional<bool>)> completion) {
    manager_.firewallState(std::move(completion));
}

void HelperFirewallManager::ownFirewallState(std::function<void(std::optional<bool>)> completion) {
    // The extra true is the only difference from firewallState: it limits the answer to this
    // user's kill switch.
    manager_.firewallState(std::move(completion), true);
}

std::optional<zephhelper::Unanswered> HelperFirewallManager::unanswered() const {
    return manager_.unanswered();
}

void HelperFirewallManager::switchOff(SwitchOffCompletion completion, bool ownOnly,
                                      std::function<bool()> stillWanted) {
    // The manager's cause holds inside its completion: it goes along from there.
    manager_.switchOff(
        [this, completion = std::move(completion)](SwitchOff result) {
            // A cause is passed on only with an unanswered result; done, notDone and the others
            // come with nullopt, so callers can't mistake an old cause for a current one.
            completion(result,
                       result == SwitchOff::unanswered ? manager_.unanswered() : std::nullopt);
        },
        ownOnly, std::move(stillWanted));
}

bool HelperFirewallManager::helperShouldAnswer() const {
    return manager_.helperShouldAnswer();
}

void HelperFirewallManager::setKillSwitchParameters(zephhelper::KillSwitchParameters parameters) {
    manager_.setKillSwitchParameters(std::move(parameters));
}

zephhelper::KillSwitchParameters HelperFirewallManager::killSwitchParameters() const {
    return manager_.killSwitchParameters();
}

zephhelper::KillSwitchParameters HelperFirewallManager::loadedKillSwitchParameters() const {
    return manager_.loadedKillSwitchParameters();
}
