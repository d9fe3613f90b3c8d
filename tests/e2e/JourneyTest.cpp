// The first journey: sign-in, the locations list and search, connect, the kill switch's table,
// settings, one message, the application menu, sign-out and quit.

#include "tests/e2e/JourneyFixture.h"
#include "tests/support/SessionBusTest.h"

#include <QJsonArray>

#include <algorithm>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using e2e::succeeded;

// The country the journey searches for and connects to.
using e2e::country;

class Journey : public e2e::JourneyFixture {
protected:
    // Launch at login writes the login launcher's autostart entry; the protocol, chosen by hand,
    // is kept.
    void changeSettings(const std::string& stepPrefix) {
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(shows("startOnLaunchSwitch", unchecked));
        ASSERT_TRUE(succeeded(driver.click("startOnLaunchSwitch")));
        ASSERT_TRUE(shows("startOnLaunchSwitch", checked));
        ASSERT_TRUE(
            testsupport::processEventsUntil([&] { return fs::exists(autostart()); }, stepTimeout));
        EXPECT_NE(testsupport::readFile(autostart()).find("VelmoraLauncher"), std::string::npos)
            << testsupport::readFile(autostart());
        screenshot(stepPrefix + "-launch-at-login", "preferencesWindow");

        // Automatic off (confirmed in its alert), then IKEv2 from the pop-up, kept when the
        // window opens again.
        ASSERT_TRUE(succeeded(driver.click("protocolTabButton")));
        ASSERT_TRUE(shows("automaticProtocolSwitch", checked));
        ASSERT_TRUE(succeeded(driver.click("automaticProtocolSwitch")));
        ASSERT_TRUE(shows("alertDialog"));
        screenshot(stepPrefix + "-protocol-alert", "preferencesWindow");
        ASSERT_TRUE(succeeded(driver.click("Turn Off")));
        ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
        ASSERT_TRUE(shows("automaticProtocolSwitch", unchecked));
        ASSERT_TRUE(shows("protocolComboBox",
                          [](const QJsonObject& c) { return c.value("enabled").toBool(); }));
        ASSERT_TRUE(succeeded(driver.choose("protocolComboBox", "IKEv2")));
        ASSERT_TRUE(shows("protocolComboBox", text("IKEv2")));
        screenshot(stepPrefix + "-protocol", "preferencesWindow");
        ASSERT_NO_FATAL_FAILURE(closeSettings());

        // Both as chosen when the window opens again.
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(shows("startOnLaunchSwitch", checked));
        ASSERT_TRUE(succeeded(driver.click("protocolTabButton")));
        ASSERT_TRUE(shows("protocolComboBox", text("IKEv2")));
        ASSERT_TRUE(shows("automaticProtocolSwitch", unchecked));
        ASSERT_NO_FATAL_FAILURE(closeSettings());
    }
};

TEST_F(Journey, SignInConnectDisconnectSignOutAndQuit) {
    ASSERT_NO_FATAL_FAILURE(startApplication());

    // First start, no account: the sign-in screen.
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return printed("velmora: first window shown"); }, stepTimeout))
        << appOutput();
    ASSERT_TRUE(shows("Sign in"));
    screenshot("01-sign-in", "mainWindow");

    // The demo account, typed in as a user would, against the journey's devservice.
    ASSERT_TRUE(succeeded(driver.type("Email or username", demoUser)));
    ASSERT_TRUE(succeeded(driver.type("Password", "demo-vpn-pass")));
    ASSERT_TRUE(shows("Email or username", text(demoUser)));
    ASSERT_TRUE(succeeded(driver.click("Sign in")));
    ASSERT_TRUE(shows("appMainView"));

    // The Locations page lists the inventory the library downloaded from devservice; the search
    // narrows it to one country, whose row connects. A first sign-in lands on Home or Locations
    // as the window settles, so Locations is chosen (again, if the landing came after the click)
    // until its rows show.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            if (!driver.control("searchField"))
                driver.click("locationTabButton");
            return shownNames("rowView").size() > 3;
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("02-locations", "mainWindow");
    ASSERT_TRUE(succeeded(driver.type("Search countries and cities", country)));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const QStringList rows = shownNames("rowView");
            return rows.contains(country) &&
                   rows.filter(country).size() == rows.size(); // its cities may show too
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("03-search", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click(country)));

    // Connected: the home page's card names the country, the traffic strip counts, and the
    // desktop's notification service got the notice.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const bool shown = driver.control("statusLabel").has_value();
            if (!shown)
                driver.click("Home");
            return shown;
        },
        stepTimeout))
        << driver.shownControls();
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(shows("locationNameLabel", [](const QJsonObject& c) {
        return c.value("text").toString().startsWith(country);
    }));
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return !notices.notices.empty(); }, stepTimeout));
    EXPECT_EQ(notices.notices.back().summary, "Velmora");
    EXPECT_EQ(notices.notices.back().body, "You are connected. Your connection is private.");
    screenshot("04-connected", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("05-disconnected", "mainWindow");

    // The kill switch, turned on in the settings: its firewall table is loaded while connected
    // and gone after the disconnect.
    if (killSwitchChecked()) {
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
        ASSERT_TRUE(succeeded(driver.click("killSwitchSwitch")));
        ASSERT_TRUE(
            shows("killSwitchSwitch", [](const QJsonObject& c) { return checked(c) && !pending(c); }));
        screenshot("06-kill-switch-on", "preferencesWindow");
        ASSERT_NO_FATAL_FAILURE(closeSettings());
        EXPECT_FALSE(firewallTablePresent());
        ASSERT_TRUE(succeeded(driver.click("Connect")));
        ASSERT_TRUE(shows("statusLabel", text("Connected")));
        ASSERT_TRUE(firewallBecomes(true));
        screenshot("07-connected-with-kill-switch", "mainWindow");
        ASSERT_TRUE(succeeded(driver.click("Disconnect")));
        ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
        ASSERT_TRUE(firewallBecomes(false));
    } else {
        std::cout << "e2e: kill switch not checked: " << killSwitchUnavailable << "\n";
    }

    // Settings: launch at login, the protocol.
    ASSERT_NO_FATAL_FAILURE(changeSettings("08-settings"));

    // An in-app message written to the cloud shows in the Notifications list, and the tab's
    // badge counts it with the welcome message.
    ASSERT_NO_FATAL_FAILURE(publishMessage("e2e-journey", "A message for the journey"));
    ASSERT_TRUE(shows("badgeLabel", text("2")));
    screenshot("09-message-badge", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("notificationsTabButton")));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const auto rows =
                driver.call({{"op", "describe"}, {"name", "notificationRow"}}).value("visible");
            return std::ranges::any_of(rows.toArray(), [](const QJsonValue& row) {
                return showing("A message for the journey")(row.toObject());
            });
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("10-notifications", "mainWindow");

    // The application menu: a visible update check ends with the up-to-date message; About
    // opens its window.
    ASSERT_TRUE(succeeded(driver.call({{"op", "trigger"}, {"text", "Check for Updates…"}})));
    ASSERT_TRUE(shows("alertTitleLabel", text("You're up to date")));
    screenshot("10a-up-to-date", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    ASSERT_TRUE(succeeded(driver.call({{"op", "trigger"}, {"text", "About Velmora"}})));
    ASSERT_TRUE(shows("versionLabel"));
    screenshot("10b-about", "aboutWindow");
    ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "aboutWindow"}})));
    ASSERT_TRUE(driver.waitUntilGone("aboutWindow", stepTimeout));

    // Sign out while connected with the kill switch on: the firewall goes with the session.
    ASSERT_TRUE(succeeded(driver.click("Home")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    if (killSwitchChecked()) {
        ASSERT_TRUE(firewallBecomes(true));
    }
    ASSERT_TRUE(succeeded(driver.click("Account")));
    ASSERT_TRUE(shows("usernameLabel", text(demoUser)));
    ASSERT_TRUE(shows("subscriptionStatusLabel", text("Active")));
    screenshot("11-account", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Log out")));
    ASSERT_TRUE(shows("alertTitleLabel", text("Sign out?")));
    screenshot("12-sign-out-while-connected", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Sign Out")));
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(driver.waitUntilGone("appMainView", stepTimeout));
    if (killSwitchChecked()) {
        ASSERT_TRUE(firewallBecomes(false));
    }
    // The sign-in form as at the start: wholly in view, laid out to the window.
    for (const char* control : {"Email or username", "Password", "Sign in"})
        EXPECT_TRUE(shows(control, inView)) << control;
    screenshot("13-signed-out", "mainWindow");

    ASSERT_NO_FATAL_FAILURE(quitByClosingTheSignInWindow());
    const auto settings = storedSettings();
    EXPECT_FALSE(settings.boolForKey("UserPreferences.loggedIn"));
    EXPECT_EQ(settings.integerForKey(std::string(demoUser) + ".selectedProtocol"), 1) << "IKEv2";
    for (const char* flag : answeredPrompts)
        EXPECT_TRUE(settings.boolForKey(std::string(demoUser) + "." + flag)) << flag;
    EXPECT_TRUE(fs::exists(autostart()));
    if (!killSwitchChecked())
        GTEST_SKIP() << "the kill switch was not checked: " << killSwitchUnavailable;
}

} // namespace
