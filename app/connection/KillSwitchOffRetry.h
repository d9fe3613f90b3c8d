#pragma once

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitch.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <memory>
#include <optional>

// A switch-off of the kill switch that its helper did not answer: its rules may still block
// traffic. The switch-off is owed until the helper carries it out, also across runs
// (AppPreferences::killSwitchOffPending), whatever the setting says: the settings' Off, the
// switch-off after a connection ended, the alerts' "resume internet" and the quit's owe it alike.
// Asks the helper again every `interval` (the installed FirewallManagerProtocol), telling each
// new cause of its silence, until it answers; then switches this user's rules off, and only this
// user's, also for root. A success (or a helper gone, which leaves no rules behind) tells the kill
// switch recovered, which takes the bar's message and the settings' lasting line away; so does a
// refusal because the rules loaded are another user's kill switch, which is left alone. A helper
// that answers and still cannot switch them off leaves the setting On, as the helper reports, and
// says so. It stops, owing nothing more, once nothing is owed any more: the kill switch was
// switched successfully meanwhile, or a connection came up with it. One at a time: a later start
// takes the place of an earlier one. Main executor only; the helper's answers are moved there.
class KillSwitchOffRetry : public std::enable_shared_from_this<KillSwitchOffRetry> {
public:
    static constexpr std::chrono::seconds interval = KillSwitch::recheckInterval;

    // Asks again after `interval` for the switch-off owed (stored by whoever owes it).
    static void start(std::shared_ptr<platform::Executor> main);
    // At the program's start: a switch-off owed since an earlier run is asked for at once. With
    // none owed, the helper is asked whether a kill switch of this user's is loaded (a run that
    // ended while connected, killed, left it): while nothing is connected, that is told as a
    // kill switch that could not be switched off, and the setting shows it On.
    static void resume(std::shared_ptr<platform::Executor> main);
    // Whether a switch-off waits for the helper.
    static bool waiting();
    // Forgets the one waiting (tests); what is owed stays stored.
    static void stopForTesting();

    ~KillSwitchOffRetry();
    KillSwitchOffRetry(const KillSwitchOffRetry&) = delete;
    KillSwitchOffRetry& operator=(const KillSwitchOffRetry&) = delete;

private:
    explicit KillSwitchOffRetry(std::shared_ptr<platform::Executor> main);
    void askLater();
    void ask();
    void switchedOff(FirewallManagerProtocol::SwitchOff result,
                     std::optional<zephhelper::Unanswered> why);
    // Tells the bar and the settings' line why the helper did not answer, when that changed.
    static void tellCause(std::optional<zephhelper::Unanswered> why);
    // Owes nothing more.
    void finish();
    // Nothing owed: tells a kill switch of this user's that is loaded while nothing is connected.
    static void checkLeftLoaded(std::shared_ptr<platform::Executor> main);

    std::shared_ptr<platform::Executor> main_;
    std::shared_ptr<platform::Timer> timer_;
};
