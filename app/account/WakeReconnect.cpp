/*
 * Dials the last connection again after a wake and, when that dial fails for want of a network,
 * dials at most once more. start builds the object, registers its observers and dials; from then
 * on notices drive it through stateChanged and reachabilityChanged, and both can lead to
 * dialAgain. phase_ and networkWasDown_ carry what is known from one notice to the next, and
 * finish is where following ends. A shared_ptr must own the object before follow or dial runs,
 * since both take weak_from_this for their callbacks.
 */
#include "app/account/WakeReconnect.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/AppPreferences.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "platform/log/Log.h"

std::shared_ptr<WakeReconnect> WakeReconnect::start(MakeZeph makeZeph,
                                                    std::shared_ptr<platform::Executor> executor) {
    std::shared_ptr<WakeReconnect> wake(
        new WakeReconnect(std::move(makeZeph), std::move(executor)));
    // Followed before the dial, so that none of its states goes by unseen.
    wake->follow();
    // On false the only strong reference is dropped here, so the object goes at once, along with
    // its observer tokens.
    if (!wake->dial())
        return nullptr;
    return wake;
}

WakeReconnect::WakeReconnect(MakeZeph makeZeph, std::shared_ptr<platform::Executor> executor)
    : makeZeph_(std::move(makeZeph)), executor_(std::move(executor)) {}

WakeReconnect::~WakeReconnect() {
    if (deadline_)
        deadline_->invalidate();
}

bool WakeReconnect::networkReachable() {
    const auto networking = SharedCollaborators::current().networking;
    // Without a networking collaborator the network counts as reachable, so a failed dial then
    // ends the reconnect unless a notice has reported the network down.
    return !networking || networking->isReachable();
}

void WakeReconnect::follow() {
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<WakeReconnect> weak = weak_from_this();
    const auto on = [&](const std::string& name,
                        std::function<void(WakeReconnect&, const platform::Notification&)> work) {
        observers_.push_back(center.addObserver(
            name,
            [weak, work = std::move(work)](const platform::Notification& notification) {
                // The lock keeps the object alive while the work runs. A notice that arrives after
                // the object has gone or is done does nothing.
                if (auto self = weak.lock(); self && self->following())
                    work(*self, notification);
            },
            executor_.get()));
    };
    on(notificationName(ZephNotificationName::vpnState),
       [](WakeReconnect& self, const platform::Notification& notification) {
           if (const auto* info = notification.objectAs<ConnectionInfo>())
               self.stateChanged(*info);
       });
    on(Networking::reachabilityChangedNotification,
       [](WakeReconnect& self, const platform::Notification& notification) {
           const auto* payload = notification.objectAs<Networking::ReachabilityPayload>();
           if (!payload)
               return;
           if (const auto reachable = payload->find("reachable"); reachable != payload->end())
               self.reachabilityChanged(reachable->second);
       });
    on(notificationName(ZephNotificationName::connectionRequested),
       [](WakeReconnect& self, const platform::Notification&) {
           self.finish("a connection was asked for");
       });
    // Refused for want of credentials or keys: dialling again cannot help.
    for (const auto refusal :
         {ZephNotificationName::credentialsRequired, ZephNotificationName::keysUnavailable})
        on(notificationName(refusal), [](WakeReconnect& self, const platform::Notification&) {
            self.finish("the reconnect was refused");
        });
    on(User::loggedInChangedNotification,
       [](WakeReconnect& self, const platform::Notification& notification) {
           // Only a payload of false ends the reconnect; a sign-in, or a notice that carries no
           // bool, is ignored.
           if (const auto* loggedIn = notification.objectAs<bool>(); loggedIn && !*loggedIn)
               self.finish("signed out");
       });
}

bool WakeReconnect::dial() {
    const auto zeph = makeZeph_ ? makeZeph_() : nullptr;
    // Read before dialling, so that a failure is later judged by the network as it was at the
    // wake.
    networkWasDown_ = !networkReachable();
    if (!zeph)
        return false;
    // Nothing was connected to since the account signed in: there is nothing to go back to.
    if (!zeph->hasLastConnection()) {
        platform::printLine("velmora: woke up; no earlier connection to reconnect to");
        return false;
    }
    if (zeph->reconnectAutomatically())
        return false; // refused: told through the refusal's notice
    attemptId_ = AppPreferences().onGoingConnectionId();
    platform::printLine(networkWasDown_
                            ? "velmora: woke up; reconnecting before the network is back"
                            : "velmora: woke up; reconnecting");
    // The time runs from the first dial and is not extended: if the network returns after 125
    // seconds, the phase is already done and no second dial goes out.
    deadline_ = executor_->postAfter(networkWait, [weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->following())
            self->finish("the network did not come back in time");
    });
    return true;
}

void WakeReconnect::stateChanged(const ConnectionInfo& info) {
    // Tested before the state itself, so that even a failure of another attempt ends the following
    // instead of causing a second dial.
    if (info.connectionId != attemptId_)
        return finish("another connection attempt started");
    switch (info.state) {
    case ZephConnectionState::Connected:
        return finish("connected");
    case ZephConnectionState::Disconnected:
        return finish(info.cancelled ? "cancelled" : "disconnected");
    // A failure has three outcomes. If the network was up throughout, the reconnect ends; if it
    // was down but is back by now, the second dial goes out at once, as its return has already
    // been reported; if it is still down, reachabilityChanged takes over.
    case ZephConnectionState::DialFailed:
        if (!networkWasDown_)
            return finish("the dial failed with the network up");
        if (networkReachable())
            return dialAgain();
        phase_ = Phase::waitingForNetwork;
        platform::printLine("velmora: the reconnect after wake failed; waiting for the network");
        return;
    default:
        return;
    }
}

void WakeReconnect::reachabilityChanged(bool reachable) {
    if (!reachable) {
        // A drop during the first dial counts too. A return during that dial changes nothing here,
        // because the DialFailed case asks for reachability itself.
        networkWasDown_ = true;
        return;
    }
    if (phase_ == Phase::waitingForNetwork)
        dialAgain();
}

// Time has passed since the wake, so the sign-in, the setting, the VPN status and the last
// connection are all read afresh, and any of them can call the second dial off.
void WakeReconnect::dialAgain() {
    if (!User().loggedIn())
        return finish("signed out");
    if (!PreservedPreferences().autoConnectFromSleep())
        return finish("the setting was turned off");
    const auto zeph = makeZeph_ ? makeZeph_() : nullptr;
    const auto status = zeph ? zeph->getCurrentVPNStatus() : zephsdk::ZephVPNState::invalid;
    if (!zeph || status == zephsdk::ZephVPNState::connected ||
        status == zephsdk::ZephVPNState::connecting)
        return finish("a connection is up or on its way");
    if (!zeph->hasLastConnection())
        return finish("no earlier connection to reconnect to");
    // Finishing comes before the dial: the object is then done, so notices about the new attempt
    // are ignored and no third dial can follow.
    finish("the network is back; dialling once more");
    zeph->reconnectAutomatically();
}

void WakeReconnect::finish(const std::string& why) {
    // The first reason wins; later calls log nothing.
    if (phase_ == Phase::done)
        return;
    phase_ = Phase::done;
    if (deadline_)
        deadline_->invalidate();
    deadline_.reset();
    // The observers stay registered until this object goes; they ignore everything now.
    platform::printLine("velmora: reconnect after wake: " + why);
}
