#pragma once

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/ErrorSender.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zephsdk {
struct ZephEndpoint;
enum class ZephVPNState : std::int64_t;
enum class ZephDisconnectionType : std::int64_t;
} // namespace zephsdk

// The kill switch's one place of state and decision. It switches the firewall through the
// installed FirewallManagerProtocol and checks every answer: a failure is reported to error
// reporting, the kill-switch setting takes the state the helper then reports for this user's kill
// switch (or, when the helper does not answer, stays the user's choice: the state is unknown), and
// "KillSwitchFailedNotification" (KillSwitchFailure) is posted. A success after a failure posts
// "KillSwitchRecoveredNotification". A switch-on the helper did not answer is judged by its own
// answer, never by a state answer that may come before it is carried out: one that finds none
// loaded while its connection still holds the kill switch has the switch-on asked again, and
// never turns the setting off.
//
// What it remembers, and nothing else does: whether the current (or last, dropped or replaced)
// connection asked for it to be switched on and whether the helper carried that out, whether a
// kill switch of this user's may be loaded in this run, the switch-off owed
// (AppPreferences::killSwitchOffPending, kept across runs) and what the bar and the settings were
// last told (outstandingFailure). A switch-off the helper did not answer is owed
// only while this user's kill switch may be loaded. Whenever the helper can be asked (an answer,
// the re-ask, the start, every change of the connection) it decides from the state then whether
// the owed switch-off is wanted, and tells it accordingly: wanted (owed, and no connection holds
// the kill switch), it is asked for and told; held back by a connection, it is neither asked for
// nor told, until that connection's switch-on is carried out (which forgets it) or it lets go
// (which asks for it and tells it again at once).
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
    // A connection ended by hand (or `replaced` by another: a change of location). Replaced with
    // the setting on, its kill switch stays loaded for the connection being set up in its place
    // (admitServer loads its rules again for the new server before the dial) and is switched off
    // only if that ends without a connection. Otherwise it is switched off when it was switched on
    // for this connection or the setting is on now.
    static void connectionEnded(bool replaced, ErrorSender errorSender = ErrorSender());
    // Every state the engine reports: a change of location that ends without a connection (the
    // engine back to disconnected) switches off the kill switch it kept; then the owed switch-off
    // is decided again.
    static void connectionChanged(zephsdk::ZephVPNState state);
    // Decides again what happens to the switch-off owed: told and asked for at once when it is
    // wanted. Main queue only.
    static void decide();
    // Off whatever the setting (the alerts' "Resume Internet", the cancel alert, a sign-out): the
    // connection that ends later does not switch it off again.
    static void release(ErrorSender errorSender = ErrorSender());
    // A switch-on was asked for the current or last connection, and it was not switched off
    // since (a dropped connection leaves it on; a change of location keeps it), whatever the
    // helper answered.
    static bool engaged();
    // It blocks traffic for the current or last connection: that connection's switch-on was
    // carried out (the helper said so), it was not switched off since, and the setting is still
    // on. What the user is told (the disconnect notice, the refused reconnect's alert, the
    // blocked-internet event) follows this, never a switch-on only asked for.
    static bool holds();
    // Whether it goes on blocking traffic once the current connection has ended so, asked before
    // the end is told here: holding, it stays on after a drop and after a change of location; an
    // end by hand switches it off.
    static bool holdsAfterEnd(zephsdk::ZephDisconnectionType end);
    // A connection is up or being set up (or set up again).
    static bool connectionLive();
    // A connection holds it now: the setting is on, and a connection is being set up or is up,
    // or it was switched on for one that has not ended (dropped, or replaced by the one being set
    // up). With the setting off nothing holds it, also after a drop.
    static bool heldByConnection();
    // A kill switch of this user's may be loaded: a switch-on in this run was carried out or not
    // answered (or is still waiting), the start found one or has no answer yet, or a switch-off
    // is owed.
    static bool mayBeLoaded();

    static void enable(ErrorSender errorSender = ErrorSender());
    // A switch-off the helper does not answer is owed while this user's kill switch may be
    // loaded.
    static void disable(ErrorSender errorSender = ErrorSender());

    // The settings' Off, about to be sent: no connection holds the kill switch any more (one that
    // dropped with it lets it go), and the switch-off is owed from now on while this user's kill
    // switch may be loaded, so a run that ends before the helper answers leaves it to the next.
    // Returns whether it is owed.
    static bool settingTurnedOff();
    // A switch-off the helper did not answer, with `cause`, while it may leave rules of this
    // user's loaded: stored as owed, told again unless a connection holds it back, and asked for
    // again every recheckInterval from the main queue.
    static void oweSwitchOff(KillSwitchFailure::Cause cause);
    // The owed switch-off was asked for again and the helper did not answer, with `cause`: told
    // again only when the cause changed (and nothing holds it back).
    static void owedStillUnanswered(KillSwitchFailure::Cause cause);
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
        settingChanged // the helper answered (the settings' switch; a state that needs nothing of
                       // a failed switch-on); no rules changed
    };
    // The firewall was switched as asked (here or by the settings): a failure told before no
    // longer holds, and "KillSwitchRecoveredNotification" is posted when one was told. A switch-off
    // carried out, or a switch-on for a connection that came up and has not ended, ends a
    // switch-off owed (its message goes); otherwise one still owed is asked for at once, the helper
    // having answered.
    static void succeeded(Change change);
    // Records the failure as what is told and posts "KillSwitchFailedNotification" with it, on the
    // caller's thread. The settings' own switch reports its failures here too.
    static void report(const KillSwitchFailure& failure);
    // What the bar and the settings are told now: the failure reported last and not followed by a
    // success, or the switch-off owed while no connection holds it back (with why the helper last
    // did not answer it; from this run or an earlier one), as a switch-off whose state is unknown;
    // nothing otherwise. Once returned, a change of it is posted.
    static std::optional<KillSwitchFailure> outstandingFailure();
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
