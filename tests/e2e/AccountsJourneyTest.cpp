// Accounts: a login with two VPN accounts signs in through the account switcher and switches to
// the other one later; a wrong password three times in a row brings the live-chat offer.

#include "tests/e2e/JourneyFixture.h"

#include "tests/support/SessionBusTest.h"

namespace {

using e2e::succeeded;

// The demo login of devservice: an e-mail address with two VPN accounts.
const QString email = "demo@velmora.test";
const QString emailPassword = "velmora-demo";

class AccountsJourney : public e2e::JourneyFixture {
protected:
    // The pages the main window shows (Home, Locations) while the start settles, in order.
    QStringList pagesShown() {
        QStringList pages;
        testsupport::processEventsUntil(
            [&] {
                const QString page = driver.control("statusLabel")   ? QStringLiteral("Home")
                                     : driver.control("searchField") ? QStringLiteral("Locations")
                                                                     : QString();
                if (!page.isEmpty() && (pages.isEmpty() || pages.back() != page))
                    pages << page;
                return false;
            },
            std::chrono::seconds(5));
        return pages;
    }

    // One sign-in with the wrong password, answered: the button can be pressed again.
    void signInWrongly() {
        ASSERT_NO_FATAL_FAILURE(signIn(email, "not-the-password"));
        ASSERT_TRUE(shows("Sign in", enabled));
    }
};

TEST_F(AccountsJourney, WrongPasswordThreeTimesOffersLiveChat) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(shows("loginView"));

    // The first two refusals say so under the form.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(signInWrongly());
        ASSERT_TRUE(shows("errorLabel", text("The user name or password is incorrect.")))
            << "attempt " << attempt;
    }
    screenshot("01-wrong-password", "mainWindow");
    EXPECT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));

    // The third offers a live chat; the form stays.
    ASSERT_NO_FATAL_FAILURE(signIn(email, "still-not-the-password"));
    ASSERT_TRUE(shows("alertTitleLabel", text("Need a hand?")));
    ASSERT_TRUE(shows("Start Live Chat"));
    screenshot("02-live-chat-offer", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Cancel")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    ASSERT_TRUE(shows("loginView"));

    // The right password still signs in afterwards.
    ASSERT_NO_FATAL_FAILURE(signIn(AccountsJourney::demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
}

TEST_F(AccountsJourney, EmailSignInChoosesAnAccountAndSwitchesToTheOther) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(shows("loginView"));

    // The e-mail login has two VPN accounts: the switcher asks which one.
    ASSERT_NO_FATAL_FAILURE(signIn(email, emailPassword));
    ASSERT_TRUE(shows("switchAccountView"));
    ASSERT_TRUE(shows(demoUser));
    ASSERT_TRUE(shows(secondUser));
    ASSERT_TRUE(shows("switchButton", [](const QJsonObject& c) { return !enabled(c); }));
    ASSERT_TRUE(succeeded(driver.click(demoUser)));
    ASSERT_TRUE(shows("switchButton", enabled));
    screenshot("01-choose-account", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("switchButton")));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(driver.waitUntilGone("switchAccountView", stepTimeout));

    // The Account page shows the chosen one.
    ASSERT_TRUE(openTab("Account", "usernameLabel"));
    ASSERT_TRUE(shows("usernameLabel", text(demoUser)));
    screenshot("02-first-account", "mainWindow");

    // Switch account: the other one, with its own subscription.
    ASSERT_TRUE(succeeded(driver.click("Switch account")));
    ASSERT_TRUE(shows("switchAccountView"));
    ASSERT_TRUE(shows(secondUser));
    ASSERT_TRUE(succeeded(driver.click(secondUser)));
    ASSERT_TRUE(shows("switchButton", enabled));
    screenshot("03-switch-account", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("switchButton")));
    ASSERT_TRUE(driver.waitUntilGone("switchAccountView", stepTimeout));
    ASSERT_TRUE(shows("usernameLabel", text(secondUser)));
    screenshot("04-second-account", "mainWindow");

    // Kept: the switched account is the signed-in one after the program ends.
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    EXPECT_TRUE(storedSettings().boolForKey("UserPreferences.loggedIn"));
}

// A first sign-in lands on the page of its account's test group: Home for group A, Locations for
// group B; nothing else of the start (the welcome message, the inventory's download) chooses a
// page. A later start opens on Home.
class FirstSignIn : public AccountsJourney, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstSignIn, LandsOnItsGroupsPageAndLaterStartsOnHome) {
    const std::string group = GetParam();
    storedSettings().set(std::string(secondUser) + ".userTestGroup", group);
    QProcessEnvironment keyring;
    keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));

    // The e-mail login's switcher answered from the keyboard: Down moves to the second account,
    // Return switches to it.
    ASSERT_NO_FATAL_FAILURE(signIn(email, emailPassword));
    ASSERT_TRUE(shows("accountsListWidget"));
    ASSERT_TRUE(succeeded(driver.key("accountsListWidget", "Down")));
    ASSERT_TRUE(shows("switchButton", enabled));
    ASSERT_TRUE(succeeded(driver.key("accountsListWidget", "Return")));
    ASSERT_TRUE(driver.waitUntilGone("switchAccountView", stepTimeout));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(shows("badgeLabel", text("1"))); // the welcome message is in
    EXPECT_EQ(pagesShown(), QStringList{group == "GroupB" ? "Locations" : "Home"});
    screenshot("01-landed", "mainWindow");
    ASSERT_TRUE(openTab("Account", "usernameLabel"));
    ASSERT_TRUE(shows("usernameLabel", text(secondUser)));
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());

    // Started again, still signed in: Home.
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(shows("badgeLabel", text("1")));
    EXPECT_EQ(pagesShown(), QStringList{"Home"});
    screenshot("02-started-again", "mainWindow");
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
}

INSTANTIATE_TEST_SUITE_P(Groups, FirstSignIn, ::testing::Values("GroupA", "GroupB"));

} // namespace
