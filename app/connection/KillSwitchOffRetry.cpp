#include "app/connection/KillSwitchOffRetry.h"

#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/AppPreferences.h"
#include "app/core/PreservedPreferences.h"
#include "platform/log/Log.h"

namespace {

// The one waiting; main executor only.
std::shared_ptr<KillSwitchOffRetry> current;

} // namespace

void KillSwitchOffRetry::start(std::shared_ptr<platform::Executor> main, bool now) {
    if (!current)
        current.reset(new KillSwitchOffRetry(std::move(main)));
    if (current->asking_)
        return;
    if (!now) {
        if (!current->timer_)
            current->askLater();
        return;
    }
    const auto retry = current; // kept here: a switch-off no longer wanted stops at once
    retry->ask();
}

void KillSwitchOffRetry::stop() {
    current.reset();
}

void KillSwitchOffRetry::resume(std::shared_ptr<platform::Executor> main) {
    if (current)
        return;
    if (!AppPreferences().killSwitchOffPending())
        return checkLeftLoaded(std::move(main));
    platform::printLine(KillSwitch::owedSwitchOffWanted()
                            ? "The kill switch was switched off while its helper did not answer; "
                              "asking the helper again"
                            : "The kill switch was switched off while its helper did not answer; "
                              "it waits while a connection holds the kill switch");
    KillSwitch::decide();
}

void KillSwitchOffRetry::checkLeftLoaded(std::shared_ptr<platform::Executor> main) {
    const auto firewall = FirewallManagerProtocol::shared();
    if (!firewall->helperShouldAnswer())
        return;
    KillSwitch::askedAtStart();
    firewall->ownFirewallState(
        [main = std::move(main), weak = std::weak_ptr(firewall)](std::optional<bool> loaded) {
            const auto firewall = weak.lock();
            KillSwitch::foundAtStart(loaded, firewall ? firewall->unanswered() : std::nullopt);
            if (!loaded || !*loaded)
                return;
            main->post([] {
                // Settled meanwhile: a connection holds the kill switch, a switch-off is owed now,
                // or a failure is told.
                if (KillSwitch::connectionLive() || KillSwitch::engaged() || current ||
                    KillSwitch::outstandingFailure())
                    return;
                platform::printLine("velmora: the kill switch of an earlier run is still on while "
                                    "nothing is connected");
                PreservedPreferences().setEnableIKS(true);
                KillSwitchFailure failure{KillSwitchFailure::Operation::disable, true};
                failure.helperAnswered = true;
                failure.leftByEarlierRun = true;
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
        if (auto self = weak.lock()) {
            self->timer_.reset();
            self->ask();
        }
    });
}

void KillSwitchOffRetry::ask() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (!KillSwitch::owedSwitchOffWanted())
        return stop(); // carried out, forgotten or held back since: decided again when it changes
    asking_ = true;
    // What is owed is this user's switch-off: another user's kill switch stays, also when root
    // owes it. Checked again when its turn comes on the helper client's queue.
    FirewallManagerProtocol::shared()->switchOff(
        [weak = weak_from_this(), main = main_](FirewallManagerProtocol::SwitchOff result,
                                                std::optional<zephhelper::Unanswered> why) {
            main->post([weak, result, why] {
                if (auto self = weak.lock())
                    self->switchedOff(result, why);
            });
        },
        true, &KillSwitch::owedSwitchOffWanted);
}

void KillSwitchOffRetry::switchedOff(FirewallManagerProtocol::SwitchOff result,
                                     std::optional<zephhelper::Unanswered> why) {
    using SwitchOff = FirewallManagerProtocol::SwitchOff;
    asking_ = false;
    if (!AppPreferences().killSwitchOffPending())
        return stop(); // settled meanwhile (a connection's switch-on, the switch was changed)
    switch (result) {
    case SwitchOff::done:
        platform::printLine("The helper answered again; the kill switch is off");
        return KillSwitch::succeeded(KillSwitch::Change::switchedOff);
    case SwitchOff::anotherUsers:
        // This user's kill switch is not loaded; another user's is, and stays theirs.
        platform::printLine("The helper answered again; the kill switch it holds is another "
                            "user's, and this user's is off");
        return KillSwitch::succeeded(KillSwitch::Change::switchedOff);
    case SwitchOff::notSent:
        // No longer wanted when its turn came: decided again from the state now.
        return KillSwitch::decide();
    case SwitchOff::unanswered:
        if (!FirewallManagerProtocol::shared()->helperShouldAnswer()) {
            // The helper went away (uninstalled): no rules of it are left to block traffic.
            return KillSwitch::succeeded(KillSwitch::Change::switchedOff);
        }
        KillSwitch::owedStillUnanswered(KillSwitchFailure::causeOf(why));
        return askLater();
    case SwitchOff::notDone:
        break;
    }
    // The helper answers and still holds its rules: the setting shows them, as it does for any
    // switch-off that the helper refuses.
    platform::printLine("The helper answered again but could not switch the kill switch off");
    KillSwitch::forgetOwedSwitchOff();
    PreservedPreferences().setEnableIKS(true);
    KillSwitchFailure failure{KillSwitchFailure::Operation::disable, true};
    failure.helperAnswered = true;
    KillSwitch::report(failure);
    stop();
}
