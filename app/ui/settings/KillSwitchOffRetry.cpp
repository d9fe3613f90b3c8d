#include "app/ui/settings/KillSwitchOffRetry.h"

#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/AppPreferences.h"
#include "platform/log/Log.h"

namespace {
// The one waiting; main executor only.
std::shared_ptr<KillSwitchOffRetry> current;
} // namespace

void KillSwitchOffRetry::start(std::shared_ptr<KillSwitchFirewall> firewall,
                               PreservedPreferences preference,
                               std::shared_ptr<platform::Executor> main) {
    AppPreferences().setKillSwitchOffPending(true);
    current.reset(
        new KillSwitchOffRetry(std::move(firewall), std::move(preference), std::move(main)));
    current->askLater();
}

void KillSwitchOffRetry::resume(std::shared_ptr<KillSwitchFirewall> firewall,
                                PreservedPreferences preference,
                                std::shared_ptr<platform::Executor> main) {
    if (current || !AppPreferences().killSwitchOffPending())
        return;
    platform::printLine("The kill switch was switched off while its helper did not answer; "
                        "asking the helper again");
    const std::shared_ptr<KillSwitchOffRetry> retry(
        new KillSwitchOffRetry(std::move(firewall), std::move(preference), std::move(main)));
    current = retry;
    retry->ask(); // kept here: a switch-off no longer wanted finishes at once
}

bool KillSwitchOffRetry::waiting() {
    return current != nullptr;
}

void KillSwitchOffRetry::stopForTesting() {
    current.reset();
}

KillSwitchOffRetry::KillSwitchOffRetry(std::shared_ptr<KillSwitchFirewall> firewall,
                                       PreservedPreferences preference,
                                       std::shared_ptr<platform::Executor> main)
    : firewall_(std::move(firewall)), preference_(std::move(preference)), main_(std::move(main)) {}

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
    if (!stillWanted())
        return finish();
    firewall_->helperStatus(onMain(&KillSwitchOffRetry::helperAnswered));
}

void KillSwitchOffRetry::helperAnswered(bool answers) {
    if (!stillWanted())
        return finish();
    if (answers) {
        // What is owed is this user's switch-off: another user's kill switch stays, also when
        // root owes it.
        return firewall_->disableFirewall(onMain(&KillSwitchOffRetry::switchedOff), true);
    }
    if (firewall_->helperShouldAnswer()) {
        tellCause();
        return askLater();
    }
    // The helper went away (uninstalled): no rules of it are left to block traffic.
    KillSwitch::succeeded();
    finish();
}

void KillSwitchOffRetry::switchedOff(KillSwitchFirewall::SwitchOff result) {
    using SwitchOff = KillSwitchFirewall::SwitchOff;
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
        // Silent again since it answered: asked again later.
        tellCause();
        return askLater();
    case SwitchOff::notDone:
        break;
    }
    // The helper answers and still holds its rules: the setting shows them, as it does for any
    // switch-off that the helper refuses.
    platform::printLine("The helper answered again but could not switch the kill switch off");
    preference_.setEnableIKS(true);
    KillSwitch::report(KillSwitchFailure{KillSwitchFailure::Operation::disable, true});
    finish();
}

void KillSwitchOffRetry::tellCause() const {
    const auto why = firewall_->unanswered();
    if (!why)
        return; // it answered, with another version
    if (const auto cause = KillSwitchFailure::causeOf(why); !KillSwitch::tellsUnknownState(cause))
        KillSwitch::report({KillSwitchFailure::Operation::disable, std::nullopt, cause});
}

bool KillSwitchOffRetry::stillWanted() const {
    return AppPreferences().killSwitchOffPending() && !preference_.enableIKS();
}

void KillSwitchOffRetry::finish() {
    if (current.get() != this)
        return;
    AppPreferences().setKillSwitchOffPending(false);
    current.reset(); // this goes once the call that finished it returns
}

template <typename Answer>
std::function<void(Answer)> KillSwitchOffRetry::onMain(void (KillSwitchOffRetry::*work)(Answer)) {
    return [weak = weak_from_this(), main = main_, work](Answer answer) {
        main->post([weak, work, answer] {
            if (auto self = weak.lock())
                ((*self).*work)(answer);
        });
    };
}
