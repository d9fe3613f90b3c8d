#include "app/connection/KillSwitchOffRetry.h"

#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/connection/ZephStateListener.h"
#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/log/Log.h"

namespace {

// The one waiting; main executor only.
std::shared_ptr<KillSwitchOffRetry> current;

// A connection is up or being set up, or the kill switch was switched on for one that dropped.
bool connectionHoldsTheKillSwitch() {
    using State = zephsdk::ZephVPNState;
    if (const auto listener = ZephEngineSetup::stateListener();
        listener && listener->killSwitchEngaged())
        return true;
    const auto engine = zephsdk::ZephManager::sharedInstance();
    if (!engine)
        return false;
    const auto status = engine->getCurrentVPNStatus();
    return status == State::connecting || status == State::connected ||
           status == State::reasserting || status == State::reconnecting;
}

} // namespace

void KillSwitchOffRetry::start(std::shared_ptr<platform::Executor> main) {
    if (!AppPreferences().killSwitchOffPending())
        return; // carried out, or forgotten, since it was owed
    current.reset(new KillSwitchOffRetry(std::move(main)));
    current->askLater();
}

void KillSwitchOffRetry::resume(std::shared_ptr<platform::Executor> main) {
    if (current)
        return;
    if (!AppPreferences().killSwitchOffPending())
        return checkLeftLoaded(std::move(main));
    platform::printLine("The kill switch was switched off while its helper did not answer; "
                        "asking the helper again");
    const std::shared_ptr<KillSwitchOffRetry> retry(new KillSwitchOffRetry(std::move(main)));
    current = retry;
    retry->ask(); // kept here: a switch-off no longer owed finishes at once
}

void KillSwitchOffRetry::checkLeftLoaded(std::shared_ptr<platform::Executor> main) {
    const auto firewall = FirewallManagerProtocol::shared();
    if (!firewall->helperShouldAnswer())
        return;
    firewall->ownFirewallState([main = std::move(main)](std::optional<bool> loaded) {
        if (!loaded || !*loaded)
            return;
        main->post([] {
            // Settled meanwhile: a connection came up, a switch-off is owed now, or a failure
            // is told.
            if (connectionHoldsTheKillSwitch() || current || KillSwitch::outstandingFailure())
                return;
            platform::printLine("velmora: the kill switch of an earlier run is still on while "
                                "nothing is connected");
            PreservedPreferences().setEnableIKS(true);
            KillSwitchFailure failure{KillSwitchFailure::Operation::disable, true};
            failure.helperAnswered = true;
            KillSwitch::report(failure);
        });
    });
}

bool KillSwitchOffRetry::waiting() {
    return current != nullptr;
}

void KillSwitchOffRetry::stopForTesting() {
    current.reset();
}

KillSwitchOffRetry::KillSwitchOffRetry(std::shared_ptr<platform::Executor> main)
    : main_(std::move(main)) {}

KillSwitchOffRetry::~KillSwitchOffRetry() {
    if (timer_)
        timer_->invalidate();
}

void KillSwitchOffRetry::askLater() {
    timer_ = main_->postAfter(interval, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->ask();
    });
}

void KillSwitchOffRetry::ask() {
    if (!AppPreferences().killSwitchOffPending())
        return finish();
    // What is owed is this user's switch-off: another user's kill switch stays, also when root
    // owes it.
    FirewallManagerProtocol::shared()->switchOff(
        [weak = weak_from_this(), main = main_](FirewallManagerProtocol::SwitchOff result,
                                                std::optional<zephhelper::Unanswered> why) {
            main->post([weak, result, why] {
                if (auto self = weak.lock())
                    self->switchedOff(result, why);
            });
        },
        true);
}

void KillSwitchOffRetry::switchedOff(FirewallManagerProtocol::SwitchOff result,
                                     std::optional<zephhelper::Unanswered> why) {
    using SwitchOff = FirewallManagerProtocol::SwitchOff;
    if (!AppPreferences().killSwitchOffPending())
        return finish(); // settled meanwhile (a connection came up, the switch was changed)
    switch (result) {
    case SwitchOff::done:
        platform::printLine("The helper answered again; the kill switch is off");
        KillSwitch::succeeded();
        return finish();
    case SwitchOff::anotherUsers:
        // This user's kill switch is not loaded; another user's is, and stays theirs.
        platform::printLine("The helper answered again; the kill switch it holds is another "
                            "user's, and this user's is off");
        KillSwitch::succeeded();
        return finish();
    case SwitchOff::unanswered:
        if (!FirewallManagerProtocol::shared()->helperShouldAnswer()) {
            // The helper went away (uninstalled): no rules of it are left to block traffic.
            KillSwitch::succeeded();
            return finish();
        }
        tellCause(why);
        return askLater();
    case SwitchOff::notDone:
        break;
    }
    // The helper answers and still holds its rules: the setting shows them, as it does for any
    // switch-off that the helper refuses.
    platform::printLine("The helper answered again but could not switch the kill switch off");
    PreservedPreferences().setEnableIKS(true);
    KillSwitchFailure failure{KillSwitchFailure::Operation::disable, true};
    failure.helperAnswered = true;
    KillSwitch::report(failure);
    finish();
}

void KillSwitchOffRetry::tellCause(std::optional<zephhelper::Unanswered> why) {
    if (const auto cause = KillSwitchFailure::causeOf(why); !KillSwitch::tellsUnknownState(cause))
        KillSwitch::report({KillSwitchFailure::Operation::disable, std::nullopt, cause});
}

void KillSwitchOffRetry::finish() {
    if (current.get() != this)
        return;
    AppPreferences().setKillSwitchOffPending(false);
    current.reset(); // this goes once the call that finished it returns
}
