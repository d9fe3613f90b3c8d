#include "app/connection/KillSwitch.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/connection/ZephManagerProtocol.h"
#include "app/core/AppPreferences.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "frameworks/ZephSDK/ZephDisconnectionType.h"
#include "frameworks/ZephSDK/ZephEndpoint.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Operation = KillSwitchFailure::Operation;
using Change = KillSwitch::Change;

// What this run remembers of the kill switch. The flags are atomics: the engine's thread, the
// helper client's and the main queue read and change them.

// A switch-on was asked for the current or last connection, and it was not switched off since.
std::atomic<bool> engagedForConnection{false};
// That connection's switch-on was carried out (the helper said so), and it was not switched off
// since: what the user is told of the kill switch blocking traffic follows this.
std::atomic<bool> carriedOutForConnection{false};
// A change of location keeps the kill switch for the connection being set up in its place, until
// that comes up or ends without a connection.
std::atomic<bool> keptForChange{false};
// A switch-on of this run was carried out or not answered, or the start found this user's kill
// switch loaded or could not ask; a switch-off carried out since ends it.
std::atomic<bool> loadedThisRun{false};
// The start's question whether this user's kill switch is loaded waits for its answer.
std::atomic<bool> startQuestionWaiting{false};
// Switch-ons and switch-offs sent and not answered yet.
std::atomic<int> switchOnsInFlight{0};
std::atomic<int> switchOffsInFlight{0};
// The quit's switch-off was carried out: nothing switches the kill switch on after it.
std::atomic<bool> switchedOffAtQuit{false};

// Why the helper last did not answer the switch-off owed.
std::atomic<KillSwitchFailure::Cause> owedCause{KillSwitchFailure::Cause::didNotAnswer};

// What the bar and the settings were last told; a change of it is posted while `tellMutex` is
// held, so the posts keep the order of the changes.
std::recursive_mutex tellMutex;
std::mutex outstandingMutex;
std::optional<KillSwitchFailure> outstanding;

bool owed() {
    return AppPreferences().killSwitchOffPending();
}

void setOwed(bool value) {
    AppPreferences().setKillSwitchOffPending(value);
}

void postRecovered() {
    platform::NotificationCenter::defaultCenter().post(
        KillSwitchFailure::recoveredNotificationName);
}

void recheckLater();
void stopRechecking();

// The owed switch-off as it is told: a switch-off whose state is unknown.
KillSwitchFailure owedMessage() {
    return {Operation::disable, std::nullopt, owedCause.load()};
}

// Records `failure` as what is told and posts it. With tellMutex held.
void tell(const KillSwitchFailure& failure) {
    {
        std::lock_guard lock(outstandingMutex);
        outstanding = failure;
    }
    MainQueue::executor()->post(failure.stateUnknown() ? recheckLater : stopRechecking);
    platform::NotificationCenter::defaultCenter().post(KillSwitchFailure::notificationName,
                                                       failure);
}

// Brings what is told of the owed switch-off in line with the state now: told while it is wanted
// (again when `again`, or when the helper's silence has another cause now), in place of nothing
// or of a failure of a connection that let it go; taken off while a connection holds it back and
// once nothing is owed. Any thread.
void tellOwed(bool again) {
    std::lock_guard told(tellMutex);
    bool tellIt = false;
    bool withdraw = false;
    {
        std::lock_guard lock(outstandingMutex);
        const bool owedTold = outstanding && outstanding->owed();
        if (KillSwitch::owedSwitchOffWanted())
            tellIt = again || !outstanding || (owedTold && outstanding->cause != owedCause);
        else if (owedTold) {
            outstanding.reset();
            withdraw = true;
        }
    }
    if (tellIt)
        tell(owedMessage());
    if (withdraw)
        postRecovered();
}

// Main queue only.
namespace decision {

// An owed switch-off was held back by a connection at the last decision.
bool heldBack = false;

enum class Reason {
    owedNow,          // just owed: the helper was asked a moment ago, so again after an interval
    askNow,           // the helper answered something, or the start: asked at once
    connectionChanged // asked at once when a connection that held it back no longer does
};

// Decides from the state now what happens to the switch-off owed: nothing when none is; held back
// (not asked, not told) while a connection holds the kill switch; otherwise told and asked for.
void decide(Reason reason) {
    if (!owed()) {
        heldBack = false;
        tellOwed(false);
        return KillSwitchOffRetry::stop();
    }
    if (KillSwitch::heldByConnection()) {
        if (!heldBack)
            platform::printLine("velmora: a switch-off of the kill switch is owed; it waits while "
                                "a connection holds the kill switch");
        heldBack = true;
        tellOwed(false);
        return KillSwitchOffRetry::stop();
    }
    const bool released = std::exchange(heldBack, false);
    tellOwed(released);
    KillSwitchOffRetry::start(MainQueue::executor(), reason == Reason::askNow || released);
}

void decideLater(Reason reason) {
    MainQueue::executor()->post([reason] { decide(reason); });
}

} // namespace decision

// A switch-off about to be sent: owed from now on while this user's kill switch may be loaded.
bool oweBeforeSending() {
    if (!KillSwitch::mayBeLoaded())
        return false;
    setOwed(true);
    return true;
}

// The helper's answer, about this user's kill switch, to a question of the state after a failure
// of `failure.operation`: it ends the failure when the state is what the operation wanted. A
// switch-on the helper did not answer (`silentSwitchOn`) may still be on its way at the helper when
// a state answer finds none loaded, so that answer does not judge it: while its connection still
// holds the kill switch it is asked again, judged by its own answer, and once none does nothing
// more is needed. Otherwise the setting takes the state the helper reports, and the failure is
// told with it. No answer keeps the state unknown; a switch-off whose state is unknown is owed.
void settle(KillSwitchFailure failure, std::optional<bool> enabled,
            std::optional<zephhelper::Unanswered> why, bool silentSwitchOn = false) {
    failure.firewallEnabled = enabled;
    if (!enabled) {
        failure.cause = KillSwitchFailure::causeOf(why);
        platform::printLine("velmora: the helper did not answer; whether the kill switch blocks "
                            "traffic is unknown");
        if (failure.operation == Operation::disable)
            return KillSwitch::oweSwitchOff(failure.cause);
        return KillSwitch::report(failure);
    }
    if (*enabled == (failure.operation == Operation::enable)) {
        platform::printLine("velmora: the kill switch is " + std::string(*enabled ? "on" : "off") +
                            ", as asked");
        return KillSwitch::succeeded(*enabled ? Change::switchedOn : Change::switchedOff);
    }
    if (silentSwitchOn) {
        if (KillSwitch::engaged() && PreservedPreferences().enableIKS()) {
            platform::printLine("velmora: the kill switch is not loaded yet; it is switched on "
                                "again");
            return KillSwitch::enable();
        }
        platform::printLine("velmora: the kill switch is off, and no connection holds it");
        return KillSwitch::succeeded(Change::settingChanged);
    }
    failure.helperAnswered = !why;
    // The helper told the state of this user's kill switch: it takes the place of a switch-off
    // still owed.
    loadedThisRun = *enabled;
    PreservedPreferences().setEnableIKS(*enabled);
    KillSwitch::forgetOwedSwitchOff();
    KillSwitch::report(failure);
}

// Whether a switch-off's `result` leaves no kill switch of this user's: it is off (another user's
// stays theirs), or no helper is installed whose rules could be loaded.
bool isOff(FirewallManagerProtocol::SwitchOff result,
           const std::shared_ptr<FirewallManagerProtocol>& firewall) {
    using SwitchOff = FirewallManagerProtocol::SwitchOff;
    return result == SwitchOff::done || result == SwitchOff::anotherUsers ||
           (result == SwitchOff::unanswered && firewall && !firewall->helperShouldAnswer());
}

// A switch-on the helper refused (it closed the connection: this version, or this user) or
// answered with a failure: nothing of it was loaded, and it stays a failure whatever is loaded.
// The setting shows it off; the cause is told.
void switchOnRefused(KillSwitchFailure failure, std::optional<zephhelper::Unanswered> why) {
    failure.firewallEnabled = false;
    failure.helperAnswered = !why;
    if (why)
        failure.cause = KillSwitchFailure::causeOf(why);
    PreservedPreferences().setEnableIKS(false);
    KillSwitch::report(failure);
}

// Checks the helper's answer, then calls `then` (when given) whatever it was.
FirewallManagerProtocol::Completion checked(Operation operation, ErrorSender errorSender,
                                            std::function<void()> then = {}) {
    return [operation, errorSender = std::move(errorSender),
            then = std::move(then)](bool done) mutable {
        if (then)
            then();
        if (done)
            return KillSwitch::succeeded(operation == Operation::enable ? Change::switchedOn
                                                                        : Change::switchedOff);
        KillSwitchFailure failure{operation};
        platform::printLine(failure.error().message);
        errorSender.capture(failure.error());
        const auto firewall = FirewallManagerProtocol::shared();
        const auto why = firewall->unanswered();
        // A helper that let the change's deadline pass is asked nothing more: it would only keep
        // the user waiting for as long again. A switch-on it may have carried out may have left
        // its rules loaded: the state is unknown and the user's choice stays.
        if (why == zephhelper::Unanswered::silent) {
            if (operation == Operation::enable)
                loadedThisRun = true;
            return settle(failure, std::nullopt, why);
        }
        if (operation == Operation::enable && why != zephhelper::Unanswered::unreachable)
            return switchOnRefused(failure, why);
        // The setting takes the state the helper reports of this user's kill switch, so it never
        // shows one that is not there (nor hides one that still blocks). One that closed the
        // connection, or is not there, answers at once.
        firewall->ownFirewallState(
            [failure, weak = std::weak_ptr(firewall)](std::optional<bool> enabled) {
                const auto firewall = weak.lock();
                settle(failure, enabled, firewall ? firewall->unanswered() : std::nullopt);
            });
    };
}

// While a failure of a switch-on whose state is unknown is told, the helper is asked the state of
// this user's kill switch every recheck interval. Main queue only.
std::shared_ptr<platform::Timer> recheckTimer;

// Whether what is told is a failure of unknown state with `cause`.
bool tellsUnknownState(KillSwitchFailure::Cause cause) {
    const auto told = KillSwitch::outstandingFailure();
    return told && told->stateUnknown() && told->cause == cause;
}

void recheck() {
    recheckTimer.reset();
    // A switch-off whose state is unknown is owed: KillSwitchOffRetry asks for it.
    const auto failure = KillSwitch::outstandingFailure();
    if (!failure || !failure->stateUnknown() || failure->owed() ||
        KillSwitch::owedSwitchOffWanted())
        return;
    const auto firewall = FirewallManagerProtocol::shared();
    firewall->ownFirewallState(
        [failure = *failure, weak = std::weak_ptr(firewall)](std::optional<bool> enabled) {
            const auto firewall = weak.lock();
            const auto why = firewall ? firewall->unanswered() : std::nullopt;
            if (!enabled) {
                // Still no answer: told again only when the cause changed.
                if (tellsUnknownState(KillSwitchFailure::causeOf(why)))
                    return MainQueue::executor()->post(recheckLater);
                return settle(failure, std::nullopt, why);
            }
            settle(failure, enabled, why, true);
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
    ++switchOnsInFlight;
    // The firewall keeps the completion until it answers: the completion does not keep it.
    firewall->enableFirewall(
        "", [weak = std::weak_ptr(firewall), completion = std::move(completion)](bool loaded) {
            if (const auto firewall = weak.lock(); loaded && firewall)
                platform::printLine("velmora: the kill switch lets through " +
                                    admitted(firewall->loadedKillSwitchParameters()));
            completion(loaded);
            --switchOnsInFlight;
        });
}

} // namespace

bool KillSwitch::engaged() {
    return engagedForConnection;
}

bool KillSwitch::holds() {
    return carriedOutForConnection && PreservedPreferences().enableIKS();
}

bool KillSwitch::holdsAfterEnd(zephsdk::ZephDisconnectionType end) {
    return end != zephsdk::ZephDisconnectionType::user && holds();
}

bool KillSwitch::connectionLive() {
    using State = zephsdk::ZephVPNState;
    const auto engine = SharedCollaborators::current().zephManager;
    if (!engine)
        return false;
    const auto status = engine->getCurrentVPNStatus();
    return status == State::connecting || status == State::connected ||
           status == State::reasserting || status == State::reconnecting;
}

bool KillSwitch::heldByConnection() {
    return PreservedPreferences().enableIKS() && (engagedForConnection || connectionLive());
}

bool KillSwitch::mayBeLoaded() {
    return loadedThisRun || switchOnsInFlight > 0 || startQuestionWaiting || owed();
}

bool KillSwitch::owedSwitchOffWanted() {
    return owed() && !heldByConnection();
}

void KillSwitch::connectionCameUp(ErrorSender errorSender) {
    keptForChange = false;
    carriedOutForConnection = false;
    if (PreservedPreferences().enableIKS()) {
        engagedForConnection = true;
        enable(std::move(errorSender));
    }
    // A switch-off still owed waits for this connection's kill switch, which forgets it.
    decision::decideLater(decision::Reason::connectionChanged);
}

void KillSwitch::connectionEnded(bool replaced, ErrorSender errorSender) {
    // The decision taken when the connection came up, or the setting now.
    const bool wasEngaged = engagedForConnection.exchange(false);
    if (replaced && PreservedPreferences().enableIKS()) {
        engagedForConnection = wasEngaged;
        keptForChange = true;
        platform::printLine("velmora: the connection is replaced by another; the kill switch "
                            "stays on for it");
        return decision::decideLater(decision::Reason::connectionChanged);
    }
    carriedOutForConnection = false;
    if (wasEngaged || PreservedPreferences().enableIKS())
        return disable(std::move(errorSender));
    decision::decideLater(decision::Reason::connectionChanged);
}

void KillSwitch::connectionChanged(zephsdk::ZephVPNState state) {
    // The connection a change of location was setting up did not come up (its dials failed, or
    // it was cancelled): the kill switch it kept goes, as the replaced connection's end would
    // have switched it off.
    if (state == zephsdk::ZephVPNState::disconnected && keptForChange.exchange(false)) {
        platform::printLine("velmora: the change of location ended without a connection");
        engagedForConnection = false;
        carriedOutForConnection = false;
        disable();
    }
    decision::decideLater(decision::Reason::connectionChanged);
}

void KillSwitch::decide() {
    decision::decide(decision::Reason::askNow);
}

void KillSwitch::release(ErrorSender errorSender) {
    engagedForConnection = false;
    carriedOutForConnection = false;
    keptForChange = false;
    disable(std::move(errorSender));
}

void KillSwitch::report(const KillSwitchFailure& failure) {
    std::lock_guard told(tellMutex);
    tell(failure);
}

void KillSwitch::succeeded(Change change) {
    // What is owed ends with a switch-off carried out, or with a switch-on carried out while a
    // connection holds the kill switch: one that came up and has not ended, or one replaced by a
    // change of location (admitServer's reload before the new dial ends it). One loaded before
    // the first dial of a connection (which may fail), or after its connection ended, leaves it
    // owed.
    const bool endsOwed =
        change == Change::switchedOff || (change == Change::switchedOn && engagedForConnection);
    if (change == Change::switchedOn) {
        loadedThisRun = true;
        if (engagedForConnection)
            carriedOutForConnection = true;
    }
    if (change == Change::switchedOff) {
        loadedThisRun = false;
        carriedOutForConnection = false;
    }
    if (endsOwed)
        setOwed(false);
    {
        std::lock_guard told(tellMutex);
        bool recovered = false;
        {
            std::lock_guard lock(outstandingMutex);
            if (outstanding && !outstanding->owed()) {
                outstanding.reset();
                recovered = true;
            }
        }
        if (recovered)
            postRecovered();
        // An owed switch-off told stays told while it is wanted.
        tellOwed(false);
    }
    MainQueue::executor()->post(stopRechecking);
    decision::decideLater(decision::Reason::askNow);
}

std::optional<KillSwitchFailure> KillSwitch::outstandingFailure() {
    std::lock_guard lock(outstandingMutex);
    // A switch-off owed that nothing told yet (since an earlier run, or a decision still on its
    // way): what is returned is what is told, so its end is posted.
    if (!outstanding && owedSwitchOffWanted())
        outstanding = owedMessage();
    return outstanding;
}

void KillSwitch::resetForTesting() {
    {
        std::lock_guard lock(outstandingMutex);
        outstanding.reset();
    }
    engagedForConnection = false;
    carriedOutForConnection = false;
    keptForChange = false;
    owedCause = KillSwitchFailure::Cause::didNotAnswer;
    loadedThisRun = false;
    startQuestionWaiting = false;
    switchOnsInFlight = 0;
    switchOffsInFlight = 0;
    switchedOffAtQuit = false;
    decision::heldBack = false;
    KillSwitchOffRetry::stop();
    stopRechecking();
}

void KillSwitch::enable(ErrorSender errorSender) {
    loadRules(FirewallManagerProtocol::shared(),
              checked(Operation::enable, std::move(errorSender)));
}

void KillSwitch::disable(ErrorSender errorSender) {
    // Whether rules of this user's may be loaded when it is sent: only then is an unanswered one
    // owed.
    const bool needed = mayBeLoaded();
    ++switchOffsInFlight;
    const auto firewall = FirewallManagerProtocol::shared();
    firewall->switchOff(
        [errorSender = std::move(errorSender), weak = std::weak_ptr(firewall),
         needed](FirewallManagerProtocol::SwitchOff result,
                 std::optional<zephhelper::Unanswered> why) mutable {
            --switchOffsInFlight;
            if (isOff(result, weak.lock()))
                return succeeded(Change::switchedOff);
            if (result != FirewallManagerProtocol::SwitchOff::unanswered)
                return checked(Operation::disable, std::move(errorSender))(false);
            const KillSwitchFailure failure{Operation::disable, std::nullopt};
            platform::printLine(failure.error().message);
            errorSender.capture(failure.error());
            if (!needed && !loadedThisRun) {
                platform::printLine("velmora: no kill switch of this user's can be loaded; "
                                    "nothing is owed");
                return;
            }
            oweSwitchOff(KillSwitchFailure::causeOf(why));
        },
        false);
}

bool KillSwitch::settingTurnedOff() {
    engagedForConnection = false;
    carriedOutForConnection = false;
    keptForChange = false;
    return oweBeforeSending();
}

void KillSwitch::oweSwitchOff(KillSwitchFailure::Cause cause) {
    platform::printLine(cause == KillSwitchFailure::Cause::didNotAnswer
                            ? "velmora: the helper did not answer; the kill switch is switched "
                              "off when it does"
                            : "velmora: the helper refuses this program; the kill switch is "
                              "switched off when it answers");
    setOwed(true);
    owedCause = cause;
    // Told only while it is wanted: a connection that holds the kill switch holds it back.
    tellOwed(true);
    decision::decideLater(decision::Reason::owedNow);
}

void KillSwitch::owedStillUnanswered(KillSwitchFailure::Cause cause) {
    owedCause = cause;
    tellOwed(false);
}

void KillSwitch::forgetOwedSwitchOff() {
    setOwed(false);
    tellOwed(false);
}

void KillSwitch::askedAtStart() {
    startQuestionWaiting = true;
}

void KillSwitch::foundAtStart(std::optional<bool> loaded,
                              std::optional<zephhelper::Unanswered> why) {
    startQuestionWaiting = false;
    // Silence (not a refusal of this program or user) may hide a kill switch left loaded.
    if (loaded.value_or(KillSwitchFailure::causeOf(why) == KillSwitchFailure::Cause::didNotAnswer))
        loadedThisRun = true;
}

void KillSwitch::switchOffAtQuit(std::function<void()> done) {
    // Owed before it is sent, while this user's kill switch may be loaded: a run that ends before
    // the helper answers leaves it to the next.
    oweBeforeSending();
    const auto firewall = FirewallManagerProtocol::shared();
    firewall->switchOff(
        [done = std::move(done), weak = std::weak_ptr(firewall)](
            FirewallManagerProtocol::SwitchOff result, std::optional<zephhelper::Unanswered>) {
            if (isOff(result, weak.lock())) {
                switchedOffAtQuit = true;
                succeeded(Change::switchedOff);
            }
            done();
        },
        false);
}

void KillSwitch::oweUnansweredSwitchOffs() {
    if (switchOffsInFlight > 0 && !switchedOffAtQuit && mayBeLoaded()) {
        platform::printLine("velmora: a switch-off of the kill switch is still unanswered; the "
                            "next start asks for it");
        setOwed(true);
    }
}

void KillSwitch::admitServer(const zephsdk::ZephEndpoint& endpoint, std::function<void()> dial) {
    const auto firewall = FirewallManagerProtocol::shared();
    const zephhelper::KillSwitchParameters parameters{endpoint.serverAddress, endpoint.port,
                                                      endpoint.transport, endpoint.tunnelInterface};
    if (firewall->killSwitchParameters() == parameters)
        return dial();
    firewall->setKillSwitchParameters(parameters);
    if (!PreservedPreferences().enableIKS() && !engagedForConnection)
        return dial();
    // Only this user's kill switch is loaded again: another user's is theirs.
    firewall->ownFirewallState(
        [firewall, dial = std::move(dial)](std::optional<bool> holds) mutable {
            if (!holds.value_or(false))
                return dial();
            loadRules(firewall, checked(Operation::enable, ErrorSender(), std::move(dial)));
        });
}
