#include "app/connection/KillSwitch.h"

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/connection/ZephStateListener.h"
#include "app/core/AppPreferences.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "frameworks/ZephSDK/ZephEndpoint.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::mutex outstandingMutex;
std::optional<KillSwitchFailure> outstanding;

// The helper's answer to a question about the kill switch's state after a failure of
// `failure.operation`: the setting takes the state it reports, and the failure is told again
// with it (or, when it is what the operation wanted, ends). No answer keeps the state unknown.
void settle(KillSwitchFailure failure, std::optional<bool> enabled,
            std::optional<zephhelper::Unanswered> why) {
    failure.firewallEnabled = enabled;
    if (!enabled) {
        failure.cause = KillSwitchFailure::causeOf(why);
        platform::printLine("velmora: the helper did not answer; whether the kill switch blocks "
                            "traffic is unknown");
        return KillSwitch::report(failure);
    }
    if (*enabled == (failure.operation == KillSwitchFailure::Operation::enable)) {
        platform::printLine("velmora: the kill switch is " + std::string(*enabled ? "on" : "off") +
                            ", as asked");
        return KillSwitch::succeeded();
    }
    failure.helperAnswered = !why;
    PreservedPreferences().setEnableIKS(*enabled);
    KillSwitch::report(failure);
}

// Switch-offs sent and not answered yet, so a run that ends meanwhile owes them, unless the
// quit's own switch-off was carried out: nothing switches the kill switch on after it.
std::atomic<int> switchOffsInFlight{0};
std::atomic<bool> switchedOffAtQuit{false};

// Whether the kill switch may hold now: its setting is on, it was switched on for the connection
// that ended or dropped, or a switch-off of it is owed or unanswered.
bool mayHold() {
    const auto listener = ZephEngineSetup::stateListener();
    return PreservedPreferences().enableIKS() || (listener && listener->killSwitchEngaged()) ||
           AppPreferences().killSwitchOffPending() || switchOffsInFlight > 0;
}

// Whether a switch-off's `result` leaves no kill switch of this user's: it is off (another user's
// stays theirs), or no helper is installed whose rules could be loaded.
bool isOff(FirewallManagerProtocol::SwitchOff result,
           const std::shared_ptr<FirewallManagerProtocol>& firewall) {
    using SwitchOff = FirewallManagerProtocol::SwitchOff;
    return result == SwitchOff::done || result == SwitchOff::anotherUsers ||
           (result == SwitchOff::unanswered && firewall && !firewall->helperShouldAnswer());
}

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
        // left its rules loaded: the state is unknown and the user's choice stays. One that let
        // the change's deadline pass is asked nothing more: it would only keep the user waiting
        // for as long again (one that closed the connection, or is not there, answers at once).
        const auto firewall = FirewallManagerProtocol::shared();
        if (const auto why = firewall->unanswered(); why == zephhelper::Unanswered::silent)
            return settle(failure, std::nullopt, why);
        firewall->firewallState([failure, weak = std::weak_ptr(firewall)](
                                    std::optional<bool> enabled) {
            const auto firewall = weak.lock();
            settle(failure, enabled, firewall ? firewall->unanswered() : std::nullopt);
        });
    };
}

// While a failure whose state is unknown is told, and no switch-off is owed (the settings ask
// for that one themselves), the helper is asked the state every recheck interval. Main queue
// only.
std::shared_ptr<platform::Timer> recheckTimer;

void recheckLater();

void recheck() {
    recheckTimer.reset();
    // A switch-off whose state is unknown is owed: KillSwitchOffRetry asks for it.
    const auto failure = KillSwitch::outstandingFailure();
    if (!failure || !failure->stateUnknown() || failure->owed() ||
        AppPreferences().killSwitchOffPending())
        return;
    const auto firewall = FirewallManagerProtocol::shared();
    firewall->firewallState([failure = *failure, weak = std::weak_ptr(firewall)](
                                std::optional<bool> enabled) {
        const auto firewall = weak.lock();
        const auto why = firewall ? firewall->unanswered() : std::nullopt;
        if (!enabled) {
            // Still no answer: told again only when the cause changed.
            if (KillSwitch::tellsUnknownState(KillSwitchFailure::causeOf(why)))
                return MainQueue::executor()->post(recheckLater);
            return settle(failure, std::nullopt, why);
        }
        settle(failure, enabled, why);
    });
}

void recheckLater() {
    if (recheckTimer)
        recheckTimer->invalidate();
    recheckTimer = MainQueue::executor()->postAfter(KillSwitch::recheckInterval, recheck);
}

void stopRechecking() {
    if (recheckTimer)
        recheckTimer->invalidate();
    recheckTimer.reset();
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
    MainQueue::executor()->post(failure.stateUnknown() ? recheckLater : stopRechecking);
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
    MainQueue::executor()->post(stopRechecking);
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

bool KillSwitch::tellsUnknownState(KillSwitchFailure::Cause cause) {
    const auto told = outstandingFailure();
    return told && told->stateUnknown() && told->cause == cause;
}

void KillSwitch::resetForTesting() {
    {
        std::lock_guard lock(outstandingMutex);
        outstanding.reset();
    }
    switchedOffAtQuit = false;
    stopRechecking();
}

void KillSwitch::enable(ErrorSender errorSender) {
    loadRules(FirewallManagerProtocol::shared(),
              checked(KillSwitchFailure::Operation::enable, std::move(errorSender)));
}

void KillSwitch::disable(ErrorSender errorSender) {
    ++switchOffsInFlight;
    const auto firewall = FirewallManagerProtocol::shared();
    firewall->switchOff(
        [errorSender = std::move(errorSender),
         weak = std::weak_ptr(firewall)](FirewallManagerProtocol::SwitchOff result,
                                         std::optional<zephhelper::Unanswered> why) mutable {
            --switchOffsInFlight;
            if (isOff(result, weak.lock()))
                return succeeded();
            if (result != FirewallManagerProtocol::SwitchOff::unanswered)
                return checked(KillSwitchFailure::Operation::disable,
                               std::move(errorSender))(false);
            const KillSwitchFailure failure{KillSwitchFailure::Operation::disable, std::nullopt};
            platform::printLine(failure.error().message);
            errorSender.capture(failure.error());
            oweSwitchOff(KillSwitchFailure::causeOf(why));
        },
        false);
}

void KillSwitch::oweSwitchOff(KillSwitchFailure::Cause cause) {
    platform::printLine(cause == KillSwitchFailure::Cause::didNotAnswer
                            ? "velmora: the helper did not answer; the kill switch is switched "
                              "off when it does"
                            : "velmora: the helper refuses this program; the kill switch is "
                              "switched off when it answers");
    AppPreferences().setKillSwitchOffPending(true);
    report({KillSwitchFailure::Operation::disable, std::nullopt, cause});
    MainQueue::executor()->post([] { KillSwitchOffRetry::start(MainQueue::executor()); });
}

void KillSwitch::forgetOwedSwitchOff() {
    AppPreferences().setKillSwitchOffPending(false);
}

void KillSwitch::switchOffAtQuit(std::function<void()> done) {
    // Owed before it is sent, while the kill switch may hold: a run that ends before the helper
    // answers leaves it to the next.
    if (mayHold())
        AppPreferences().setKillSwitchOffPending(true);
    const auto firewall = FirewallManagerProtocol::shared();
    firewall->switchOff(
        [done = std::move(done), weak = std::weak_ptr(firewall)](
            FirewallManagerProtocol::SwitchOff result, std::optional<zephhelper::Unanswered>) {
            if (isOff(result, weak.lock())) {
                switchedOffAtQuit = true;
                succeeded();
            }
            done();
        },
        false);
}

void KillSwitch::oweUnansweredSwitchOffs() {
    if (switchOffsInFlight > 0 && !switchedOffAtQuit) {
        platform::printLine("velmora: a switch-off of the kill switch is still unanswered; the "
                            "next start asks for it");
        AppPreferences().setKillSwitchOffPending(true);
    }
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
