#pragma once

#include "app/core/PreservedPreferences.h"
#include "app/ui/settings/KillSwitchFirewall.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <memory>

// The kill switch switched off in the settings while its helper did not answer: the setting says
// Off, but the rules the helper loaded may still block traffic. The switch-off is owed until the
// helper carries it out, also across runs (AppPreferences::killSwitchOffPending). Asks the helper
// again every `interval` until it answers (telling each new cause of its silence); then, while the
// setting is still Off, switches this user's rules off, and only this user's, also for root. A
// success (or a helper gone, which leaves no rules behind) tells the kill switch recovered, which
// takes the bar's message and the settings' lasting line away; so does a refusal because the rules
// loaded are another user's kill switch, which is left alone with the setting. A helper that
// answers and still cannot switch them off leaves the setting On, as the helper reports, and says
// so. It stops, owing nothing more, when the setting is On again or the kill switch was switched
// successfully meanwhile. One at a time: a later start takes the place of an earlier one. Main
// executor only; the helper's answers are moved there.
class KillSwitchOffRetry : public std::enable_shared_from_this<KillSwitchOffRetry> {
public:
    static constexpr std::chrono::seconds interval{15};

    // Owes the switch-off and asks again after `interval`.
    static void start(std::shared_ptr<KillSwitchFirewall> firewall, PreservedPreferences preference,
                      std::shared_ptr<platform::Executor> main);
    // At the program's start: a switch-off owed since an earlier run is asked for at once.
    static void resume(std::shared_ptr<KillSwitchFirewall> firewall,
                       PreservedPreferences preference, std::shared_ptr<platform::Executor> main);
    // Whether a switch-off waits for the helper.
    static bool waiting();
    // Forgets the one waiting (tests); what is owed stays stored.
    static void stopForTesting();

    ~KillSwitchOffRetry();
    KillSwitchOffRetry(const KillSwitchOffRetry&) = delete;
    KillSwitchOffRetry& operator=(const KillSwitchOffRetry&) = delete;

private:
    KillSwitchOffRetry(std::shared_ptr<KillSwitchFirewall> firewall,
                       PreservedPreferences preference, std::shared_ptr<platform::Executor> main);
    void askLater();
    void ask();
    void helperAnswered(bool answers);
    void switchedOff(KillSwitchFirewall::SwitchOff result);
    // Tells the bar and the settings' line why the helper did not answer, when that changed.
    void tellCause() const;
    // A switch-off is still owed and the setting still Off.
    bool stillWanted() const;
    // Owes nothing more.
    void finish();
    // Runs `work` on the main executor while this is the one waiting.
    template <typename Answer>
    std::function<void(Answer)> onMain(void (KillSwitchOffRetry::*work)(Answer));

    std::shared_ptr<KillSwitchFirewall> firewall_;
    PreservedPreferences preference_;
    std::shared_ptr<platform::Executor> main_;
    std::shared_ptr<platform::Timer> timer_;
};
