/*
 * Runs the account alerts against recording doubles and checks what they show, which pages their
 * buttons open and which analytics events they send. A test stores an account state, calls a
 * builder on AccountAlert and answers it with presenter->press. It then reads the workspace and
 * tracking recorders and the stores. These recorders are shared for the length of a test and keep
 * adding up, so loops clear the ones they count on or compare against an earlier count. Later
 * tests come in through the error routing functions and through CatalogueAccountAlerts instead of
 * calling a builder directly.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/account/VelmoraService.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/CatalogueAccountAlerts.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"
#include "tests/support/SessionBusTest.h"

using namespace alerttest;
using platform::json::Json;

namespace {

// Every test starts from a signed-in account that is expired, billed annually and paid through
// stripe. Those values return in the expected event properties, so a change here has to be carried
// into the tests.
class AccountAlertsTest : public CatalogueTest {
protected:
    // The base set-up comes first because it installs the stores that signIn and the User setters
    // write to.
    void SetUp() override {
        CatalogueTest::SetUp();
        signIn();
        // User is a handle on stored values: what is set through this local object is read back
        // later by the fresh User() objects in the tests.
        User user;
        user.setBillingCycle("annual");
        user.setPaymentGateway("stripe");
        user.setStatus(User::Status::Expired);
    }

    // Replaces the whole stored list, so a later call can also shrink it. A count of 2 stores
    // velmora-0 and velmora-1, and 0 stores an empty list.
    static void setAccounts(std::size_t count) {
        std::vector<VPNAccount> accounts;
        for (std::size_t i = 0; i < count; ++i)
            accounts.push_back({"velmora-" + std::to_string(i), "expired", "annual", "stripe",
                                "2026-01-01", "", std::to_string(i)});
        PreservedPreferences().setVpnAccounts(accounts);
    }

    // The handles are made at the call, so the alert sees whatever the test stored just before.
    static void showExpired(AccountAlert::Source source) {
        AccountAlert().showAccountExpired(User(), PreservedPreferences(), source, EventTracker());
    }

    // Collects the notification by which an alert asks for the account switcher. It adds up over a
    // whole test, so a test that loops has to clear it per row.
    storetest::Recorder switcherRequests{showVPNAccountsNotification};
};

// Shows each alert from a prepared state and compares everything visible in one go. The rows share
// one set of stores and run in order.
TEST_F(AccountAlertsTest, EachBuilderShowsItsTextsStyleAndButtons) {
    struct Row {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> show;
        // A row that names no window or accessory expects the defaults of Look, which are window 1
        // and no accessory.
        Look look;
    };
    const auto informational = AlertStyle::Informational;
    // The flag stands for more than one stored account. The order of the texts matters, since an
    // answer is tied to a button by its position.
    const auto expiredButtons = [](bool three) {
        std::vector<std::string> buttons{t("user.expire.popup.button.one"),
                                         t("user.expire.popup.button.two")};
        if (three)
            buttons.push_back(t("user.expire.popup.button.three"));
        return buttons;
    };
    const auto disabledButtons = [](bool three) {
        std::vector<std::string> buttons{t("user.disable.popup.button.one"),
                                         t("user.disable.popup.button.two")};
        if (three)
            buttons.push_back(t("user.disable.popup.button.three"));
        return buttons;
    };
    // State set by one row stays for the next. The row that sets an expiry reason therefore
    // follows the rows that expect the stock expiry message, because nothing in this test clears
    // the reason again.
    const Row rows[] = {
        {"expired, one account",
         [] { setAccounts(1); },
         [] { showExpired(AccountAlert::Source::connect); },
         {t("user.expire.popup.title"), t("user.expire.message"), informational,
          expiredButtons(false)}},
        {"expired, several accounts",
         [] { setAccounts(2); },
         [] { showExpired(AccountAlert::Source::profile); },
         {t("user.expire.popup.title"), t("user.expire.message") + t("expiry.message.addition"),
          informational, expiredButtons(true)}},
        {"expired with a reason",
         [] {
             // An empty list gives the same two buttons as a single account; the third needs at
             // least two.
             setAccounts(0);
             // A stored reason takes the place of the stock message altogether, it is not added to
             // it.
             User().setExpiryReason("Your card was declined.");
         },
         [] { showExpired(AccountAlert::Source::appLaunch); },
         {t("user.expire.popup.title"), "Your card was declined.", informational,
          expiredButtons(false)}},
        {"disabled, one account",
         [] { setAccounts(1); },
         [] { AccountAlert().showAccountDisabled(PreservedPreferences()); },
         {t("user.disable.popup.title"), t("user.disable.message"), informational,
          disabledButtons(false)}},
        {"disabled, several accounts",
         [] { setAccounts(3); },
         [] { AccountAlert().showAccountDisabled(PreservedPreferences()); },
         {t("user.disable.popup.title"), t("user.disable.message"), informational,
          disabledButtons(true)}},
        {"grace period",
         [] {},
         [] { AccountAlert().showGracePeriod("stripe", "Dashboard"); },
         {t("alert.grace.period.title"),
          t("alert.grace.period.message"),
          informational,
          {t("alert.grace.period.primary.button.text"),
           t("alert.grace.period.secondary.button.text")}}},
        {"password changed",
         [] {},
         [] { AccountAlert().showPasswordChanged(); },
         {t("alert.password.changed.title"),
          t("alert.password.changed.message"),
          informational,
          {t("alert.password.changed.button.one"), t("alert.password.changed.button.two")}}},
        {"live chat",
         [] {},
         [] { AccountAlert().showLiveChatSupport(); },
         {t("live.chat.support.alert.title"),
          t("live.chat.support.alert.message"),
          informational,
          {t("live.chat.support.alert.button.one"), t("live.chat.support.alert.button.two")}}},
        {"not migrated, e-mail",
         [] {},
         [] {
             // The button texts of the migration alerts are expected as literals, not looked up in
             // the string table as in the other rows.
             AccountAlert().showUserNotMigratedToEmail(
                 "old-name", "u-1", true, AccountAlert::LoginVia::email, EventTracker());
         },
         {t("user.not.migrated.to.email.title"),
          t("user.not.migrated.to.email.using.email.message"),
          informational,
          {"Proceed", "Cancel"}}},
        {"not migrated, user name",
         [] {},
         [] {
             AccountAlert().showUserNotMigratedToEmail(
                 "old-name", "u-1", false, AccountAlert::LoginVia::username, EventTracker());
         },
         {t("user.not.migrated.to.email.title"),
          t("user.not.migrated.to.email.using.username.message"),
          informational,
          {"Proceed", "Cancel"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        row.show();
        // Look compares title, message, style, buttons, window and accessory together, and its
        // stream operator prints all of them when a row fails.
        EXPECT_EQ(lookOf(presenter->last()), row.look);
        presenter->press(AlertResponse::secondButton); // second buttons only close
    }
    // Checked once after the loop: the recorders were not cleared, so this covers the second
    // button of every row.
    EXPECT_TRUE(workspace->openedURLs.empty());
    EXPECT_TRUE(switcherRequests.received.empty());
    // The expiry addition follows the message directly and reads as a sentence of its own.
    EXPECT_EQ(t("expiry.message.addition").front(), ' ');
}

// Follows one renewal from the view to the page for each source, and pins the order of the events
// as well as their properties.
TEST_F(AccountAlertsTest, ExpiredRenewOpensThePageThenRecordsItsTwoEvents) {
    setAccounts(1);
    for (auto source : {AccountAlert::Source::connect, AccountAlert::Source::login,
                        AccountAlert::Source::appLaunch, AccountAlert::Source::profile}) {
        // The text form of the source is what the events carry as via; appLaunch, for instance, is
        // sent as "app launch".
        const std::string via(rawValue(source));
        SCOPED_TRACE(via);
        // All three records are cleared together because pagesOpenAt holds the number of opened
        // pages at each event. With the page of the previous pass left in, the counts would read
        // 1, 2, 2 instead of 0, 1, 1.
        tracking->sent.clear();
        tracking->pagesOpenAt.clear();
        workspace->openedURLs.clear();
        showExpired(source);
        // The view is recorded on showing, before any answer is given.
        EXPECT_EQ(eventNames(), std::vector<std::string>{"app_expiry_popup_shown"});
        EXPECT_EQ(events("app_expiry_popup_shown")[0],
                  (Json{{"via", via}, {"billing_cycle", "annual"}, {"payment_gateway", "stripe"}}));
        presenter->press(AlertResponse::firstButton);

        ASSERT_EQ(workspace->openedURLs.size(), 1u);
        // Kept for the click event below, whose route_to has to be the very address that was
        // opened.
        const std::string opened = workspace->openedURLs[0];
        EXPECT_EQ(opened, memberArea(AppLink::renew));
        EXPECT_EQ(eventNames(),
                  (std::vector<std::string>{"app_expiry_popup_shown", "app_expiry_renew_clicked",
                                            "app_route_member_area"}));
        // One entry for each event: no page was open at the view, and the renewal page was already
        // open at the click and at the route event.
        EXPECT_EQ(tracking->pagesOpenAt, (std::vector<std::size_t>{0, 1, 1})); // opened first
        EXPECT_EQ(events("app_expiry_renew_clicked")[0], (Json{{"billing_cycle", "annual"},
                                                               {"payment_gateway", "stripe"},
                                                               {"via", via},
                                                               {"route_to", opened}}));
        // The route event carries the account status in place of the address. The status comes
        // from the one stored in SetUp.
        EXPECT_EQ(events("app_route_member_area")[0], (Json{{"billing_cycle", "annual"},
                                                            {"payment_gateway", "stripe"},
                                                            {"account_status", "expired"},
                                                            {"via", via}}));
    }
}

// The alert is always built with two accounts and so always has a third button. The list is then
// stored again before the press, which shows that the button looks at the number of accounts when
// it is pressed and not when the alert was built.
TEST_F(AccountAlertsTest, ThirdButtonOpensTheSwitcherWhileSeveralAccountsRemain) {
    struct Row {
        const char* name;
        std::function<void()> show;
        // How many accounts are stored between showing the alert and pressing the button.
        std::size_t accountsAtPress;
        // The expected number of requests. It has the same name as the fixture's recorder, which
        // is the one meant where no row is named.
        std::size_t switcherRequests;
    };
    // From the login screen the third button is shown but asks for no switcher, even with two
    // accounts left. Elsewhere a list that has shrunk to one account is what holds the request
    // back.
    const Row rows[] = {
        {"expired from a connect", [] { showExpired(AccountAlert::Source::connect); }, 2, 1},
        {"expired from the profile", [] { showExpired(AccountAlert::Source::profile); }, 2, 1},
        {"expired from the login screen", [] { showExpired(AccountAlert::Source::login); }, 2, 0},
        {"expired, list shrunk meanwhile", [] { showExpired(AccountAlert::Source::connect); }, 1,
         0},
        {"disabled", [] { AccountAlert().showAccountDisabled(PreservedPreferences()); }, 2, 1},
        {"disabled, list shrunk meanwhile",
         [] { AccountAlert().showAccountDisabled(PreservedPreferences()); }, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        switcherRequests.received.clear();
        setAccounts(2);
        row.show();
        // Stops here if the alert has no third button, as the press below would then mean nothing.
        ASSERT_EQ(presenter->last().alert.buttons.size(), 3u);
        setAccounts(row.accountsAtPress);
        presenter->press(AlertResponse::thirdButton);
        EXPECT_EQ(switcherRequests.received.size(), row.switcherRequests);
        // The request is a bare notification and names no object.
        for (const auto& request : switcherRequests.received)
            EXPECT_FALSE(request.object.has_value());
    }
    EXPECT_TRUE(workspace->openedURLs.empty());
}

// Goes through three alerts in a row without clearing the opened pages, so the page counts run on
// from one alert to the next: the disabled alert opens the first page, grace period the second and
// live chat the third.
TEST_F(AccountAlertsTest, PagesAndEventsOfTheFirstButtons) {
    AccountAlert().showAccountDisabled(PreservedPreferences());
    presenter->press(AlertResponse::firstButton);
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    // Only the start of the address and the presence of one parameter are checked, not the whole
    // query.
    EXPECT_TRUE(workspace->openedURLs[0].starts_with("https://www.velmora.test/applinks/livechat?"))
        << workspace->openedURLs[0];
    EXPECT_NE(workspace->openedURLs[0].find("utm_source="), std::string::npos);
    EXPECT_TRUE(tracking->events().empty()); // the disabled alert records nothing

    // Grace period: the view, then on the button the click before the page.
    AccountAlert().showGracePeriod("paypal", "Dashboard");
    presenter->press(AlertResponse::firstButton);
    // The gateway is the argument of the call and not the stored one, which is stripe.
    const Json grace{{"payment_gateway", "paypal"}, {"via", "Dashboard"}};
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"app_view_grace_period_popup",
                                                      "app_click_grace_period_popup"}));
    EXPECT_EQ(events("app_view_grace_period_popup")[0], grace);
    EXPECT_EQ(events("app_click_grace_period_popup")[0], grace);
    // The page of the disabled alert is the 1 in both entries. Had the payment page opened before
    // the click was recorded, the second entry would be 2.
    EXPECT_EQ(tracking->pagesOpenAt, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(workspace->openedURLs.back(), memberArea(AppLink::updatePaymentInfo));

    // Live chat: the route before the page.
    tracking->sent.clear();
    // The opened pages are kept here on purpose of the count below, which starts from the two
    // already open.
    tracking->pagesOpenAt.clear();
    AccountAlert().showLiveChatSupport();
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(eventNames(),
              (std::vector<std::string>{"app_view_live_chat_popup", "app_route_live_chat"}));
    EXPECT_EQ(events("app_route_live_chat")[0], (Json{{"via", "Login"}}));
    // Both events saw two pages, so the chat page, the third, opened after the route was recorded.
    EXPECT_EQ(tracking->pagesOpenAt, (std::vector<std::size_t>{2, 2}));
    ASSERT_EQ(workspace->openedURLs.size(), 3u);
    EXPECT_TRUE(
        workspace->openedURLs[2].starts_with("https://www.velmora.test/applinks/livechat?"));
}

// The two properties have separate sources: login_via follows the LoginVia value and method
// follows the flag. The middle row shows it, where an e-mail login with the flag off records
// "email" and "username".
TEST_F(AccountAlertsTest, NotMigratedRecordsTheLoginKindAndOpensTheGivenAccountsPage) {
    struct Row {
        bool signsInWithEmail;
        AccountAlert::LoginVia loginVia;
        const char* loginViaText;
        const char* method;
    };
    for (const auto& row : {Row{true, AccountAlert::LoginVia::email, "email", "email"},
                            Row{false, AccountAlert::LoginVia::email, "email", "username"},
                            Row{false, AccountAlert::LoginVia::username, "username", "username"}}) {
        tracking->sent.clear();
        workspace->openedURLs.clear();
        // This name and uuid differ from those that signIn stored, so a link built from the stored
        // account would fail the comparison below.
        AccountAlert().showUserNotMigratedToEmail("legacy-name", "9f0e-uuid", row.signsInWithEmail,
                                                  row.loginVia, EventTracker());
        presenter->press(AlertResponse::firstButton);
        const Json properties{{"login_via", row.loginViaText}, {"method", row.method}};
        EXPECT_EQ(eventNames(),
                  (std::vector<std::string>{"app_view_migration_popup", "app_proceed_migration"}));
        EXPECT_EQ(events("app_view_migration_popup")[0], properties);
        EXPECT_EQ(events("app_proceed_migration")[0], properties);
        // The page of the login being migrated, not of the stored account.
        EXPECT_EQ(workspace->openedURLs,
                  std::vector<std::string>{User().memberAreaURL(
                      AppLink::migrate, std::string("legacy-name"), std::string("9f0e-uuid"))});
    }
}

// A second alert is dropped while one is on screen. Both a button and a dismissal without an
// answer lift that block, which the count of presented alerts follows from 1 to 2 to 3.
TEST_F(AccountAlertsTest, PasswordChangedIsShownOnceAtATimeAndLogsOut) {
    testsupport::ensureCoreApplication(); // the logout closes the application's notices
    // Set explicitly so that the logout at the end has something to change.
    User().setLoggedIn(true);
    AccountAlert().showPasswordChanged();
    AccountAlert().showPasswordChanged(); // dropped: one is on screen
    ASSERT_EQ(presenter->presented.size(), 1u);
    presenter->press(AlertResponse::secondButton);
    EXPECT_TRUE(User().loggedIn());

    AccountAlert().showPasswordChanged(); // the first was answered: a new one may come
    ASSERT_EQ(presenter->presented.size(), 2u);
    // Closes the sheet without pressing a button; the next call must still be able to show an
    // alert.
    Alert::dismissAttachedSheet();
    AccountAlert().showPasswordChanged();
    ASSERT_EQ(presenter->presented.size(), 3u);
    presenter->press(AlertResponse::firstButton);
    // Logging out also removes the VPN user name that signIn stored.
    EXPECT_FALSE(User().loggedIn());
    EXPECT_FALSE(User().vpnUsername());
}

// The code of the error alone picks the alert; the row with another domain and code 701 gets the
// expired alert all the same. Code 999 shows nothing on this path, while a refused reconnect with
// that code does show an alert.
TEST_F(AccountAlertsTest, AccountErrorShowsTheAlertOfItsCode) {
    setAccounts(1);
    struct Row {
        std::optional<platform::Error> error;
        // No title means that no alert may appear.
        std::optional<std::string> title;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {platform::Error("UserStatus", 701, "Account Expired"), t("user.expire.popup.title")},
        {platform::Error("UserStatus", 533, "Account Disabled"), t("user.disable.popup.title")},
        {platform::Error("Elsewhere", 701, "any domain"), t("user.expire.popup.title")},
        {platform::Error("UserStatus", 999, "Password Changed"), std::nullopt},
        {platform::Error("Connection", -1001, "Please disconnect first."), std::nullopt},
        {platform::Error("VelmoraError", 1111, "Selected protocol not supported"), std::nullopt},
    };
    for (const auto& row : rows) {
        // Emptied for each row so that the count is exactly one or zero and the first event
        // belongs to this row.
        presenter->presented.clear();
        tracking->sent.clear();
        AccountAlert::showAccountError(row.error);
        SCOPED_TRACE(row.error ? row.error->code : 0);
        ASSERT_EQ(presenter->presented.size(), row.title ? 1u : 0u);
        if (!row.title)
            continue;
        EXPECT_EQ(presenter->last().alert.messageText, *row.title);
        // An expired account found through an error is recorded as if it came from a connect,
        // since the error itself names no source.
        if (row.error->code == 701) {
            EXPECT_EQ(events("app_expiry_popup_shown")[0]["via"], "connect");
        }
    }
}

// A refused automatic reconnect: the three account refusals only, each noting a kill switch
// that holds with the message's last sentence and a last button that resumes the internet.
TEST_F(AccountAlertsTest, ARefusedReconnectShowsTheAccountAlertsAndNotesAHoldingKillSwitch) {
    // With two accounts the expired and disabled alerts have the switcher button too. The resume
    // button then comes fourth there but third on the password alert, so its position has to be
    // worked out for each row.
    setAccounts(2);
    // The interface stored here, Recent, is the one the resume event has to report.
    AppPreferences().setLastConnection(AppPreferences::LastConnection{
        SelectedInterface::Recent, ConnectVia::City, SelectedInterfaceScreen::Dashboard,
        ConnectionInitiatedBy::AutoReconnect,
        std::make_shared<ZephBPC::Server>("1001", "Berlin", ZephBPC::ServerType::City, "DE"),
        std::string()});
    struct Row {
        std::int64_t code;
        std::optional<std::string> title;
        std::size_t buttons; // without the kill switch's
    };
    const Row rows[] = {
        {701, t("user.expire.popup.title"), 3},
        {533, t("user.disable.popup.title"), 3},
        {999, t("alert.password.changed.title"), 2},
        {-1000, std::nullopt, 0}, // no network
        {-1001, std::nullopt, 0}, // already connected or connecting
        {-1002, std::nullopt, 0},
    };
    for (const auto& row : rows) {
        // Each code runs without the kill switch first and with it second, so the extra note and
        // button are checked both for being there and for being absent.
        for (const bool holds : {false, true}) {
            SCOPED_TRACE(std::to_string(row.code) + (holds ? " holding" : ""));
            presenter->presented.clear();
            AccountAlert::showReconnectRefused(platform::Error("UserStatus", row.code, "refused"),
                                               holds);
            ASSERT_EQ(presenter->presented.size(), row.title ? 1u : 0u);
            if (!row.title)
                continue;
            const auto& alert = presenter->last().alert;
            EXPECT_EQ(alert.messageText, *row.title);
            // The note stands in a paragraph of its own at the very end of the message, and the
            // comparison with holds also fails if it appears when it should not.
            const std::string note = "\n\n" + t("alert.iks.refused.message");
            EXPECT_EQ(alert.informativeText.ends_with(note), holds);
            ASSERT_EQ(alert.buttons.size(), row.buttons + (holds ? 1 : 0));
            if (!holds) {
                // The alert has to be answered before the next pass, as an open password alert
                // would keep the next one from showing.
                presenter->press(AlertResponse::secondButton);
                continue;
            }
            // Resume Internet, after the alert's own buttons (the account switcher's too).
            EXPECT_EQ(alert.buttons.back(), t("alert.iks.UTC.button.two"));
            // The counter is never reset within the test, so each row checks the difference.
            const int firewallOffBefore = firewallOffCalls;
            // Answers are numbered by button position. With three buttons of its own the resume
            // button is firstButton + 3, with two it is firstButton + 2.
            presenter->press(AlertResponse::firstButton + static_cast<int>(row.buttons));
            EXPECT_EQ(firewallOffCalls, firewallOffBefore + 1);
            EXPECT_EQ(events("app_resume_internet_iks").back()["selected_interface"], "Recent");
            EXPECT_TRUE(workspace->openedURLs.empty()) << "no button of the alert's own ran";
        }
    }
    // The password-changed alert ended by Resume Internet is no longer shown: another may come.
    AccountAlert().showPasswordChanged();
    // The last row emptied the list and showed nothing, so the count is of this alert alone.
    EXPECT_EQ(presenter->presented.size(), 1u);
}

// Calls the alerts through the shared object and expects the same titles and events as from
// AccountAlert itself.
TEST_F(AccountAlertsTest, TheCatalogueServesTheStartUpModel) {
    setAccounts(1);
    const auto alerts = std::make_shared<CatalogueAccountAlerts>();
    alerts->showAccountExpired(User(), PreservedPreferences(), AccountAlert::Source::appLaunch,
                               EventTracker());
    alerts->showAccountDisabled(PreservedPreferences());
    alerts->showGracePeriod("stripe", "Dashboard");
    // None of the three was answered, so the list holds them in the order of the calls and can be
    // read by index.
    ASSERT_EQ(presenter->presented.size(), 3u);
    EXPECT_EQ(presenter->presented[0].alert.messageText, t("user.expire.popup.title"));
    EXPECT_EQ(presenter->presented[1].alert.messageText, t("user.disable.popup.title"));
    EXPECT_EQ(presenter->presented[2].alert.messageText, t("alert.grace.period.title"));
    EXPECT_EQ(events("app_expiry_popup_shown")[0]["via"], "app launch");
}

} // namespace
