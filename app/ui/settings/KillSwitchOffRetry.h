#pragma once

#include "app/core/PreservedPreferences.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <memory>

class KillSwitchFirewall;

// The kill switch switched off in the settings while its helper did not answer: the setting says
// Off, but the rules the helper loaded may still block traffic. Asks the helper again every
// `interval` until it answers; then, while the setting is still Off, switches the rules off. A
// success (or a helper gone, which leaves no rules behind) tells the kill switch recovered, which
// takes the bar's message and the settings' lasting line away; a helper that answers and still
// cannot switch them off leaves the setting On, as the helper reports, and says so. It stops when
// the setting is On again or the kill switch was switched successfully meanwhile. One at a time:
// a later start takes the place of an earlier one. Main executor only; the helper's answers are
// moved there.
class KillSwitchOffRetry : public std::enable_shared_from_this<KillSwitchOffRetry> {
public:
    static constexpr std::chrono::seconds interval{15};

    static void start(std::shared_ptr<KillSwitchFirewall> firewall, PreservedPreferences preference,
                      std::shared_ptr<platform::Executor> main);
    // Whether a switch-off waits for the helper.
    static bool waiting();
    // Forgets the one waiting (tests).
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
    void switchedOff(bool done);
    // The setting is still Off and the kill switch's state still unknown.
    bool stillWanted() const;
    void finish();
    // Runs `work` on the main executor while this is the one waiting.
    std::function<void(bool)> onMain(void (KillSwitchOffRetry::*work)(bool));

    std::shared_ptr<KillSwitchFirewall> firewall_;
    PreservedPreferences preference_;
    std::shared_ptr<platform::Executor> main_;
    std::shared_ptr<platform::Timer> timer_;
};
