#pragma once

#include "app/cloud/AppNotification.h"
#include "app/core/AppMainTab.h"
#include "app/core/EventTracker.h"

#include <functional>
#include <optional>
#include <string>

// The model of one row of the notifications page: the message's analytics, its close control
// and its two call-to-action buttons. A button runs its action, is reported and closes the
// message, whatever the action did. Main queue only.
class NotificationRowModel {
public:
    // What the page does for a row: opens the settings window.
    using ShowPreferences = std::function<void()>;

    explicit NotificationRowModel(EventTracker eventTracker = EventTracker());

    // A row shows `notification`: the first time, it is marked seen and reported viewed.
    void rowShown(AppNotification& notification);

    // The primary (secondary) button: its action and value, the click report, then closed.
    void handleCta(AppNotification& notification, bool secondary,
                   const ShowPreferences& showPreferences);
    // The close control: closed, then reported.
    void close(AppNotification& notification);

    // By exact action text: "open_url", "open_app", "open_screen"; anything else is reported at
    // level 2 ("Unknown action:<action> for notification CTA") and does nothing.
    static void performAction(const std::string& action, const std::string& value,
                              const ShowPreferences& showPreferences);
    // Opens a single valid link through the workspace, whose allow-list decides (https only).
    static bool openURL(const std::string& value);
    // Starts the installed application whose desktop-entry id is `value`; a path or anything
    // but a plain id of an installed application starts nothing.
    static bool openApp(const std::string& value);
    // "dashboard", "locations", "support", "profile", "refer_a_friend": that tab; "settings":
    // opens the settings window, then the Notifications tab. The tab is posted as
    // "AppShowController"; any other value does nothing and answers nothing.
    static std::optional<AppMainTab> openScreen(const std::string& value,
                                                const ShowPreferences& showPreferences);

    void trackView(const AppNotification& notification);
    void trackClick(const AppNotification& notification, bool secondary);
    void trackClose(const AppNotification& notification);

    EventTracker eventTracker;
};
