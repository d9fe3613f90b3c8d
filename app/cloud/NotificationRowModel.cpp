/*
 * Turns what happens to one message row into message flags, actions and tracked events. rowShown,
 * handleCta and close change the message and each send one report through eventTracker. handleCta
 * also passes the pressed button's texts to performAction, which picks openURL, openApp or
 * openScreen by the action text and drops their results. The three reports start from the same
 * messageProperties and add their own keys.
 */
#include "app/cloud/NotificationRowModel.h"

#include "app/core/ErrorSender.h"
#include "app/core/StringHelpers.h"
#include "app/core/Workspace.h"
#include "platform/notifications/NotificationCenter.h"

#include <array>
#include <utility>

namespace {

// An absent attribute becomes "", so a report keeps all its keys whatever the message lacks.
std::string text(const std::optional<std::string>& value) {
    return value.value_or("");
}

// The eleven message attributes every report carries, from "title" to
// "cta_secondary_destination".
EventTracker::Properties messageProperties(const AppNotification& notification) {
    return EventTracker::Properties{
        {"title", text(notification.title)},
        {"type", text(notification.type)},
        {"icon", text(notification.icon)},
        {"category", text(notification.category)},
        {"body", text(notification.message)},
        {"cta_primary_title", text(notification.ctaPrimaryTitle)},
        {"cta_secondary_title", text(notification.ctaSecondaryTitle)},
        {"cta_primary_action", text(notification.ctaPrimaryAction)},
        {"cta_secondary_action", text(notification.ctaSecondaryAction)},
        {"cta_primary_destination", text(notification.ctaPrimaryValue)},
        {"cta_secondary_destination", text(notification.ctaSecondaryValue)},
    };
}

constexpr const char* origin = "firestore";

} // namespace

NotificationRowModel::NotificationRowModel(EventTracker eventTracker)
    : eventTracker(std::move(eventTracker)) {}

void NotificationRowModel::rowShown(AppNotification& notification) {
    // The seen flag is the only guard against a second view report when the row is shown again.
    if (notification.seen)
        return;
    notification.setSeen(true);
    trackView(notification);
}

void NotificationRowModel::handleCta(AppNotification& notification, bool secondary,
                                     const ShowPreferences& showPreferences) {
    if (secondary)
        performAction(text(notification.ctaSecondaryAction), text(notification.ctaSecondaryValue),
                      showPreferences);
    else
        performAction(text(notification.ctaPrimaryAction), text(notification.ctaPrimaryValue),
                      showPreferences);
    // Both button texts are sent with the click; only "cta_clicked" tells which one was pressed.
    trackClick(notification, secondary);
    notification.setClosed(true);
}

void NotificationRowModel::close(AppNotification& notification) {
    notification.setClosed(true);
    trackClose(notification);
}

void NotificationRowModel::performAction(const std::string& action, const std::string& value,
                                         const ShowPreferences& showPreferences) {
    // A button without an action arrives here as "" and takes the last branch, captured as
    // "Unknown action: for notification CTA".
    if (action == "open_url")
        openURL(value);
    else if (action == "open_app")
        openApp(value);
    else if (action == "open_screen")
        openScreen(value, showPreferences);
    else
        ErrorSender().capture("Unknown action:" + action + " for notification CTA");
}

bool NotificationRowModel::openURL(const std::string& value) {
    // An invalid link stops here and never reaches the workspace; false means either that or a
    // link the workspace did not open.
    return isValidURL(value) && Workspace::shared()->openURL(value);
}

bool NotificationRowModel::openApp(const std::string& value) {
    return Workspace::shared()->launchDesktopApplication(value);
}

std::optional<AppMainTab> NotificationRowModel::openScreen(const std::string& value,
                                                           const ShowPreferences& showPreferences) {
    // The names come from the message and must match exactly, case included. "settings" is the one
    // whose tab has a different name, Notifications.
    static constexpr std::array<std::pair<const char*, AppMainTab>, 6> screens = {{
        {"dashboard", AppMainTab::Dashboard},
        {"locations", AppMainTab::Locations},
        {"support", AppMainTab::Support},
        {"profile", AppMainTab::Profile},
        {"settings", AppMainTab::Notifications},
        {"refer_a_friend", AppMainTab::ReferFriend},
    }};
    for (const auto& [name, tab] : screens) {
        if (value != name)
            continue;
        // An empty callback only skips the settings window; the tab is still posted and returned.
        if (value == "settings" && showPreferences)
            showPreferences();
        // The tab travels as the notification's payload, so observers of
        // appShowControllerNotification must expect an AppMainTab.
        platform::NotificationCenter::defaultCenter().post(appShowControllerNotification, tab);
        return tab;
    }
    return std::nullopt;
}

void NotificationRowModel::trackView(const AppNotification& notification) {
    auto properties = messageProperties(notification);
    properties["message_id"] = std::string(); // sent empty, never the message's id
    properties["origin"] = origin;
    eventTracker.track(EventTracker::Event::viewNotification, properties);
}

void NotificationRowModel::trackClick(const AppNotification& notification, bool secondary) {
    auto properties = messageProperties(notification);
    // Added after the shared attributes, none of which uses this key, so nothing is overwritten.
    properties["cta_clicked"] = secondary ? "secondary" : "primary";
    properties["origin"] = origin;
    eventTracker.track(EventTracker::Event::clickNotification, properties);
}

void NotificationRowModel::trackClose(const AppNotification& notification) {
    auto properties = messageProperties(notification);
    properties["origin"] = origin;
    eventTracker.track(EventTracker::Event::clearNotification, properties);
}
