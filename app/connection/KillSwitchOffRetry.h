#pragma once

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitch.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <memory>
#include <optional>

// Asks the helper for the switch-off owed (KillSwitch, which decides when it is wanted), one
// request at a time, every `interval` until the helper answers; then this user's rules go, and
// only this user's, also for root. Each request is checked again just before it is sent, on the
// helper client's queue: one no longer wanted then (carried out meanwhile, or a connection holds
// the kill switch now) is not sent. A success (or a helper gone, which leaves no rules behind)
// tells the kill switch recovered, which takes the bar's message and the settings' lasting line
// away; so does a refusal because the rules loaded are another user's kill switch, which is left
// alone. A helper that answers and still cannot switch them off leaves the setting On, as the
// helper reports, and says so. Each new cause of the helper's silence is told. Main executor
// only; the helper's answers are moved there.
class KillSwitchOffRetry : public std::enable_shared_from_this<KillSwitchOffRetry> {
public:
    static constexpr std::chrono::seconds interval = KillSwitch::recheckInterval;

    // Asks for the switch-off owed after `interval`, or at once (unless a request is on its way
    // already). One waiting goes on waiting.
    static void start(std::shared_ptr<platform::Executor> main, bool now = false);
    // Stops asking; what is owed stays stored.
    static void stop();
    // At the program's start: a switch-off owed since an earlier run is asked for at once (when
    // nothing holds it back). With none owed, the helper is asked whether a kill switch of this
    // user's is loaded (a run that ended while connected, killed, left it): while nothing is
    // connected, that is told as a kill switch left on by an earlier run, and the setting shows it
    // On.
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
    // Nothing owed: tells a kill switch of this user's that is loaded while nothing is connected.
    static void checkLeftLoaded(std::shared_ptr<platform::Executor> main);

    std::shared_ptr<platform::Executor> main_;
    std::shared_ptr<platform::Timer> timer_;
    bool asking_ = false;
};
