#pragma once

#include "app/connection/KillSwitchFailure.h"
#include "app/core/ErrorSender.h"

#include <chrono>
#include <functional>
#include <optional>

namespace zephsdk {
struct ZephEndpoint;
}

// Switches the kill switch's firewall through the installed FirewallManagerProtocol and checks
// the answer: a failure is reported to error reporting, the kill-switch setting takes the state
// the helper then reports (or, when the helper does not answer, stays the user's choice: the
// state is unknown), and "KillSwitchFailedNotification" (KillSwitchFailure) is posted. A success
// after a failure posts "KillSwitchRecoveredNotification". A switch-on is not retried here; a
// switch-off the helper did not answer is owed (KillSwitchOffRetry).
class KillSwitch {
public:
    // While a failure of a switch-on whose state is unknown is told, the helper is asked the
    // state this often on the main queue; its first answer ends the failure (the state is what
    // the operation wanted) or tells it with the state, and a new cause of its silence is told at
    // once. An owed switch-off is asked for as often.
    static constexpr std::chrono::seconds recheckInterval{15};

    static void enable(ErrorSender errorSender = ErrorSender());
    // A switch-off the helper does not answer (while its socket is in place) is owed.
    static void disable(ErrorSender errorSender = ErrorSender());
    // A switch-off the helper did not answer, with `cause`: stored as owed, told (an unknown
    // state), and asked for again every recheckInterval from the main queue.
    static void oweSwitchOff(KillSwitchFailure::Cause cause);
    // A connection comes up with the kill switch: it takes the place of a switch-off owed.
    static void forgetOwedSwitchOff();
    // The quit's switch-off: while the kill switch may hold, owed before it is sent, so a run
    // that ends before the helper answers leaves it to the next start; `done` follows the
    // helper's answer, whatever it is.
    static void switchOffAtQuit(std::function<void()> done);
    // At the end of a run, once nothing waits for the helper any more: a switch-off still
    // unanswered is owed to the next start (unless the quit's own was carried out).
    static void oweUnansweredSwitchOffs();

    // Records the failure and posts "KillSwitchFailedNotification" with it, on the caller's
    // thread. The settings' own switch reports its failures here too. A failure whose state the
    // helper told ends a switch-off still owed (AppPreferences::killSwitchOffPending).
    static void report(const KillSwitchFailure& failure);
    // The firewall was switched as asked (here or by the settings): a failure reported before no
    // longer holds, nor is a switch-off owed, and "KillSwitchRecoveredNotification" is posted
    // when there was either.
    static void succeeded();
    // The failure reported last and not followed by a success; without one, a switch-off still
    // owed (from this run or an earlier one) as a switch-off whose state is unknown; nothing
    // when neither is.
    static std::optional<KillSwitchFailure> outstandingFailure();
    // Whether the outstanding failure is one of unknown state told with `cause`.
    static bool tellsUnknownState(KillSwitchFailure::Cause cause);
    // Forgets the failure kept in memory (and a quit's switch-off) and stops asking, without a
    // notice (tests); the stored settings stay.
    static void resetForTesting();

    // The engine's will-dial handler: the kill switch lets through the endpoint the engine is
    // about to dial and its tunnel. When that changes while the firewall may hold (the setting is
    // on, or it was switched on for the connection that dropped), the helper is asked, and a
    // firewall that holds is loaded again before `dial` lets the dial go ahead; otherwise `dial`
    // is called at once.
    static void admitServer(const zephsdk::ZephEndpoint& endpoint, std::function<void()> dial);
};
