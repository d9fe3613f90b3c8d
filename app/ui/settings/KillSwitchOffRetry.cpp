#include "app/ui/settings/KillSwitchOffRetry.h"

#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/ui/settings/KillSwitchFirewall.h"
#include "platform/log/Log.h"

namespace {
// The one waiting; main executor only.
std::shared_ptr<KillSwitchOffRetry> current;
} // namespace

void KillSwitchOffRetry::start(std::shared_ptr<KillSwitchFirewall> firewall,
                               PreservedPreferences preference,
                               std::shared_ptr<platform::Executor> main) {
    current.reset(
        new KillSwitchOffRetry(std::move(firewall), std::move(preference), std::move(main)));
    current->askLater();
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
    if (answers)
        return firewall_->disableFirewall(onMain(&KillSwitchOffRetry::switchedOff));
    if (firewall_->helperShouldAnswer())
        return askLater();
    // The helper went away (uninstalled): no rules of it are left to block traffic.
    KillSwitch::succeeded();
    finish();
}

void KillSwitchOffRetry::switchedOff(bool done) {
    if (done) {
        platform::printLine("The helper answered again; the kill switch is off");
        KillSwitch::succeeded();
        return finish();
    }
    // The helper answers and still holds its rules: the setting shows them, as it does for any
    // switch-off that the helper refuses.
    platform::printLine("The helper answered again but could not switch the kill switch off");
    preference_.setEnableIKS(true);
    KillSwitch::report(KillSwitchFailure{KillSwitchFailure::Operation::disable, true});
    finish();
}

bool KillSwitchOffRetry::stillWanted() const {
    const auto failure = KillSwitch::outstandingFailure();
    return !preference_.enableIKS() && failure && failure->stateUnknown();
}

void KillSwitchOffRetry::finish() {
    if (current.get() == this)
        current.reset(); // this goes once the call that finished it returns
}

std::function<void(bool)> KillSwitchOffRetry::onMain(void (KillSwitchOffRetry::*work)(bool)) {
    return [weak = weak_from_this(), main = main_, work](bool answer) {
        main->post([weak, work, answer] {
            if (auto self = weak.lock())
                ((*self).*work)(answer);
        });
    };
}
