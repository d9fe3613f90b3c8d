/*
 * Runs TroubleshootModel against a test account service and checks the advice it gives and the
 * effects of its buttons. The fixture registers one login with four VPN accounts, and a test picks
 * an account status by writing another user name into the stored credentials. A check starts when
 * a connection id is stored and viewWillAppear is called; the model then publishes a title and
 * button actions and sends a completion event. The actions can also be performed directly, with
 * recorders catching opened addresses, notifications and events. An error or extra event
 * properties must be set before the check they are to affect.
 */
#include "app/cloud/TroubleshootModel.h"
#include "app/core/AppLink.h"
#include "app/core/AppMainTab.h"
#include "app/core/RecordingWorkspace.h"
#include "app/locations/ZephBPC.h"
#include "devservice/routes/AccountServer.h"
#include "tests/app/cloud/CloudTestSupport.h"

using namespace cloudtest;
using Action = TroubleshootModel::Action;

namespace {

class TroubleshootTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        Workspace::install(workspace);
        devservice::AccountServer::Login login;
        login.email = "ts@velmora.test";
        login.password = "login-pass";
        login.uuid = "uuid-ts";
        // The user name is built from the status, so "expired" yields the account "vpn-expired".
        // The four accounts share one password and one UUID, which leaves the name passed to
        // signIn as the thing that selects the status.
        for (const char* status : {"active", "expired", "disabled", "unknown"}) {
            devservice::AccountServer::VpnAccount account;
            account.username = std::string("vpn-") + status;
            account.password = "vpn-pass";
            account.status = status;
            login.accounts.push_back(account);
        }
        accounts().addLogin(login);
        signIn("vpn-active");
        // The callback captures the fixture and counts calls in place of showing settings. The
        // counter is declared before the model, so it is destroyed after it.
        model = TroubleshootModel::create(
            {.networkingManager = networking, .makeZeph = {}, .showProtocolSettings = [this] {
                 ++protocolSettingsShown;
             }});
    }
    void TearDown() override {
        Workspace::install(nullptr);
        CloudTest::TearDown();
    }

    devservice::AccountServer& accounts() { return service.state<devservice::AccountServer>(); }

    // Writes the credentials straight into the stored user and sends no request; the server first
    // judges them when a check logs in. The default password matches the registered accounts, so a
    // caller passes another one to get a rejected login.
    void signIn(const std::string& username, const std::string& password = "vpn-pass") {
        User().setVpnUsername(username);
        User().setVpnPassword(password);
        User().setUuid("uuid-ts");
    }

    // The sheet appears for a new connection attempt and its check completes.
    std::shared_ptr<TroubleshootModel> appear(const std::string& connectionId) {
        // The id must differ from that of the previous check. With a repeated id the model starts
        // nothing, loading stays false and the expectation two lines down fails.
        AppPreferences().setOnGoingConnectionId(connectionId);
        model->viewWillAppear();
        // The flag has to be up as soon as viewWillAppear returns, before queued work has run;
        // otherwise the wait below would end at once without a check.
        EXPECT_TRUE(model->loading.get());
        runUntil([&] { return !model->loading.get(); });
        // Work queued behind the change of the loading flag also has to run before a caller looks
        // at events, notifications or stored user data.
        executor->runUntilIdle();
        return model;
    }

    // Matches on the end of the path, so a prefix does not matter: "/gateway/user/login" counts.
    // The result is a number of requests, not of checks, since one check may send more than one.
    std::size_t loginRequests() {
        std::size_t count = 0;
        for (const auto& request : service.requests())
            if (request.path.ends_with("/user/login"))
                ++count;
        return count;
    }

    static AppError errorWithLink(std::optional<std::string> url) {
        AppError error;
        error.code = 1201;
        error.url = std::move(url);
        return error;
    }

    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    int protocolSettingsShown = 0;
    std::shared_ptr<TroubleshootModel> model;
};

} // namespace

// Walks one model through ten situations in a row. Each row differs from a common healthy state by
// what its arrange step does, and is compared with the published advice and the reported result.
TEST_F(TroubleshootTest, TheAccountCheckPicksOneOfSixAdvicesAndReportsIt) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string title;
        Action primary;
        std::optional<std::string> secondaryText;
        Action secondary;
        std::string result;
    };
    // Makes the last connection one to a dedicated-IP server. The loop clears the last connection
    // before each row, so this does not leak into the rows that follow.
    auto dedicated = [] {
        auto server = storetest::server("dip-1");
        server->type = ZephBPC::ServerType::DedicatedIp;
        AppPreferences().setLastConnection(AppPreferences::LastConnection{
            SelectedInterface{}, ConnectVia{}, SelectedInterfaceScreen{}, ConnectionInitiatedBy{},
            server, std::nullopt});
    };
    const std::vector<Case> cases = {
        {"expired", [this] { signIn("vpn-expired"); }, "troubleshoot.account.expired.title",
         Action::renewNow, std::nullopt, Action::none, "expired"},
        {"disabled", [this] { signIn("vpn-disabled"); }, "troubleshoot.account.disabled.title",
         Action::disablePrimary, std::nullopt, Action::none, "disabled"},
        {"unknown status", [this] { signIn("vpn-unknown"); }, "troubleshoot.account.invalid.title",
         Action::invalidPrimary, std::nullopt, Action::none, "invalid"},
        {"wrong password", [this] { signIn("vpn-active", "old-pass"); },
         "troubleshoot.account.invalid.title", Action::invalidPrimary, std::nullopt, Action::none,
         "invalid"},
        {"unknown name", [this] { signIn("nobody"); }, "troubleshoot.account.invalid.title",
         Action::invalidPrimary, std::nullopt, Action::none, "invalid"},
        {"server failure, automatic protocol",
         [this] { service.setFault("POST", "/gateway/user/login", {.status = 500}); },
         "troubleshoot.account.active.title", Action::liveChat, std::nullopt, Action::none,
         "switch"},
        {"dedicated IP, automatic protocol off",
         [&] {
             // Both conditions matter. With the automatic protocol off and no dedicated-IP server,
             // as in the next row, the advice is to switch the protocol; the dedicated server
             // turns it into contacting support.
             PreservedPreferences().setAutomaticProtocol(false);
             dedicated();
         },
         "troubleshoot.contact.support.title", Action::liveChat, std::nullopt, Action::none,
         "switch"},
        {"automatic protocol off, no article",
         [] { PreservedPreferences().setAutomaticProtocol(false); },
         "troubleshoot.switch.automatic.protocol.title", Action::openAppPreferences,
         "troubleshoot.account.active.button.primary", Action::none, "switch"},
        {"automatic protocol off, an article",
         [this] {
             PreservedPreferences().setAutomaticProtocol(false);
             // The title and primary action stay those of the row above. The article changes the
             // secondary button alone, from no action to activeTertiary.
             model->setError(errorWithLink("https://help.velmora.com/a/1"));
         },
         "troubleshoot.switch.automatic.protocol.title", Action::openAppPreferences,
         "troubleshoot.account.active.button.tertiary", Action::activeTertiary, "switch"},
        // Last: the scripted reply stays.
        {"no accounts in the reply",
         [this] {
             // The login itself succeeds with status 200, but the list of VPN names is empty, so
             // "vpn-active" has nothing to match and the account counts as invalid rather than as
             // a server failure.
             gateway().setReply(
                 "/user/login",
                 devservice::accountEnvelope(
                     200, "OK", 200,
                     platform::json::Json{{"client_id", 1},
                                          {"uuid", "uuid-ts"},
                                          {"is_migrated", true},
                                          {"method", "username"},
                                          {"vpn_usernames", platform::json::Json::array()},
                                          {"token", "t"}}));
         },
         "troubleshoot.account.invalid.title", Action::invalidPrimary, std::nullopt, Action::none,
         "invalid"},
    };
    int attempt = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the healthy state before the row's own changes. Signing in again is needed
        // even when the name is unchanged, because the check of an expired account removes the
        // stored UUID.
        signIn("vpn-active");
        PreservedPreferences().setAutomaticProtocol(true);
        AppPreferences().setLastConnection(std::nullopt);
        model->setError(std::nullopt);
        service.clearFaults();
        c.arrange();
        // Has to come before the check so that the completion event carries the number. The first
        // row sends attempt 0 under "connection-0"; the increment in the next statement is why the
        // expectation below compares with attempt - 1.
        model->setUtcProperties(EventTracker::Properties{{"attempt", attempt}});
        appear("connection-" + std::to_string(attempt++));

        EXPECT_EQ(model->userStatusTitle.get(), c.title);
        EXPECT_EQ(model->primaryAction.get(), c.primary);
        EXPECT_EQ(model->secondaryButtonText.get(), c.secondaryText);
        EXPECT_EQ(model->secondaryAction.get(), c.secondary);
        EXPECT_FALSE(model->tertiaryButtonText.get().has_value());
        // Events pile up over the rows, so the last one belongs to the current row. The count
        // after the loop then shows that no row reported twice.
        const auto results = events("app_complete_troubleshoot");
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back().properties["result"], c.result);
        EXPECT_EQ(results.back().properties["attempt"], attempt - 1);
    }
    EXPECT_EQ(events("app_complete_troubleshoot").size(), cases.size());
}

// Marking the account password-changed removes its stored id; the Renew link still names the
// account the check was about.
TEST_F(TroubleshootTest, AnExpiredAccountIsMarkedPasswordChangedOnceAndRenewNamesIt) {
    signIn("vpn-expired");
    // Built before the check, while the user data is still complete, and with the UUID passed
    // explicitly. It is the address the Renew button must open later, when the stored UUID is
    // gone.
    const std::string renew = User().memberAreaURL(AppLink::renew, std::nullopt, "uuid-ts");
    // Must exist before the check starts, or the notification would be missed.
    storetest::Recorder changed("PasswordChanged");
    appear("c1");
    EXPECT_EQ(model->primaryAction.get(), Action::renewNow);
    EXPECT_TRUE(PreservedPreferences().passwordChanged());
    EXPECT_FALSE(User().uuid().has_value());
    EXPECT_EQ(changed.received.size(), 1u);

    model->perform(Action::renewNow);
    EXPECT_EQ(workspace->openedURLs, std::vector<std::string>{renew});
}

TEST_F(TroubleshootTest, OneCheckPerConnectionId) {
    model->viewWillAppear(); // no attempt yet: nothing to check
    EXPECT_FALSE(model->loading.get());
    executor->runUntilIdle();
    EXPECT_EQ(loginRequests(), 0u);

    appear("c1");
    // The number of requests in one check is not fixed here; it is measured and then used as the
    // baseline. A second appearance under "c1" must leave it unchanged, and "c2" must raise it.
    const auto afterFirst = loginRequests();
    EXPECT_GE(afterFirst, 1u);
    model->viewWillAppear();
    EXPECT_FALSE(model->loading.get());
    executor->runUntilIdle();
    EXPECT_EQ(loginRequests(), afterFirst);
    EXPECT_EQ(events("app_complete_troubleshoot").size(), 1u);

    appear("c2");
    EXPECT_GT(loginRequests(), afterFirst);
    EXPECT_EQ(events("app_complete_troubleshoot").size(), 2u);
}

TEST_F(TroubleshootTest, ANewErrorReplacesTheHelpLink) {
    model->setError(errorWithLink("https://help.velmora.com/a/1"));
    EXPECT_EQ(model->supportArticleURL.get(), "https://help.velmora.com/a/1");
    // A valid link is in place beforehand, so an unusable one must clear it. Were the old link
    // kept, the user would be offered an article about a different error.
    model->setError(errorWithLink("not a link"));
    EXPECT_FALSE(model->supportArticleURL.get().has_value());
    model->setError(errorWithLink("https://help.velmora.com/a/2"));
    model->setError(std::nullopt);
    EXPECT_FALSE(model->supportArticleURL.get().has_value());
}

// Performs actions directly, without a check first, and compares the full set of effects: event,
// dismissal, opened address, tab and protocol settings.
TEST_F(TroubleshootTest, ButtonActions) {
    struct Case {
        Action action;
        std::optional<std::string> article;
        // Without a value, no click event may be sent. That is the case for activeTertiary with no
        // article, which does nothing at all; with an article it reports, opens it and dismisses
        // the sheet.
        std::optional<std::string> solution;
        bool dismisses;
        std::string openedPrefix; // "" when nothing opens
        std::vector<AppMainTab> tabs;
    };
    const std::string liveChat = "https://www.velmora.com/applinks/livechat?";
    const std::vector<Case> cases = {
        {Action::cancel, std::nullopt, "cancel", true, "", {}},
        {Action::renewNow,
         std::nullopt,
         "renew",
         false,
         "https://www.velmora.com/applinks/renew?",
         {}},
        {Action::liveChat, std::nullopt, "contact livechat", true, liveChat, {}},
        {Action::disablePrimary, std::nullopt, "contact support", false, liveChat, {}},
        {Action::activePrimary, std::nullopt, "switch location", true, "", {AppMainTab::Locations}},
        {Action::resolutionPrimary,
         std::nullopt,
         "switch location",
         true,
         "",
         {AppMainTab::Locations}},
        {Action::activeTertiary, std::nullopt, std::nullopt, false, "", {}},
        {Action::activeTertiary,
         "https://help.velmora.com/a/9",
         "contact support",
         true,
         "https://help.velmora.com/a/9",
         {}},
        {Action::openAppPreferences, std::nullopt, "switch protocol", true, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Passing no error removes the article left by the previous row.
        model->setError(c.article ? std::optional(errorWithLink(c.article)) : std::nullopt);
        workspace->openedURLs.clear();
        tracking->sent.clear();
        // The recorders are created anew in each pass and so start empty, while the workspace and
        // the sent events belong to the fixture and are cleared by hand above.
        storetest::Recorder dismissals(TroubleshootModel::dismissTroubleshootNotification);
        storetest::Recorder tabs(appShowControllerNotification);
        // The counter runs on through the rows, so a row is judged by the difference.
        const int settingsBefore = protocolSettingsShown;

        model->perform(c.action);

        const auto solutions = events("app_click_cta_troubleshoot");
        if (c.solution) {
            ASSERT_EQ(solutions.size(), 1u);
            EXPECT_EQ(solutions[0].properties["solution"], *c.solution);
        } else {
            EXPECT_TRUE(solutions.empty());
        }
        EXPECT_EQ(dismissals.received.size(), c.dismisses ? 1u : 0u);
        if (c.openedPrefix.empty()) {
            EXPECT_TRUE(workspace->openedURLs.empty());
        } else {
            ASSERT_EQ(workspace->openedURLs.size(), 1u);
            // Compares the beginning because the link addresses carry a query after the "?". For
            // the article row the prefix is the whole address.
            EXPECT_TRUE(workspace->openedURLs[0].starts_with(c.openedPrefix))
                << workspace->openedURLs[0];
        }
        std::vector<AppMainTab> posted;
        for (const auto& n : tabs.received)
            posted.push_back(*n.objectAs<AppMainTab>());
        EXPECT_EQ(posted, c.tabs);
        EXPECT_EQ(protocolSettingsShown - settingsBefore,
                  c.action == Action::openAppPreferences ? 1 : 0);
    }
}

TEST_F(TroubleshootTest, TheInvalidAccountAdviceLogsOutWithoutDismissing) {
    storetest::Recorder dismissals(TroubleshootModel::dismissTroubleshootNotification);
    model->perform(Action::invalidPrimary);
    // Lets queued logout work finish before the stored user is examined. SetUp signed in as
    // "vpn-active", so a missing name afterwards is the result of the action.
    executor->runUntilIdle();
    EXPECT_FALSE(User().vpnUsername().has_value());
    EXPECT_TRUE(dismissals.received.empty());
    ASSERT_FALSE(events("app_click_cta_troubleshoot").empty());
    EXPECT_EQ(events("app_click_cta_troubleshoot")[0].properties["solution"], "logout");
}
