/*
 * Decides which card the strip presents and orders the swap of one card for another. State notices
 * are mapped to a component and passed to showComponent, which either presents it at once or
 * starts a dismissal; dismissalDidFinish then completes the swap. segueToPerform_ carries the
 * request between these two steps.
 */
#include "app/ui/main/ConnectionBottomModel.h"

#include "app/connection/ZephNotificationName.h"
#include "app/core/ZephControl.h"
#include "app/ui/main/ZephStateNotice.h"

const char* ConnectionBottomModel::rawValue(SegueComponents component) {
    switch (component) {
    case SegueComponents::Recent:
        return "segueRecent";
    case SegueComponents::Cancel:
        return "segueCancel";
    case SegueComponents::None:
        return "None";
    }
    // Reached only by a value outside the enumerators.
    return "None";
}

ConnectionBottomModel::ConnectionBottomModel(Presenting& presenting, ZephFactory makeZeph)
    : presenting_(presenting), makeZeph_(std::move(makeZeph)) {
    observers_.add(ZephStateNotice::notificationName,
                   [this](const platform::Notification& notification) {
                       if (const auto* info = notification.objectAs<ConnectionInfo>())
                           zephStateDidChanged(*info);
                   });
    observers_.add(notificationName(ZephNotificationName::sdkInitialized),
                   [this](const platform::Notification&) { zephInitalized(); });
}

void ConnectionBottomModel::viewDidLoad() {
    // Uses the stored request, so a card asked for by an earlier notice is not replaced by Recent.
    showComponent(segueToPerform_);
}

void ConnectionBottomModel::showComponent(SegueComponents component) {
    // Stored before the dismissal starts, since dismissalDidFinish reads it. If Cancel and then
    // Recent are asked for during one dismissal, only Recent is presented.
    segueToPerform_ = component;
    if (presenting_.hasPresentedCards()) {
        presenting_.dismissPresentedCards();
        return;
    }
    if (component != SegueComponents::None)
        presenting_.perform(component);
}

void ConnectionBottomModel::dismissalDidFinish() {
    if (segueToPerform_ != SegueComponents::None)
        presenting_.perform(segueToPerform_);
}

void ConnectionBottomModel::zephStateDidChanged(const ConnectionInfo& info) {
    switch (info.state) {
    case ZephConnectionState::Connecting:
    case ZephConnectionState::Redialing:
    case ZephConnectionState::Disconnecting:
        // Connecting, Redialing and Disconnecting with the same id "7" ask for one cancel card;
        // without this check each notice would dismiss and present it again.
        if (info.connectionId == cancelReceivedForID_)
            return;
        cancelReceivedForID_ = info.connectionId;
        showComponent(SegueComponents::Cancel);
        return;
    case ZephConnectionState::Disconnected:
    case ZephConnectionState::DialFailed:
        showComponent(SegueComponents::Recent);
        return;
    case ZephConnectionState::Connected:
    case ZephConnectionState::UnableToAccessInternet:
        showComponent(SegueComponents::None);
        return;
    }
}

void ConnectionBottomModel::zephInitalized() {
    const auto zeph = makeZeph_ ? makeZeph_() : nullptr;
    // Any other status leaves the current card alone, as does a factory that gives no facade.
    if (zeph && zeph->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected)
        showComponent(SegueComponents::None);
}
