/*
 * Loads ProfileViewController from canned /user/profile replies and checks the texts, flags and
 * widgets that follow. The profile() builder makes a reply body, show() puts it in place, creates
 * the page and waits for loading to end, and reload() gives the same page another body, so state
 * left by one reply meets the next. The tests then read the page's observable values and the
 * recorders for alerts, opened addresses and add-on dialogs. The demo account is signed in and the
 * dialog fake installed before a page exists.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/account/screens/ProfileViewController.h"
#include "app/core/Localization.h"
#include "app/ui/main/AddonDialogPresenting.h"
#include "tests/app/account/screens/AccountScreensTestSupport.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <optional>

using namespace accountscreens;
using platform::json::Json;
using namespace std::chrono_literals;

namespace {

// Takes the place of the add-on dialog: it shows nothing, keeps the address and holds the callback
// unrun, so a test decides when the dialog ends and with what result. A second dialog replaces the
// callback of the first.
class FakeAddonDialogs : public AddonDialogPresenting {
public:
    void presentAddonDialog(WindowId, const std::string& addonURL,
                            std::function<void(int)> ended) override {
        shown.push_back(addonURL);
        pending = std::move(ended);
    }
    std::vector<std::string> shown;
    std::function<void(int)> pending;
};

Json addon(const std::string& slug, const std::string& title) {
    return Json{{"slug", slug}, {"title", title}, {"expiry", "2027-03-01"}, {"status", "active"}};
}

// The defaults describe an active subscription outside its grace period with automatic renewal, so
// a test names just the arguments it varies. The dates and the 3 days remaining are fixed, which
// lets the expected texts be written out.
Json profile(Json addons, const std::string& status = "active", int gracePeriod = 0,
             int renewalInvoice = 0, int autoRecurring = 1) {
    Json body = {{"client_name", "Ann"},
                 {"email", "ann@velmora.test"},
                 {"phone_number", ""},
                 {"signup_date", "2024-01-05"},
                 {"billing_cycle", "Annually"},
                 {"expiry_date", "2027-02-01"},
                 {"billing_plan", "1 year plan"},
                 {"status", status},
                 {"grace_period_expiry", "2027-02-08"},
                 {"grace_period", gracePeriod},
                 {"days_remaining", 3},
                 {"desired_outcome", 0},
                 {"renewal_invoice_generated", renewalInvoice},
                 {"client_type", "paid"},
                 {"hosting_id", "h-1"},
                 {"payment_gateway",
                  {{"name", "card"}, {"recurring_gateway", 1}, {"auto_recurring", autoRecurring}}},
                 {"referral_link", "https://www.velmora.test/invite/h-1"}};
    // A null argument leaves active_addons out of the body, which differs from sending an empty
    // list; the table test covers both.
    if (!addons.is_null())
        body["active_addons"] = std::move(addons);
    return body;
}

class ProfileScreen : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        signInDemoAccount();
        AddonDialogPresenting::install(dialogs);
    }
    void TearDown() override {
        // The page goes first, while the dialog fake and the base fixture's collaborators are
        // still installed for its destructor.
        page.reset();
        AddonDialogPresenting::install(nullptr);
        AccountScreenTest::TearDown();
    }

    // Shows the page with `body` as the next profile reply and waits for it.
    ProfileViewController& show(const Json& body) {
        // The body must be in place before the page is made and shown, because nothing further
        // down asks for the profile again.
        gateway().setBody("/user/profile", body);
        page = std::make_unique<ProfileViewController>();
        page->resize(900, 570);
        page->show();
        EXPECT_TRUE(pump([&] { return !page->loadingProfile.get(); }));
        return *page;
    }
    // Loads again in the page that show() made, so show() has to come first.
    void reload(const Json& body) {
        gateway().setBody("/user/profile", body);
        page->viewWillAppear();
        EXPECT_TRUE(pump([&] { return !page->loadingProfile.get(); }));
    }
    void setB2C(bool on) { defaults().set(PreservedPreferences().key("isB2C"), on); }

    std::shared_ptr<FakeAddonDialogs> dialogs = std::make_shared<FakeAddonDialogs>();
    std::unique_ptr<ProfileViewController> page;
};

} // namespace

TEST_F(ProfileScreen, TheAddOnTableIsAsTallAsItsRowsUpToOneHundred) {
    PreservedPreferences().setVpnAccounts(
        {VPNAccount("velmora-demo", "active", "", "", "", "", ""),
         VPNAccount("velmora-second", "expired", "", "", "", "", "")});
    struct Case {
        Json addons;
        int height;
        bool dedicated;
        bool portForwarding;
    };
    // The slug has other text on both sides of dedicated_ip, so comparing the whole slug with that
    // word would miss this add-on.
    const Json dedicated = addon("x_dedicated_ip_y", "Dedicated IP");
    const Json forwarding = addon("port_forwarding", "Port Forwarding");
    const Json other = addon("other", "Other");
    show(profile(nullptr));
    // Two rows give 84, which is 42 a row; five rows would need 210 and stop at 100. A missing
    // list and an empty one both give 0. The last case follows one with port forwarding, so it
    // also shows that a flag set by one reply is cleared by the next.
    for (const Case& c :
         {Case{nullptr, 0, false, false}, Case{Json::array(), 0, false, false},
          Case{Json::array({dedicated, forwarding}), 84, true, true},
          Case{Json::array({other, other, other, other, dedicated}), 100, true, false}}) {
        SCOPED_TRACE(c.addons.dump());
        reload(profile(c.addons));
        EXPECT_EQ(page->constraintScrollViewHeight.get(), c.height);
        EXPECT_EQ(page->hideAddonsTableView.get(), c.height == 0);
        EXPECT_EQ(page->activeDedicatedAddons.get(), c.dedicated);
        EXPECT_EQ(page->hideGetPortForwardingButton.get(), c.portForwarding);
        EXPECT_TRUE(page->showAddonsSection.get());
        EXPECT_EQ(page->findChild<QWidget*>("addonsScrollArea")->height(), c.height);
    }
    EXPECT_EQ(page->email.get(), "ann@velmora.test");
    EXPECT_EQ(page->username.get(), "velmora-demo");
    EXPECT_EQ(page->subscriptionType.get(), "Paid");
    // This comes from billing_plan, "1 year plan", and not from billing_cycle, which is "Annually"
    // in the same reply.
    EXPECT_EQ(page->billingCycle.get(), "1 Year Plan");
    EXPECT_EQ(page->expiry.get(), "01 Feb 2027");
    EXPECT_TRUE(page->shouldShowSwitchUserButton.get());

    reload(profile(Json::array({dedicated, forwarding})));
    Screens::keepEnglish({"Dedicated IP", "Port Forwarding", "1 Year Plan"}); // the service's
    Screens::saveScreenshot(*page, "profile-light");
    setAppearance(AppPreferences::AppearanceOption::Dark);
    Screens::saveScreenshot(*page, "profile-dark");

    // Not a consumer account: no add-on section, whatever the add-ons.
    setB2C(false);
    reload(profile(Json::array({dedicated, forwarding})));
    EXPECT_FALSE(page->showAddonsSection.get());
    EXPECT_FALSE(page->activeDedicatedAddons.get());
    EXPECT_FALSE(page->hideGetPortForwardingButton.get());
}

TEST_F(ProfileScreen, ExpiryGracePeriodAndCancelledSubscriptionMessages) {
    show(profile(nullptr, "expired"));
    EXPECT_EQ(page->expiryReason.get(), Localization::localizedString("profile.account.expired"));
    // A stored reason takes the place of the general expired text. Calling updateExpiryState()
    // directly makes the page read it without another fetch.
    User().setExpiryReason("Payment declined");
    page->updateExpiryState(User());
    EXPECT_EQ(page->expiryReason.get(), "Payment declined");

    reload(profile(nullptr, "active", 1));
    EXPECT_EQ(page->expiryReason.get(), std::nullopt);
    EXPECT_EQ(page->gracePeriodMessage.get(),
              Localization::localizedString("profile.grace.period.message"));
    // During the grace period the expiry text counts days_remaining, 3 in the body, instead of
    // showing a date.
    EXPECT_EQ(page->expiry.get(),
              Localization::localizedFormat("profile.grace.period.days.remaining.message", {"3"}));
    EXPECT_EQ(page->expiryTextColor.get(), themeColorName::Warning);
    reload(profile(nullptr, "active", 1));
    EXPECT_EQ(events("app_view_grace_period_popup").size(), 2u); // on every load

    struct Case {
        int gracePeriod;
        int renewalInvoice;
        int autoRecurring;
        bool cancelled;
    };
    // The notice needs three things together: a renewal invoice generated, no automatic renewal
    // and no grace period. Each of the other rows changes one of them and expects no notice.
    for (const Case& c :
         {Case{0, 1, 0, true}, Case{0, 1, 1, false}, Case{1, 1, 0, false}, Case{0, 0, 0, false}}) {
        // Packs the case into one number for the failure message: invoice 1, grace period 1 and
        // recurring 0 give 100 + 10 + 0 = 110.
        SCOPED_TRACE(c.autoRecurring + 10 * c.gracePeriod + 100 * c.renewalInvoice);
        reload(profile(nullptr, "active", c.gracePeriod, c.renewalInvoice, c.autoRecurring));
        EXPECT_EQ(page->subscriptionStatusMessage.get().has_value(), c.cancelled);
    }

    // The cancelled notice's button renews, as "Renew now" does.
    reload(profile(nullptr, "active", 0, 1, 0));
    auto* renew = page->findChild<QPushButton*>("subscriptionStatusButton");
    ASSERT_NE(renew, nullptr);
    EXPECT_TRUE(renew->isVisibleTo(page.get()));
    Screens::saveScreenshot(*page, "profile-subscription-cancelled");
    const std::size_t opened = workspace->openedURLs.size();
    renew->click();
    ASSERT_EQ(workspace->openedURLs.size(), opened + 1);
    EXPECT_NE(workspace->openedURLs.back().find("update-payment-info"), std::string::npos);
    // The button is not looked up again, so the page has to hide this same object on a reload and
    // not replace it.
    reload(profile(nullptr, "active", 0, 1, 1));
    EXPECT_FALSE(renew->isVisibleTo(page.get()));
}

TEST_F(ProfileScreen, AnAccountSwitchClearsThePreviousAccountsMessagesAtOnce) {
    show(profile(nullptr, "expired"));
    ASSERT_TRUE(page->expiryReason.get());
    gateway().setBody("/user/profile", profile(nullptr, "active"));
    // The reply may come in the same turn of the event loop, so look when loading starts.
    std::optional<bool> clearedWhenLoadingStarted;
    auto loading = page->loadingProfile.observe([&](bool busy) {
        // Records the first start of loading alone, since a later look could find the message
        // cleared by the new active profile.
        if (busy && !clearedWhenLoadingStarted)
            clearedWhenLoadingStarted = !page->expiryReason.get().has_value();
    });
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    ASSERT_TRUE(pump([&] { return clearedWhenLoadingStarted && !page->loadingProfile.get(); }));
    EXPECT_TRUE(*clearedWhenLoadingStarted); // before the new profile arrives
    EXPECT_EQ(page->expiryReason.get(), std::nullopt);

    // Signing out empties the account texts.
    User().setLoggedIn(false);
    ASSERT_TRUE(pump([&] { return page->email.get().empty(); }));
    EXPECT_EQ(page->username.get(), std::nullopt);
    EXPECT_EQ(page->constraintScrollViewHeight.get(), 0);
}

// The click at 600 ms does not restart the second: at 600 + 399 = 999 ms the hint still shows and
// at 1000 ms it ends, where a restart would have kept it until 1600 ms.
TEST_F(ProfileScreen, TheCopiedHintLastsOneSecondFromTheFirstClick) {
    show(profile(nullptr));
    auto* copy = page->findChild<QPushButton*>("copyUsernameButton");
    copy->click();
    executor->advance(600ms);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "velmora-demo");
    EXPECT_TRUE(page->showUsernameCopiedLabel.get());
    executor->advance(399ms);
    EXPECT_TRUE(page->showUsernameCopiedLabel.get());
    executor->advance(1ms);
    EXPECT_FALSE(page->showUsernameCopiedLabel.get());
    copy->click(); // a new hint after the first ended
    EXPECT_TRUE(page->showUsernameCopiedLabel.get());
}

TEST_F(ProfileScreen, TheAddOnSheetOpensThePurchasePageOnlyWhenAccepted) {
    show(profile(Json::array()));
    QWidget window;
    page->setParent(&window);
    window.show();
    settle();
    page->findChild<QPushButton*>("dedicatedIpButton")->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->shown[0].find("/applinks/addon-details?"), std::string::npos);
    EXPECT_NE(dialogs->shown[0].find("addon=dedicated-ip"), std::string::npos);
    // Ending with -1001 opens nothing, while the later ending with 1 opens the purchase page. The
    // click event counted below is logged although this dialog was not accepted.
    dialogs->pending(-1001);
    EXPECT_TRUE(workspace->openedURLs.empty());
    EXPECT_EQ(events("app_click_addon_details").size(), 1u);

    page->findChild<QPushButton*>("portForwardingButton")->click();
    dialogs->pending(1);
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    EXPECT_NE(workspace->openedURLs[0].find("get-port-forwarding-addon"), std::string::npos);
    // A QWidget deletes its children, and this page belongs to the fixture's unique_ptr. Taking it
    // out of the local window before that window is destroyed keeps it from being deleted twice.
    page->setParent(nullptr);
}

TEST_F(ProfileScreen, AFailedFetchShowsTheErrorAndKeepsTheValues) {
    show(profile(nullptr));
    gateway().setReply("/user/profile", devservice::accountEnvelope(500, "down"));
    page->viewWillAppear();
    ASSERT_TRUE(pump([&] { return !page->loadingProfile.get(); }));
    // One alert reports the failure, and the e-mail of the earlier reply stays because a failed
    // load must not blank the page.
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().alert.alertStyle, AlertStyle::Critical);
    EXPECT_EQ(page->email.get(), "ann@velmora.test");
}

// The account server's texts show as they stand, markup and all.
TEST_F(ProfileScreen, TheAccountServersTextsShowAsPlainText) {
    const QString hostile = Screens::hostileMarkup();
    const std::string text = hostile.toStdString();
    auto body = profile(Json::array({addon("dedicated_ip", text + " (add-on)")}));
    body["email"] = text;
    show(body);
    User().setExpiryReason(text + " (reason)");
    page->updateExpiryState(User());
    Screens::processEventsFor(50ms);
    Screens::saveScreenshot(*page, "profile-markup");
    Screens::expectShownAsPlainText(*page, hostile); // the add-on's title is a table cell's
}
