#pragma once

#include "frameworks/ZephHelperFramework/Unanswered.h"
#include "platform/error/Error.h"

#include <optional>

// The object of "KillSwitchFailedNotification": the kill switch's firewall could not be
// switched on after a connect, or off after a connection ended, from the settings or at a start
// that finds this user's kill switch left loaded (KillSwitch::report). Posted on the helper
// client's thread once the kill-switch setting holds the state the helper reports (the user's
// choice stays when the helper did not answer); the general settings and the dashboard's message
// bar show it.
struct KillSwitchFailure {
    static constexpr const char* notificationName = "KillSwitchFailedNotification";
    // Posted without an object when the kill switch was switched after a failure was told
    // (KillSwitch::succeeded): that failure no longer holds.
    static constexpr const char* recoveredNotificationName = "KillSwitchRecoveredNotification";
    // The domain of the error reported for a failure; the code is the operation's.
    static constexpr const char* errorDomain = "KillSwitch";

    enum class Operation { enable = 1, disable = 2 };
    Operation operation = Operation::enable;
    // Whether a kill-switch firewall is active after the failure; nothing when the helper did
    // not answer, so that is unknown (its rules may still be loaded).
    std::optional<bool> firewallEnabled = false;

    // Why the state is unknown, as the dashboard's bar and the settings' line both tell it.
    enum class Cause {
        didNotAnswer,       // the helper is silent, stopped or gone
        refusesThisVersion, // it closes this program's connections unanswered
        notMember,          // it closes them because the user is not in the helper's group
    };
    Cause cause = Cause::didNotAnswer;
    // The helper answered the question of the state (a state known without it: no helper is
    // installed, so none of its rules can be loaded).
    bool helperAnswered = false;
    // Found at the start: an earlier run left this user's kill switch loaded, and nothing tried to
    // switch it off.
    bool leftByEarlierRun = false;

    bool stateUnknown() const { return !firewallEnabled.has_value(); }
    // A switch-off whose state is unknown is owed: carried out when the helper answers again, in
    // this run or the next (KillSwitchOffRetry).
    bool owed() const { return operation == Operation::disable && stateUnknown(); }

    // The cause of a helper client's answer that did not come (nothing: did not answer).
    static Cause causeOf(std::optional<zephhelper::Unanswered> why);

    // The error reported to error reporting.
    platform::Error error() const;
};
