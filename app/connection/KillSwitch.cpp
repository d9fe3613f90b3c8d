#include "app/connection/KillSwitch.h"

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/connection/ZephStateListener.h"
#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "frameworks/ZephSDK/ZephEndpoint.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex outstandingMutex;
std::optional<KillSwitchFailure> outstanding;

// Checks the helper's answer, then calls `then` (when given) whatever it was.
FirewallManagerProtocol::Completion checked(KillSwitchFailure::Operation operation,
                                            ErrorSender errorSender,
                                            std::function<void()> then = {}) {
    return [operation, errorSender = std::move(errorSender),
            then = std::move(then)](bool done) mutable {
        if (then)
            then();
        if (done)
            return KillSwitch::succeeded();
        KillSwitchFailure failure{operation};
        platform::printLine(failure.error().message);
        errorSender.capture(failure.error());
        // The setting takes the state the helper reports, so it never shows a kill switch that
        // is not there (nor hides one that still blocks). A helper that does not answer may have
        // left its rules loaded: the state is unknown and the user's choice stays.
        FirewallManagerProtocol::shared()->firewallState(
            [failure](std::optional<bool> enabled) mutable {
                failure.firewallEnabled = enabled;
                if (enabled)
                    PreservedPreferences().setEnableIKS(*enabled);
                else
                    platform::printLine("velmora: the helper did not answer; whether the kill "
                                        "switch blocks traffic is unknown");
                KillSwitch::report(failure);
            });
    };
}

// What the loaded rules let through besides loopback, DHCP and neighbour discovery, as the log
// says it.
std::string admitted(const zephhelper::KillSwitchParameters& parameters) {
    std::vector<std::string> parts;
    if (const std::string& server = parameters.serverAddress; !server.empty()) {
        const std::string port = parameters.serverPort
                                     ? " port " + std::to_string(parameters.serverPort)
                                     : std::string(" (every port)");
        const std::string& protocol = parameters.serverProtocol;
        if (protocol == "ipsec") {
            parts.push_back("UDP to " + server + " ports 500 and 4500");
            parts.push_back("ESP to " + server);
        } else if (protocol == "any") {
            parts.push_back("UDP and TCP to " + server + port);
        } else {
            parts.push_back((protocol == "tcp" ? "TCP to " : "UDP to ") + server + port);
        }
    }
    if (!parameters.tunnelInterface.empty())
        parts.push_back("the tunnel " + parameters.tunnelInterface);
    if (parts.empty())
        return "no VPN server and no tunnel";
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

// Loads the kill switch's rules (built from the parameters set now); once they are loaded the log
// names what they let through.
void loadRules(const std::shared_ptr<FirewallManagerProtocol>& firewall,
               FirewallManagerProtocol::Completion completion) {
    // The firewall keeps the completion until it answers: the completion does not keep it.
    firewall->enableFirewall("", [weak = std::weak_ptr(firewall),
                                  completion = std::move(completion)](bool loaded) {
        if (const auto firewall = weak.lock(); loaded && firewall)
            platform::printLine("velmora: the kill switch lets through " +
                                admitted(firewall->loadedKillSwitchParameters()));
        completion(loaded);
    });
}

} // namespace

void KillSwitch::report(const KillSwitchFailure& failure) {
    {
        std::lock_guard lock(outstandingMutex);
        outstanding = failure;
    }
    // The helper answered: the state it reported takes the place of a switch-off still owed.
    if (!failure.stateUnknown())
        AppPreferences().setKillSwitchOffPending(false);
    platform::NotificationCenter::defaultCenter().post(KillSwitchFailure::notificationName,
                                                       failure);
}

void KillSwitch::succeeded() {
    bool told = false;
    {
        std::lock_guard lock(outstandingMutex);
        told = std::exchange(outstanding, std::nullopt).has_value();
    }
    if (const AppPreferences stored; stored.killSwitchOffPending()) {
        stored.setKillSwitchOffPending(false);
        told = true;
    }
    if (told)
        platform::NotificationCenter::defaultCenter().post(
            KillSwitchFailure::recoveredNotificationName);
}

std::optional<KillSwitchFailure> KillSwitch::outstandingFailure() {
    {
        std::lock_guard lock(outstandingMutex);
        if (outstanding)
            return outstanding;
    }
    // A switch-off owed since an earlier run: the helper did not answer it, so its rules may
    // still be loaded.
    if (AppPreferences().killSwitchOffPending())
        return KillSwitchFailure{KillSwitchFailure::Operation::disable, std::nullopt};
    return std::nullopt;
}

void KillSwitch::resetForTesting() {
    std::lock_guard lock(outstandingMutex);
    outstanding.reset();
}

void KillSwitch::enable(ErrorSender errorSender) {
    loadRules(FirewallManagerProtocol::shared(),
              checked(KillSwitchFailure::Operation::enable, std::move(errorSender)));
}

void KillSwitch::disable(ErrorSender errorSender) {
    FirewallManagerProtocol::shared()->disableFirewall(
        checked(KillSwitchFailure::Operation::disable, std::move(errorSender)));
}

void KillSwitch::admitServer(const zephsdk::ZephEndpoint& endpoint, std::function<void()> dial) {
    const auto firewall = FirewallManagerProtocol::shared();
    const zephhelper::KillSwitchParameters parameters{endpoint.serverAddress, endpoint.port,
                                                      endpoint.transport, endpoint.tunnelInterface};
    if (firewall->killSwitchParameters() == parameters)
        return dial();
    firewall->setKillSwitchParameters(parameters);
    const auto listener = ZephEngineSetup::stateListener();
    if (!PreservedPreferences().enableIKS() && !(listener && listener->killSwitchEngaged()))
        return dial();
    firewall->isAnyFirewallEnabled([firewall, dial = std::move(dial)](bool holds) mutable {
        if (!holds)
            return dial();
        loadRules(firewall,
                  checked(KillSwitchFailure::Operation::enable, ErrorSender(), std::move(dial)));
    });
}
