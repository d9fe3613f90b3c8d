/*
 * Drives the refer-a-friend banner: its text, whether it is hidden, and the events that record
 * views and clicks. Connection notices and the detail panel's notices both write the one hide
 * flag, with no memory of each other. The view's calls fill the text first and then report it, so
 * viewDidLoad has to come before viewWillAppear for the event to carry a body.
 */
#include "app/ui/main/ReferAFriendMessageModel.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/AppMainTab.h"
#include "app/core/Localization.h"
#include "app/ui/main/ZephStateNotice.h"
#include "platform/notifications/NotificationCenter.h"

namespace {
constexpr const char* messageKey = "dashboard.refer.a.friend.message";
constexpr const char* buttonKey = "dashboard.refer.a.friend.button.text";
} // namespace

// Both handlers capture this, which is why the class cannot be copied: a copied handler would
// still drive the first object. A notice whose object has another type is ignored.
ReferAFriendMessageModel::ReferAFriendMessageModel() {
    observers_.add(connectionDetailOpenNotification,
                   [this](const platform::Notification& notification) {
                       if (const auto* open = notification.objectAs<bool>())
                           connectionDetailToggle(*open);
                   });
    observers_.add(ZephStateNotice::notificationName,
                   [this](const platform::Notification& notification) {
                       if (const auto* info = notification.objectAs<ConnectionInfo>())
                           zephStateChanged(info->state);
                   });
}

void ReferAFriendMessageModel::viewDidLoad() {
    message.set(Message{Localization::localizedString(messageKey),
                        Localization::localizedString(buttonKey)});
}

void ReferAFriendMessageModel::viewWillAppear() {
    track(false);
}

void ReferAFriendMessageModel::messageClicked() {
    track(true);
    platform::NotificationCenter::defaultCenter().post(appShowControllerNotification,
                                                       AppMainTab::ReferFriend);
}

// Writes the flag without asking about the detail panel. If the panel opens, hide becomes true; a
// Connected notice after that sets it to false again, although the panel is still open.
void ReferAFriendMessageModel::zephStateChanged(ZephConnectionState state) {
    switch (state) {
    case ZephConnectionState::Connected:
    case ZephConnectionState::Disconnected:
    case ZephConnectionState::DialFailed:
        hide.set(false);
        return;
    case ZephConnectionState::Connecting:
        hide.set(true);
        return;
    // These leave the flag as the previous notice set it, so a banner hidden by Connecting stays
    // hidden through Redialing until one of the first three states comes.
    case ZephConnectionState::Redialing:
    case ZephConnectionState::Disconnecting:
    case ZephConnectionState::UnableToAccessInternet:
        return;
    }
}

void ReferAFriendMessageModel::connectionDetailToggle(bool open) {
    hide.set(open);
}

// Views and clicks share one set of properties; a click adds an empty category and uses another
// event. The body is the text built at load, or empty before that, while the button title is
// looked up again on each call.
void ReferAFriendMessageModel::track(bool click) {
    const auto& shown = message.get();
    EventTracker::Properties properties{
        {"title", std::string()},
        {"type", std::string("banner")},
        {"body", shown ? shown->string() : std::string()},
        {"cta_clicked", std::string("primary")},
        {"cta_primary_action", std::string("open-screen")},
        {"cta_primary_destination", std::string("refer-a-friend")},
        {"cta_primary_title", Localization::localizedString(buttonKey)},
        {"origin", std::string("local")}};
    if (click)
        properties.emplace("category", std::string());
    makeEventTracker().track(click ? EventTracker::Event::clickNotification
                                   : EventTracker::Event::viewNotification,
                             properties);
}
