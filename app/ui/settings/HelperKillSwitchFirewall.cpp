/*
 * Passes kill-switch requests on to the helper client's manager and turns its replies into the
 * interface's completions. Status and switch-off replies carry the manager's cause when the helper
 * stayed silent, while installations report an error or nothing.
 */
#include "app/ui/settings/HelperKillSwitchFirewall.h"

#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "platform/installed/Installed.h"

namespace {
platform::Installed<KillSwitchFirewall> installed;
} // namespace

std::shared_ptr<KillSwitchFirewall> KillSwitchFirewall::shared() {
    return installed.getOrInstall([] {
        return std::make_shared<HelperKillSwitchFirewall>(zephhelper::FirewallManager::shared());
    });
}

void KillSwitchFirewall::install(std::shared_ptr<KillSwitchFirewall> firewall) {
    installed.install(std::move(firewall));
}

HelperKillSwitchFirewall::HelperKillSwitchFirewall(zephhelper::FirewallManager& manager)
    : manager_(manager) {}

void HelperKillSwitchFirewall::helperStatus(StatusCompletion completion) {
    // The cause is read inside the manager's completion, because it holds only there; read later,
    // it might explain another request.
    manager_.helperStatus([this, completion = std::move(completion)](bool answers) {
        completion(answers, answers ? std::nullopt : manager_.unanswered());
    });
}

void HelperKillSwitchFirewall::installHelper(InstallCompletion completion) {
    // The manager's call returns its result directly, so it runs on the queue and the completion
    // is called there, not on the caller's thread.
    installations_.post([this, completion = std::move(completion)] {
        platform::Error error;
        if (manager_.installHelper(&error))
            completion(std::nullopt);
        else
            completion(error);
    });
}

void HelperKillSwitchFirewall::disableFirewall(SwitchOffCompletion completion) {
    manager_.switchOff([this, completion = std::move(completion)](SwitchOff result) {
        // Only an unanswered switch-off has a cause; the other results are answers.
        completion(result, result == SwitchOff::unanswered ? manager_.unanswered() : std::nullopt);
    });
}

bool HelperKillSwitchFirewall::helperShouldAnswer() const {
    return manager_.helperShouldAnswer();
}
