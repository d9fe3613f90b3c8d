#pragma once

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/ErrorSender.h"

#include <chrono>
#include <functional>
#include <optional>

namespace zephsdk {
struct ZephEndpoint;
}

// The kill switch's one place of state and decision. It switches the firewall through the
// installed FirewallManagerProtocol and checks every answer: a failure is reported to error
// reporting, the kill-switch setting takes the state the helper then reports for this user's kill
// switch (or, when the helper does not answer, stays the user's choice: the state is unknown), and
// "KillSwitchFailedNotification" (KillSwitchFailure) is posted. A success after a failure posts
// "KillSwitchRecoveredNotification". A switch-on is not retried.
//
// What it remembers, and nothing else does: whether the current (or last, dropped) connection
// switched it on, whether a kill switch of this user's may be loaded in this run, and the
// switch-off owed (AppPreferences::killSwitchOffPending, kept across runs). A switch-off the
// helper did not answer is owed only while this user's kill switch may be loaded. Whenever the
// helper can be asked (an answer, the re-ask, the start, a change of the connection) it decides
// from the state then whether the owed switch-off is wanted: never while a connection holds the
// kill switch (it is held back, and not told, until that connection's switch-on is carried out,
// which forgets it, or the connection ends without one, which asks for it again at once).
class KillSwitch {
public:
    // While a failure of a switch-on whose state is unknown is told, the helper is asked the
    // state this often on the main queue; its first answer ends the failure (the state is what
    // the operation wanted) or tells it with the state, and a new cause of its silence is told at
    // once. An owed switch-off is asked for as often.
    static constexpr std::chrono::seconds recheckInterval{15};

    // The engine's delegate tells it of the connection, on the engine's thread. A connection came
    // up: with the setting on, its kill switch is switched on (and an owed switch-off is held
    // back until that is carried out).
    static void connectionCameUp(ErrorSender errorSender = ErrorSender());
    // A connection ended by hand or replaced by another: its kill switch (switched on for it, or
    // the setting is on now, or one of this user's may be loaded) is switched off.
    static void connectionEnded(ErrorSender errorSender = ErrorSender());
    // Any other change of the connection (connecting, cancelled, a dial that failed, a drop): an
    // owed switch-off that nothing holds back any more is asked for at once.
    static void connectionChanged();
    // Off whatever the setting (the alerts' "Resume Internet", the cancel alert, a sign-out): the
    // connection that ends later does not switch it off again.
    static void release(ErrorSender errorSender = ErrorSender());
    // It was switched on for the current or last connection and not switched off since (a
    // dropped connection leaves it on).
    static bool engaged();
    // A connection is up or being set up (or set up again).
    static bool connectionLive();
    // A connection holds it now: it was switched on for one that has not ended, or the setting is
    // on while one is being set up or is up.
    static bool heldByConnection();
    // A kill switch of this user's may be loaded: a switch-on in this run was carried out or not
    // answered (or is still waiting), the start found one or has no answer yet, or a switch-off
    // is owed.
    static bool mayBeLoaded();

    static void enable(ErrorSender errorSender = ErrorSender());
    // A switch-off the helper does not answer is owed while this user's kill switch may be
    // loaded.
    static void disable(ErrorSender errorSender = ErrorSender());

    // A switch-off about to be sent by the settings: owed from now on while this user's kill
    // switch may be loaded, so a run that ends before the helper answers leaves it to the next.
    // Returns whether it is.
    static bool oweBeforeSending();
    // A switch-off the helper did not answer, with `cause`, while it may leave rules of this
    // user's loaded: stored as owed, told unless a connection holds it back, and asked for again
    // every recheckInterval from the main queue.
    static void oweSwitchOff(KillSwitchFailure::Cause cause);
    // The switch-off owed is not wanted any more (the helper said the rules stay, and the setting
    // shows them).
    static void forgetOwedSwitchOff();
    // Whether the switch-off owed is wanted now: owed, and no connection holds the kill switch.
    // Safe from any thread; asked again just before an owed switch-off is sent.
    static bool owedSwitchOffWanted();
    // The quit's switch-off: while this user's kill switch may be loaded, owed before it is sent,
    // so a run that ends before the helper answers leaves it to the next start; `done` follows
    // the helper's answer, whatever it is.
    static void switchOffAtQuit(std::function<void()> done);
    // At the end of a run, once nothing waits for the helper any more: a switch-off still
    // unanswered is owed to the next start (unless the quit's own was carried out), while this
    // user's kill switch may be loaded.
    static void oweUnansweredSwitchOffs();
    // At the start, the helper is asked whether a kill switch of this user's is loaded (a run
    // killed while connected leaves it); until it answers, one may be. Its answer: true, or
    // nothing when the helper should have answered and did not, makes it one that may be loaded.
    static void askedAtStart();
    static void foundAtStart(std::optional<bool> loaded, std::optional<zephhelper::Unanswered> why);

    // What a success changed.
    enum class Change {
        switchedOn,    // rules of this user's are loaded
        switchedOff,   // none of this user's is loaded (nothing for this user to switch off)
        settingChanged // the helper answered the settings' switch; no rules changed
    };
    // The firewall was switched as asked (here or by the settings): a failure reported before no
    // longer holds, and "KillSwitchRecoveredNotification" is posted when one was told. A switch-off
    // carried out, or a switch-on for a connection that came up and has not ended, ends a
    // switch-off owed; otherwise one still owed is asked for at once, the helper having answered.
    static void succeeded(Change change);
    // Records the failure and posts "KillSwitchFailedNotification" with it, on the caller's
    // thread. The settings' own switch reports its failures here too. A failure whose state the
    // helper told ends a switch-off still owed.
    static void report(const KillSwitchFailure& failure);
    // The failure reported last and not followed by a success; without one, a switch-off still
    // owed (from this run or an earlier one) that no connection holds back, as a switch-off whose
    // state is unknown; nothing otherwise.
    static std::optional<KillSwitchFailure> outstandingFailure();
    // Whether the outstanding failure is one of unknown state told with `cause`.
    static bool tellsUnknownState(KillSwitchFailure::Cause cause);
    // Forgets what this run remembers (the failure, the connection's kill switch, what may be
    // loaded, a quit's switch-off) and stops asking, without a notice (tests); the stored settings
    // stay.
    static void resetForTesting();

    // The engine's will-dial handler: the kill switch lets through the endpoint the engine is
    // about to dial and its tunnel. When that changes while the firewall may hold (a connection
    // holds it, or this user's may be loaded), the helper is asked, and a kill switch of this
    // user's that is loaded is loaded again before `dial` lets the dial go ahead; otherwise
    // `dial` is called at once.
    static void admitServer(const zephsdk::ZephEndpoint& endpoint, std::function<void()> dial);
};
