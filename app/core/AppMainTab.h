#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The main window's tabs, each the identity of a tab button and of its page; the raw value is
// also the page's index in the page area.
enum class AppMainTab {
    Dashboard = 0,
    Locations = 1,
    Notifications = 2,
    Support = 3,
    Profile = 4,
    ReferFriend = 5,
    SetupOtherDevices = 6
};

inline constexpr std::size_t appMainTabCount = 7;

// Every tab in raw-value order.
inline constexpr std::array<AppMainTab, appMainTabCount> allAppMainTabs = {
    AppMainTab::Dashboard, AppMainTab::Locations,   AppMainTab::Notifications,
    AppMainTab::Support,   AppMainTab::Profile,     AppMainTab::ReferFriend,
    AppMainTab::SetupOtherDevices};

// The tab of a raw value; nothing for any value outside 0 to 6.
inline std::optional<AppMainTab> appMainTab(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<std::int64_t>(appMainTabCount))
        return std::nullopt;
    return static_cast<AppMainTab>(rawValue);
}

// The tab's raw value: its page's index.
inline int tabIndex(AppMainTab tab) {
    return static_cast<int>(tab);
}

// The string key of the tab's title and the name of its (single-colour) image.
inline constexpr std::array<const char*, appMainTabCount> appMainTabTitleKeys = {
    "main.tab.dashboard", "main.tab.locations",    "main.tab.notifications",
    "main.tab.support",   "main.tab.profile",      "main.tab.refer.friend",
    "main.tab.setup.devices"};
inline constexpr std::array<const char*, appMainTabCount> appMainTabImageNames = {
    "TabDashboard", "TabLocations",   "TabNotifications",    "TabSupport",
    "TabProfile",   "TabReferFriend", "TabSetupOtherDevices"};

// Asks the tab bar to show a page. Object: the AppMainTab; any other object is ignored.
inline constexpr const char* appShowControllerNotification = "AppShowController";
