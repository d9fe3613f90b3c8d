/*
 * Covers the dashboard's bottom strip and the two cards it can show. The strip model reacts to
 * connection notices by dismissing the present card and, once the dismissal ends, presenting the
 * card last asked for; a recorder in place of the screen logs both. The recent card is tested on
 * the stored recents, its connects and its alerts. The cancel card is tested on its question to
 * the firewall helper, which is answered on another thread and acted upon on the main queue.
 */
#include "app/ui/main/ConnectionBottomModel.h"

#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/ZephNotificationName.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/DashboardCancelModel.h"
#include "app/ui/main/DashboardRecentModel.h"
#include "tests/app/ui/main/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using paneltest::server;
using Connect = FakeZephControl::Connect;

// The strip's screen as a recorder: a dismissal keeps the cards until the test ends it.
class RecordingStrip : public ConnectionBottomModel::Presenting {
public:
    bool hasPresentedCards() const override { return presented; }
    void dismissPresentedCards() override { log.push_back("dismiss"); }
    void perform(ConnectionBottomModel::SegueComponents component) override {
        // Performing marks a card as present, and dismissing leaves that mark. A state arriving
        // before "finish" therefore still finds a card and logs another dismissal.
        presented = true;
        log.push_back(std::string("perform ") + ConnectionBottomModel::rawValue(component));
    }
    bool presented = false;
    std::vector<std::string> log;
};

class ConnectionBottomModelTest : public paneltest::PanelTest {
protected:
    // Runs steps: "load", "finish" (the dismissal animation ends), "state <n> [id]",
    // "init <engine status>" ("connected" or other), "other object".
    void run(const std::string& steps) {
        // Steps are split at semicolons, and reading with >> skips the space after each, so "load;
        // state 1 a" gives the verbs "load" and "state".
        std::istringstream lines(steps);
        std::string line;
        while (std::getline(lines, line, ';')) {
            std::istringstream words(line);
            std::string verb;
            words >> verb;
            if (verb == "load")
                model->viewDidLoad();
            else if (verb == "finish") {
                // The mark is cleared before the model is told, as on a screen whose card has
                // gone; perform may set it again within the call.
                strip.presented = false;
                model->dismissalDidFinish();
            } else if (verb == "state") {
                int state = 0;
                std::string id;
                words >> state >> id;
                // The number is cast unchecked, so the rows depend on the enumerators' values. A
                // missing id becomes nullopt, which the model compares like any other id.
                postState(static_cast<ZephConnectionState>(state),
                          id.empty() ? std::nullopt : std::optional(id));
            } else if (verb == "init") {
                std::string status;
                words >> status;
                // The status has to be in place before the notice, because the model reads it from
                // the facade on being told the SDK is ready.
                madeFacade->status = status == "connected" ? zephsdk::ZephVPNState::connected
                                                           : zephsdk::ZephVPNState::connecting;
                postFromEngine(notificationName(ZephNotificationName::sdkInitialized));
            } else if (verb == "other") {
                // The right notification name with a wrong payload type, which the model must pass
                // over.
                postFromEngine(ZephStateNotice::notificationName, std::string("not an info"));
            }
        }
    }

    RecordingStrip strip;
    std::unique_ptr<ConnectionBottomModel> model; // made after the main queue is installed
};

TEST_F(ConnectionBottomModelTest, TheStripDismissesThenPresentsTheCardLastAskedFor) {
    struct Case {
        const char* steps;
        std::vector<std::string> log;
    };
    // In "load; state 1 a; state 3 a; finish" the recent card is up, state 1 asks for the cancel
    // card and dismisses, and state 3 replaces that wish with the recent card and dismisses again.
    // One "finish" then presents the recent card, and the cancel card is not shown. With state 0
    // in place of 3 the wish is dropped, so nothing follows the two dismissals.
    const std::vector<Case> cases = {
        {"load", {"perform segueRecent"}},
        {"load; state 1 a; finish", {"perform segueRecent", "dismiss", "perform segueCancel"}},
        {"load; state 1 a; finish; state 1 a",
         {"perform segueRecent", "dismiss", "perform segueCancel"}},
        {"load; state 1 a; finish; state 2 a; state 4 a",
         {"perform segueRecent", "dismiss", "perform segueCancel"}},
        {"load; state 1 a; finish; state 2 b; finish",
         {"perform segueRecent", "dismiss", "perform segueCancel", "dismiss",
          "perform segueCancel"}},
        {"load; state 1", {"perform segueRecent"}}, // two absent ids are the same
        {"load; state 1 a; state 0 a; finish", {"perform segueRecent", "dismiss", "dismiss"}},
        {"load; state 1 a; state 3 a; finish",
         {"perform segueRecent", "dismiss", "dismiss", "perform segueRecent"}},
        {"load; state 3; finish; state 3; finish",
         {"perform segueRecent", "dismiss", "perform segueRecent", "dismiss",
          "perform segueRecent"}},
        {"load; state 5; finish", {"perform segueRecent", "dismiss", "perform segueRecent"}},
        {"load; state 0; finish; state 6; state 3",
         {"perform segueRecent", "dismiss", "perform segueRecent"}},
        {"load; init connected; finish", {"perform segueRecent", "dismiss"}},
        {"load; init connecting", {"perform segueRecent"}},
        {"load; other", {"perform segueRecent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        // The old model goes first, since the next line overwrites the strip it refers to, and
        // assigning the new model over it would leave both alive while the new one is built.
        model.reset();
        strip = RecordingStrip();
        model = std::make_unique<ConnectionBottomModel>(
            strip, [this] { return std::shared_ptr<ZephControl>(madeFacade); });
        run(c.steps);
        EXPECT_EQ(strip.log, c.log);
    }
}

class DashboardRecentModelTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        signIn();
        card = std::make_unique<DashboardRecentModel>(PreservedPreferences(), zeph);
    }
    void TearDown() override {
        // The card is released before the base fixture is taken down.
        card.reset();
        PanelTest::TearDown();
    }
    std::unique_ptr<DashboardRecentModel> card;
};

TEST_F(DashboardRecentModelTest, TheCardShowsTheNewestRecentAndFollowsAClearing) {
    card->reloadRecent();
    EXPECT_EQ(card->recent.get(), nullptr);
    card->recentClicked();
    EXPECT_TRUE(zeph->connects.empty()) << "a click without a recent does nothing";

    // The first entry is the newest, so Rome is the one the card must show.
    PreservedPreferences().setRecents({server("1", "Rome"), server("2", "Kyiv")});
    card->reloadRecent();
    ASSERT_NE(card->recent.get(), nullptr);
    EXPECT_EQ(card->recent.get()->name, "Rome");
    // A card made now has it before it appears (its presentation draws it first).
    DashboardRecentModel made(PreservedPreferences(), zeph);
    ASSERT_NE(made.recent.get(), nullptr);
    EXPECT_EQ(made.recent.get()->name, "Rome");

    // No reload follows: the card has to notice the clearing by itself, and does so once the main
    // executor has run.
    PreservedPreferences().clearUserPreferences();
    executor->runUntilIdle();
    EXPECT_EQ(card->recent.get(), nullptr);
}

TEST_F(DashboardRecentModelTest,
       AClickConnectsFromTheDashboardAndASmartConnectRecentSmartConnects) {
    const auto city = server("1", "Porto", ZephBPC::ServerType::City);
    const auto fastest = server("2", "Fastest", ZephBPC::ServerType::FastestServer);
    const auto D = SelectedInterfaceScreen::Dashboard;
    const auto U = ConnectionInitiatedBy::User;
    std::vector<ZephBPC::ServerPtr> shown;
    for (const auto& recent : {city, fastest}) {
        PreservedPreferences().setRecents({recent});
        card->reloadRecent();
        // Keeps what the card held at each click, so the expected connect is compared with the
        // card's own server and not with the one stored.
        shown.push_back(card->recent.get());
        card->recentClicked();
    }
    // A recent of type FastestServer is not dialled as a server: the connect carries null and
    // SmartConnect, yet still counts as selected from Recent.
    EXPECT_EQ(zeph->connects,
              (std::vector<Connect>{
                  {shown[0], SelectedInterface::Recent, ConnectVia::City, D, U, true},
                  {nullptr, SelectedInterface::Recent, ConnectVia::SmartConnect, D, U, true}}));
}

TEST_F(DashboardRecentModelTest, FailuresShowTheRecentCardsAlerts) {
    struct Case {
        std::int64_t code;
        std::string title;
    };
    const std::vector<Case> cases = {
        {999, t("alert.password.changed.title")},
        {-1002, t("coc.same.location.alert.title")},
        {1111, ""},
    };
    PreservedPreferences().setRecents({server("1", "Quito")});
    card->reloadRecent();
    // The same card and recent serve each code, so a failed connect must leave the card able to
    // connect again.
    for (const auto& c : cases)
        expectConnectErrorAlert(c.code, c.title, [this] { card->recentClicked(); });
}

// The helper client: answers the status and the firewall question on a thread of its own.
class ScriptedFirewall : public FirewallManagerProtocol {
public:
    void enableFirewall(const std::string&, Completion completion) override { completion(true); }
    void disableFirewall(Completion completion) override { completion(true); }
    void helperStatus(Completion completion) override {
        calls.push_back("status");
        // The answer is copied into the thread, which is joined before returning. The completion
        // has therefore run by then, but on a foreign thread, so the model must hand its work to
        // the main queue.
        std::thread([completion, answer = installed] { completion(answer); }).join();
    }
    void isAnyFirewallEnabled(Completion completion) override {
        calls.push_back("query");
        std::thread([completion, answer = active] { completion(answer); }).join();
    }
    bool installed = true;
    bool active = false;
    std::vector<std::string> calls;
};

class DashboardCancelModelTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Installed for the whole process, so it has to be in place before a click and is removed
        // again in TearDown.
        FirewallManagerProtocol::install(firewall);
    }
    void TearDown() override {
        FirewallManagerProtocol::install(nullptr);
        PanelTest::TearDown();
    }
    std::shared_ptr<ScriptedFirewall> firewall = std::make_shared<ScriptedFirewall>();
};

TEST_F(DashboardCancelModelTest, CancelAsksFirstOnlyWhileAFirewallIsActive) {
    struct Case {
        bool installed;
        bool active;
        std::vector<std::string> firewallCalls;
        std::vector<std::string> facadeCalls;
        bool asks;
    };
    const std::vector<Case> cases = {
        {false, true, {"status"}, {"cancelVPN"}, false},
        {true, false, {"status", "query"}, {"cancelVPN"}, false},
        {true, true, {"status", "query"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.installed << c.active);
        firewall->calls.clear();
        firewall->installed = c.installed;
        firewall->active = c.active;
        zeph->calls.clear();
        presenter->presented.clear();
        DashboardCancelModel model(zeph);

        model.cancelConnectionClicked();
        EXPECT_FALSE(model.enabled.get()) << "off until the answer";
        // The second click falls while the button is disabled, so one status question, and at most
        // one firewall question, is logged for both.
        model.cancelConnectionClicked();
        EXPECT_TRUE(zeph->calls.empty()) << "nothing before the main queue";
        executor->runUntilIdle();

        EXPECT_TRUE(model.enabled.get());
        EXPECT_EQ(firewall->calls, c.firewallCalls) << "one question for the two clicks";
        EXPECT_EQ(zeph->calls, c.facadeCalls);
        ASSERT_EQ(presenter->presented.size(), c.asks ? 1u : 0u);
        // Without a question the cancel has already been made, and there is no alert to press.
        if (!c.asks)
            continue;
        EXPECT_EQ(presenter->last().alert.messageText, t("alert.vpn.cancel.title"));
        EXPECT_TRUE(presenter->last().onMainExecutor);
        presenter->press(AlertResponse::firstButton);
        // Neither this list nor firewallOffCalls is cleared between rows. The exact counts hold
        // because a single row asks, so a second asking row would need them reset.
        EXPECT_EQ(madeFacade->calls, std::vector<std::string>{"cancelVPN"})
            << "the confirmation cancels";
        EXPECT_EQ(firewallOffCalls, 1);
    }
}

TEST_F(DashboardCancelModelTest, AnAnswerAfterTheButtonWentAwayDoesNothing) {
    firewall->active = false;
    {
        DashboardCancelModel model(zeph);
        // The helper has answered by the time this returns, but the model's reaction still waits
        // on the main queue when the scope destroys the model. Running the queue afterwards must
        // neither cancel nor touch the destroyed object.
        model.cancelConnectionClicked();
    }
    executor->runUntilIdle();
    EXPECT_TRUE(zeph->calls.empty());
}

} // namespace
