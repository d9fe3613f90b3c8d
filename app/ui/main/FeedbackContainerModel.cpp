/*
 * Decides when the feedback star is visible and when its rating view opens and closes. Connection
 * notices show or hide the star, a click toggles the view through the screen's callbacks, and a
 * rating starts a timer that ends both. Closing goes through closeFeedback(), which does nothing
 * unless the view is showing, so overlapping triggers dismiss it once.
 */
#include "app/ui/main/FeedbackContainerModel.h"

#include "app/connection/ConnectionInfo.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/MainQueue.h"
#include "app/ui/main/ConnectionDetailModel.h"

FeedbackContainerModel::FeedbackContainerModel(std::shared_ptr<ZephDashboardControl> zeph,
                                               platform::NotificationCenter& center)
    : zeph_(std::move(zeph)), observers_(center) {
    observers_.add(notificationName(ZephNotificationName::vpnState),
                   [this](const platform::Notification& notification) {
                       const auto* info = notification.objectAs<ConnectionInfo>();
                       if (!info)
                           return;
                       // Other states, such as Redialing, leave both the star and the view as they
                       // are.
                       if (info->state == ZephConnectionState::Connected) {
                           showForConnection();
                       } else if (info->state == ZephConnectionState::Disconnected) {
                           closeFeedback();
                           hidden = true;
                       }
                   });
    // A connection can already be up when this notice arrives, so the current status is asked for
    // instead of waiting for a state change.
    observers_.add(notificationName(ZephNotificationName::sdkInitialized),
                   [this](const platform::Notification&) {
                       if (zeph_ &&
                           zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected)
                           showForConnection();
                   });
    observers_.add(ratingsGivenNotification, [this](const platform::Notification&) {
        shouldInteract = false;
        // A second rating restarts the wait: ratings at 0 s and 2 s close the view at 5.2 s, not
        // at 3.2 s.
        if (closeTimer_)
            closeTimer_->invalidate();
        closeTimer_ = MainQueue::executor()->postAfter(closeDelay, [this, alive = std::weak_ptr(alive_)] {
            if (!alive.lock())
                return;
            // Clicks were blocked since the rating; without this the star would ignore them in
            // later connections too.
            shouldInteract = true;
            closeFeedback();
            hidden = true;
        });
    });
    observers_.add(ConnectionDetailModel::connectionDetailOpenNotification,
                   [this](const platform::Notification& notification) {
                       const auto* open = notification.objectAs<bool>();
                       if (open && *open)
                           closeFeedback();
                   });
}

FeedbackContainerModel::~FeedbackContainerModel() {
    if (closeTimer_)
        closeTimer_->invalidate();
}

bool FeedbackContainerModel::connectionRated(const AppPreferences& appPreference) {
    return appPreference.lastFeedbackConnectionId() == appPreference.onGoingConnectionId();
}

void FeedbackContainerModel::showForConnection() {
    hidden = connectionRated(appPreference_);
}

void FeedbackContainerModel::feedbackButtonClicked() {
    if (!shouldInteract)
        return;
    if (showing) {
        closeFeedback();
        return;
    }
    showing = true;
    if (presentRating)
        presentRating();
    if (playStar)
        playStar(0, 1);
}

void FeedbackContainerModel::closeFeedback() {
    if (!showing)
        return;
    // Cleared before the callbacks run, so a dismissRating that leads back here returns at once.
    showing = false;
    if (playStar)
        playStar(0.5, 0);
    if (dismissRating)
        dismissRating();
}
