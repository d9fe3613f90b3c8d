/*
 * Ties sign-in, VPN state and tab choice to the visible page. Login and VPN notices arrive through
 * observers_, are unpacked and go to loginChanged or zephStateDidChange, which select a tab; a
 * choice reported by tabs_ goes on to showPage. landFirstLogin is shared by loginChanged and
 * viewDidAppear, and whichever runs first spends the flag.
 */
#include "app/ui/main/AppMainModel.h"

#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/ZephStateNotice.h"

#include <string>

AppMainModel::AppMainModel(platform::Observable<std::int64_t>& unseenCount, ZephFactory makeZeph)
    : makeZeph_(std::move(makeZeph)), tabs_(unseenCount) {
    tabs_.didSelectTab = [this](Tab tab) { didSelectTab(tab); };
    observers_.add(User::loggedInChangedNotification, [this](const platform::Notification& n) {
        if (const bool* loggedIn = n.objectAs<bool>())
            loginChanged(*loggedIn);
    });
    observers_.add(ZephStateNotice::notificationName, [this](const platform::Notification& n) {
        if (const auto notice = ZephStateNotice::read(n))
            zephStateDidChange(notice->state);
    });
}

// Defined here because StatusMenu is incomplete in the header and unique_ptr needs the full type
// to delete it.
AppMainModel::~AppMainModel() = default;

void AppMainModel::didSelectTab(Tab tab) {
    if (showPage)
        showPage(tab);
}

void AppMainModel::createStatusMenuIfNeeded() {
    // An existing item is kept, so both callers can ask freely; without a factory the menu gets a
    // null facade.
    if (!statusMenu_)
        statusMenu_ = std::make_unique<StatusMenu>(AppPreferences(),
                                                   makeZeph_ ? makeZeph_() : nullptr);
}

void AppMainModel::viewDidAppear() {
    createStatusMenuIfNeeded();
    if (User().loggedIn())
        landFirstLogin();
}

bool AppMainModel::landFirstLogin() {
    PreservedPreferences preferences;
    if (!preferences.firstLogin())
        return false;
    const auto group = preferences.userTestGroup();
    // GroupB lands on Locations, and every other group on Dashboard.
    tabs_.selectTab(group == PreservedPreferences::UserTestGroup::GroupB ? Tab::Locations
                                                                         : Tab::Dashboard);
    EventTracker().track(EventTracker::Event::testActivationTime,
                         EventTracker::Properties{{"user_type", std::string(rawValue(group))}});
    return true;
}

void AppMainModel::loginChanged(bool loggedIn) {
    if (loggedIn) {
        createStatusMenuIfNeeded();
        // An ordinary sign-in falls back to the dashboard, whereas viewDidAppear leaves the tab
        // alone in that case.
        if (!landFirstLogin())
            tabs_.selectTab(Tab::Dashboard);
        return;
    }
    tabs_.selectTab(Tab::Dashboard);
    statusMenu_.reset();
}

void AppMainModel::zephStateDidChange(ZephConnectionState state) {
    if (state == ZephConnectionState::Connecting)
        tabs_.selectTab(Tab::Dashboard);
}
