/*
 * Checks the connection alerts: what they show, what they record, and what they ask of the VPN
 * facade once answered. A test stores the preferences an alert reads, shows it, presses a button
 * and reads the recorded connects, calls and events. Two fakes keep the paths apart: zeph is
 * handed to the builders, while madeFacade is what an alert gets when it makes a facade for
 * itself. Where the engine answers a connect with an error, the follow-up alert goes through the
 * main executor, so those tests have to run the executor before they look for it.
 */
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AutoDialModel.h"
#include "app/ui/settings/ConnectionAlert.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

#include <thread>

using namespace alerttest;
using platform::json::Json;
using Connect = FakeZephControl::Connect;

namespace {

// Adds a signed-in account and stored analytics properties to the catalogue fixture, along with
// helpers for servers and the last connection.
class ConnectionAlertsTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        signIn();
        // The switch-server events are expected to carry exactly these two properties, and
        // connected() repeats them. The two places have to stay equal.
        AppPreferences().setAnalyticsConnectedProperties(
            {{"server_ip", "10.0.0.1"}, {"selected_interface", "Recent"}});
    }

    static std::shared_ptr<ZephBPC::Server>
    server(const std::string& name, ZephBPC::ServerType type, const std::string& code = "DE") {
        // The country code also serves as the first constructor argument, so two servers of the
        // same country differ here only by name and type.
        auto row = std::make_shared<ZephBPC::Server>(code, name, type, code);
        row->ip = "203.0.113.7";
        return row;
    }

    // Stores a connection made from Favorite, by City, on the Dashboard. Tests below look for
    // these values again, in the reconnect of the switch-server alert and in the kill switch
    // event. Passing nullopt gives a connection without a NAS identifier.
    static void storeLastConnection(const std::string& name,
                                    std::optional<std::string> nasIdentifier = "nas-17") {
        AppPreferences().setLastConnection(AppPreferences::LastConnection{
            SelectedInterface::Favorite, ConnectVia::City, SelectedInterfaceScreen::Dashboard,
            ConnectionInitiatedBy::User, server(name, ZephBPC::ServerType::City, "FR"),
            std::move(nasIdentifier)});
    }

    // The facade answers from a thread of its own, as the engine does.
    void answerFromAnotherThread() {
        // Joining at once means the answer has been handed over by the time the press returns, so
        // the tests need no waiting. It still arrives on a foreign thread, which is what the main
        // executor checks depend on.
        zeph->deliver = [](std::function<void()> answer) { std::thread(answer).join(); };
    }

    // Connected properties with the builder's own over them.
    static Json connected(Json own = Json::object()) {
        Json properties{{"server_ip", "10.0.0.1"}, {"selected_interface", "Recent"}};
        // Where both have the same key, the value passed in wins.
        properties.update(own);
        return properties;
    }
};

// Shows every row from the same fixture and compares the full look. The closing checks then make
// sure that showing alone, with an answer nobody handles, reaches neither a connect nor another
// facade call.
TEST_F(ConnectionAlertsTest, EachBuilderShowsItsTextsStyleAndButtons) {
    // The protocol alert names the selected protocol in its message, so it has to be known here.
    PreservedPreferences().setSelectedProtocol(PreservedPreferences::VPNProtocol::TCP);
    // Never awakened in this test, so no timer runs and the countdown cannot act on its own
    // between rows.
    auto countdown = std::make_shared<AutoDialModel>(zeph);
    struct Row {
        const char* name;
        std::function<void()> show;
        Look look;
    };
    const auto informational = AlertStyle::Informational;
    const auto dedicated = server("Dedicated", ZephBPC::ServerType::DedicatedIp);
    const Row rows[] = {
        {"change location",
         [&] {
             ConnectionAlert().showChangeLocation(
                 zeph, dedicated, ConnectVia::Country, SelectedInterfaceScreen::Location,
                 ConnectionInitiatedBy::User, SelectedInterface::List, false);
         },
         {t("coc.alert.title"),
          t("coc.alert.message"),
          informational,
          {t("coc.alert.button.one"), t("coc.alert.button.two")}}},
        {"same location",
         [] {
             // The expected button list is empty because the builder adds none; the alert then
             // falls back on a plain OK, as the test for this alert shows.
             ConnectionAlert().showSameLocation(ConnectVia::Country, SelectedInterface::List,
                                                SelectedInterfaceScreen::Location, "Germany");
         },
         {t("coc.same.location.alert.title"),
          t("coc.same.location.alert.message"),
          informational,
          {}}},
        {"dedicated protocol",
         [&] {
             ConnectionAlert().showDedicatedProtocolNotSupported(zeph, PreservedPreferences(),
                                                                 dedicated);
         },
         {t("alert.dedicated.protocol.not.supported.title"),
          Localization::localizedFormat("alert.dedicated.protocol.not.supported.message %@",
                                        {"TCP"}),
          informational,
          {t("alert.dedicated.protocol.button.one"), t("alert.dedicated.protocol.button.two")}}},
        {"switch server",
         [&] { ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph); },
         {t("switch.server.alert.title"),
          t("switch.server.alert.message"),
          informational,
          {t("switch.server.alert.button.one"), t("switch.server.alert.button.two")}}},
        {"kill switch",
         [&] {
             // The one row with the Warning style and an accessory, which is the countdown.
             ConnectionAlert().showKillSwitchUnableToConnect(countdown, AppPreferences(),
                                                             EventTracker());
         },
         {t("alert.iks.UTC.title"),
          t("alert.iks.UTC.message"),
          AlertStyle::Warning,
          {t("alert.iks.UTC.button.one"), t("alert.iks.UTC.button.two")},
          WindowId{1},
          true}},
        {"cancel",
         [&] { ConnectionAlert().showVPNCancel(EventTracker(), zeph); },
         {t("alert.vpn.cancel.title"),
          t("alert.vpn.cancel.message"),
          informational,
          {t("alert.vpn.cancel.button.one"), t("alert.vpn.cancel.button.two")}}},
        {"unstable",
         [] { ConnectionAlert().showUnstableConnection(); },
         {t("unstable.connection.alert.title"),
          t("unstable.connection.alert.message"),
          informational,
          {t("unstable.connection.alert.button.one"), t("unstable.connection.alert.button.two")}}},
        {"dedicated IP",
         [] { ConnectionAlert().showDedicatedIPInfo(); },
         {t("connection.details.dedicated.ip.title"),
          t("connection.details.dedicated.ip.message"),
          informational,
          {t("ok")}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.show();
        EXPECT_EQ(lookOf(presenter->last()), row.look);
        presenter->press(AlertResponse::thirdButton); // an answer no builder acts on
    }
    // The indexes follow the order of the rows: 2 is the dedicated protocol alert and 4 the kill
    // switch alert. A row added before them shifts both.
    EXPECT_NE(presenter->presented[2].alert.informativeText.find("TCP"), std::string::npos);
    // The accessory is the very model passed in, not another one made from it.
    EXPECT_EQ(presenter->presented[4].alert.accessoryView, countdown);
    EXPECT_TRUE(zeph->connects.empty());
    EXPECT_TRUE(zeph->calls.empty());
}

// Accepting connects to the new server, and the engine is told not to refuse because of the
// connection in place.
TEST_F(ConnectionAlertsTest, ChangeLocationAcceptedReplacesTheConnectionWithoutTheRefusal) {
    storeLastConnection("Paris");
    const auto berlin = server("Berlin", ZephBPC::ServerType::City);
    // The last argument comes back as the last field of the recorded connect, so true here is the
    // true expected there.
    ConnectionAlert().showChangeLocation(
        zeph, berlin, ConnectVia::City, SelectedInterfaceScreen::Location,
        ConnectionInitiatedBy::User, SelectedInterface::Search, true);
    // The chosen server comes from the arguments, the current one from the stored last connection.
    const Json shown{{"connect_via", "City"},
                     {"selected_interface", "Search"},
                     {"selected_interface_screen", "Location"},
                     {"selected_location", "Berlin"},
                     {"currently_connected_location", "Paris"}};
    EXPECT_EQ(events("app_view_connection_over_connection_popup"), std::vector<Json>{shown});

    storeLastConnection("Lyon"); // the current location is read at the press
    presenter->press(AlertResponse::firstButton);
    // The accept event repeats the view event except for the current location, which changed
    // between the two.
    Json accepted = shown;
    accepted["currently_connected_location"] = "Lyon";
    EXPECT_EQ(events("app_accept_connection_over_connection_popup"), std::vector<Json>{accepted});
    // No already-connected check: the new connection replaces the current one.
    EXPECT_EQ(zeph->connects,
              (std::vector<Connect>{{berlin, SelectedInterface::Search, ConnectVia::City,
                                     SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User,
                                     false, true}}));

    // Without a last connection the current location is empty; other answers do nothing.
    AppPreferences().setLastConnection(std::nullopt);
    ConnectionAlert().showChangeLocation(
        zeph, berlin, ConnectVia::City, SelectedInterfaceScreen::Location,
        ConnectionInitiatedBy::User, SelectedInterface::Search, false);
    // Index 1 is this second view; the first one belongs to the alert accepted above.
    EXPECT_EQ(
        events("app_view_connection_over_connection_popup")[1]["currently_connected_location"], "");
    presenter->press(AlertResponse::secondButton);
    // Still the connect of the accepted alert, so declining added none.
    EXPECT_EQ(zeph->connects.size(), 1u);
}

// Checks that a refused connect leads to the right account alert, and that this alert is presented
// on the main executor although the engine answered from another thread.
TEST_F(ConnectionAlertsTest, AnEngineAnswerReachesTheAccountAlertOnTheMainExecutor) {
    PreservedPreferences().setVpnAccounts({});
    answerFromAnotherThread();
    // The fake hands this error to every connect until it is replaced.
    zeph->connectError = platform::Error("UserStatus", 701, "Account Expired");
    // Also needed by the switch-server part below, which makes no connect when there is no last
    // connection.
    storeLastConnection("Paris");
    ConnectionAlert().showChangeLocation(zeph, server("Berlin", ZephBPC::ServerType::City),
                                         ConnectVia::City, SelectedInterfaceScreen::Location,
                                         ConnectionInitiatedBy::User, SelectedInterface::List,
                                         false);
    presenter->press(AlertResponse::firstButton);
    ASSERT_EQ(presenter->presented.size(), 1u); // not yet: the answer waits for the main executor
    // Runs the work that the answer queued; until then only the first alert has been presented.
    executor->runUntilIdle();
    ASSERT_EQ(presenter->presented.size(), 2u);
    EXPECT_EQ(presenter->last().alert.messageText, t("user.expire.popup.title"));
    EXPECT_TRUE(presenter->last().onMainExecutor);

    zeph->connectError = platform::Error("UserStatus", 533, "Account Disabled");
    // The same route from another alert: this one reconnects to the stored Paris and gets the
    // disabled error.
    ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph);
    presenter->press(AlertResponse::firstButton);
    executor->runUntilIdle();
    EXPECT_EQ(presenter->last().alert.messageText, t("user.disable.popup.title"));
    EXPECT_TRUE(presenter->last().onMainExecutor);
}

// The alert only informs: it records its view and hands over no completion, so pressing its button
// has nothing to run.
TEST_F(ConnectionAlertsTest, SameLocationRecordsItsViewAndDoesNothingOnItsButton) {
    storeLastConnection("Paris");
    ConnectionAlert().showSameLocation(ConnectVia::DedicatedIp, SelectedInterface::DedicatedIp,
                                       SelectedInterfaceScreen::Location, "Frankfurt");
    EXPECT_EQ(events("app_view_already_connected_popup"),
              (std::vector<Json>{{{"connect_via", "DedicatedIp"},
                                  {"selected_interface", "DedicatedIp"},
                                  {"selected_interface_screen", "Location"},
                                  {"selected_location", "Frankfurt"},
                                  {"currently_connected_location", "Paris"}}}));
    // The list of buttons itself is empty, and shownButtons gives the OK that appears in that
    // case.
    EXPECT_EQ(presenter->last().alert.shownButtons(), std::vector<std::string>{"OK"});
    EXPECT_FALSE(presenter->last().completion);
}

// Accepting the fallback connects to the dedicated server, and the error of that attempt decides
// which alert follows. Each row gives one answer of the engine and the title it has to lead to.
TEST_F(ConnectionAlertsTest, DedicatedFallbackConnectsOverIKEv2AndRoutesItsAnswer) {
    // The stored protocol stays TCP, so the connect has to force IKEv2 through its last flag.
    PreservedPreferences().setSelectedProtocol(PreservedPreferences::VPNProtocol::TCP);
    answerFromAnotherThread();
    const auto dedicated = server("Frankfurt", ZephBPC::ServerType::DedicatedIp);
    struct Row {
        std::optional<platform::Error> answer;
        // No title means that the fallback alert stays the only one.
        std::optional<std::string> nextTitle;
    };
    // -1001 leads to the change-location alert and -1002 to the same-location alert, while 701 and
    // 533 go to the account alerts. The other codes, and a connect without an error, end silently.
    const Row rows[] = {
        {platform::Error("Connection", -1001, "Please disconnect first."), t("coc.alert.title")},
        {platform::Error("Connection", -1002, "Same server, please disconnect first"),
         t("coc.same.location.alert.title")},
        {platform::Error("UserStatus", 701, "Account Expired"), t("user.expire.popup.title")},
        {platform::Error("UserStatus", 533, "Account Disabled"), t("user.disable.popup.title")},
        {platform::Error("VelmoraError", 1111, "Selected protocol not supported"), std::nullopt},
        {platform::Error("Network", -1000, "offline"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer ? row.answer->code : 0);
        // Cleared for each row, so the counts below cover just the fallback and whatever follows
        // it.
        presenter->presented.clear();
        zeph->connects.clear();
        tracking->sent.clear();
        zeph->connectError = row.answer;
        ConnectionAlert().showDedicatedProtocolNotSupported(zeph, PreservedPreferences(),
                                                            dedicated);
        presenter->press(AlertResponse::firstButton);
        // The first flag is on, unlike in the other connects here: the engine may refuse because
        // of an existing connection, and that refusal is how -1001 and -1002 come back. The second
        // forces IKEv2.
        EXPECT_EQ(zeph->connects,
                  (std::vector<Connect>{{dedicated, SelectedInterface::DedicatedIp,
                                         ConnectVia::DedicatedIp, SelectedInterfaceScreen::Location,
                                         ConnectionInitiatedBy::User, true, true}}));
        executor->runUntilIdle();
        // Two alerts are the fallback and its follow-up; one is the fallback alone.
        ASSERT_EQ(presenter->presented.size(), row.nextTitle ? 2u : 1u);
        if (!row.nextTitle)
            continue;
        EXPECT_EQ(presenter->last().alert.messageText, *row.nextTitle);
        EXPECT_TRUE(presenter->last().onMainExecutor);
    }
}

// Calls the routing function directly, so the alert is there at once and no executor has to run.
TEST_F(ConnectionAlertsTest, ConnectionErrorTableOfTheFallback) {
    const auto dedicated = server("Frankfurt", ZephBPC::ServerType::DedicatedIp);
    // -1001: change location from the list, IKEv2 forced; accepting connects without refusal.
    ConnectionAlert::showConnectionError(platform::Error("Connection", -1001, "x"), zeph,
                                         dedicated);
    EXPECT_EQ(events("app_view_connection_over_connection_popup")[0]["selected_interface"], "List");
    EXPECT_EQ(events("app_view_connection_over_connection_popup")[0]["connect_via"], "DedicatedIp");
    // Accepting the follow-up turns the refusal check off but keeps IKEv2 forced, so the second
    // attempt replaces the connection that stopped the first.
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(zeph->connects,
              (std::vector<Connect>{{dedicated, SelectedInterface::List, ConnectVia::DedicatedIp,
                                     SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User,
                                     false, true}}));

    // -1002: the same-location alert with the server's name and selected interface DedicatedIp.
    ConnectionAlert::showConnectionError(platform::Error("Connection", -1002, "x"), zeph,
                                         dedicated);
    EXPECT_EQ(events("app_view_already_connected_popup")[0]["selected_interface"], "DedicatedIp");
    EXPECT_EQ(events("app_view_already_connected_popup")[0]["selected_location"], "Frankfurt");

    // The list is not cleared in this test, so the count before the two silent cases is the one to
    // compare with.
    const std::size_t shown = presenter->presented.size();
    ConnectionAlert::showConnectionError(std::nullopt, zeph, dedicated);
    // The password-changed code has no alert on this path either.
    ConnectionAlert::showConnectionError(platform::Error("UserStatus", 999, "x"), zeph, dedicated);
    EXPECT_EQ(presenter->presented.size(), shown);
}

// Accepting puts the NAS identifier of the last connection on the list of excluded ones and then
// connects to the same location, so that a different server can be picked.
TEST_F(ConnectionAlertsTest, SwitchServerLeavesTheLastServerOutAndConnectsItsLocationAgain) {
    storeLastConnection("Paris", "nas-17");
    // An entry from before, to show that accepting appends to the list and does not replace it.
    AppPreferences().setExculdedIdentifiersForSwitchServer({"nas-3"});
    ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"app_view_switch_server_popup"});
    EXPECT_EQ(events("app_view_switch_server_popup")[0], connected());
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"app_view_switch_server_popup",
                                                      "app_accept_switch_server_popup"}));
    EXPECT_EQ(events("app_accept_switch_server_popup")[0], connected());
    // The new identifier goes to the end: nas-3 was there, nas-17 came with the press.
    EXPECT_EQ(AppPreferences().exculdedIdentifiersForSwitchServer(),
              (std::vector<std::string>{"nas-3", "nas-17"}));
    // Stops the test before the element is read if no connect was made.
    ASSERT_EQ(zeph->connects.size(), 1u);
    EXPECT_EQ(zeph->connects[0].server->name, "Paris");
    // The server was read back from the store, so it is checked by name above and its own pointer
    // is put into the expected value. That leaves the other fields to compare: neither the refusal
    // check nor IKEv2 is asked for.
    EXPECT_EQ(zeph->connects[0], (Connect{zeph->connects[0].server, SelectedInterface::SwitchServer,
                                          ConnectVia::City, SelectedInterfaceScreen::Dashboard,
                                          ConnectionInitiatedBy::User, false, false}));

    // Without a NAS identifier: its event, and an empty text appended on every acceptance.
    storeLastConnection("Paris", std::nullopt);
    // Accepted twice to show that the empty text is added each time, without a check for
    // duplicates.
    for (int i = 0; i < 2; ++i) {
        ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph);
        presenter->press(AlertResponse::firstButton);
    }
    EXPECT_EQ(events("app_empty_nas_identifier"), (std::vector<Json>{connected(), connected()}));
    // The two entries from the first part, followed by one empty text for each of the two
    // acceptances.
    EXPECT_EQ(AppPreferences().exculdedIdentifiersForSwitchServer(),
              (std::vector<std::string>{"nas-3", "nas-17", "", ""}));
    // One connect from the first part and two from the loop: a missing identifier does not hold
    // the connect back.
    EXPECT_EQ(zeph->connects.size(), 3u);
}

// Without a last connection there is no server to leave out or connect to, so an acceptance is
// recorded and nothing else happens.
TEST_F(ConnectionAlertsTest, SwitchServerWithoutALastConnectionOrDeclined) {
    ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph);
    presenter->press(AlertResponse::firstButton); // only its analytics
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"app_view_switch_server_popup",
                                                      "app_accept_switch_server_popup"}));
    EXPECT_TRUE(AppPreferences().exculdedIdentifiersForSwitchServer().empty());

    tracking->sent.clear();
    // Closing the alert without a button counts as a refusal, just like the second button.
    for (int response : {AlertResponse::secondButton, AlertResponse::stop}) {
        ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph);
        presenter->press(response);
    }
    EXPECT_EQ(events("app_cancel_switch_server_popup"),
              (std::vector<Json>{connected(), connected()}));
    EXPECT_TRUE(zeph->connects.empty());
}

// Whatever the answer, it has to stop the timer; otherwise the countdown would go on behind a
// closed alert and reconnect against the user's choice. What else happens depends on the button.
TEST_F(ConnectionAlertsTest, KillSwitchAlertStopsTheCountdownForEveryAnswer) {
    // The resume event takes its selected_interface from this connection, which was made from
    // Favorite.
    storeLastConnection("Paris");
    for (int response : {AlertResponse::firstButton, AlertResponse::secondButton,
                         AlertResponse::stop, AlertResponse::thirdButton}) {
        SCOPED_TRACE(response);
        tracking->sent.clear();
        // A new model for each answer, since the last one was stopped with its count used up in
        // part.
        auto countdown = std::make_shared<AutoDialModel>(zeph);
        countdown->awake();
        ConnectionAlert().showKillSwitchUnableToConnect(countdown, AppPreferences(),
                                                        EventTracker());
        executor->advance(std::chrono::seconds(3));
        // The count starts at 10 and falls by one each second, so three seconds leave 7.
        EXPECT_EQ(countdown->start, 7);
        presenter->press(response);
        EXPECT_FALSE(countdown->timer->isValid());
        // More than the seven seconds that were left, so a timer still running would reach its end
        // here and show up in zeph->calls.
        executor->advance(std::chrono::seconds(20));
        EXPECT_EQ(countdown->start, 7);
        if (response == AlertResponse::firstButton) {
            // A reconnect on a facade of its own, with a new connection id and no internet check.
            EXPECT_EQ(
                madeFacade->calls,
                (std::vector<std::string>{"setDoCheckInternetConnectivity false", "reconnectVPN"}));
            EXPECT_TRUE(AppPreferences().onGoingConnectionId());
            // The reconnect button records no event, unlike the resume button.
            EXPECT_TRUE(tracking->events().empty());
        } else if (response == AlertResponse::secondButton) {
            // The reconnect answer came first in the loop and left this counter at zero.
            EXPECT_EQ(firewallOffCalls, 1);
            EXPECT_EQ(events("app_resume_internet_iks"),
                      (std::vector<Json>{{{"selected_interface", "Favorite"}}}));
        } else {
            EXPECT_TRUE(tracking->events().empty());
        }
    }
    EXPECT_EQ(madeFacade->calls.size(), 2u); // the first answer alone reconnected
    EXPECT_EQ(firewallOffCalls, 1);          // the second alone switched the firewall off
    EXPECT_TRUE(zeph->calls.empty());        // the countdown's own reconnect never came

    AppPreferences().setLastConnection(std::nullopt);
    // This countdown was never started, and the resume button has to work all the same.
    ConnectionAlert().showKillSwitchUnableToConnect(std::make_shared<AutoDialModel>(zeph),
                                                    AppPreferences(), EventTracker());
    presenter->press(AlertResponse::secondButton);
    // With no last connection the event is still sent, with an empty interface.
    EXPECT_EQ(events("app_resume_internet_iks").back(), (Json{{"selected_interface", ""}}));
}

// The first button does three things: it switches the firewall off, cancels the attempt and
// records the resume event. The second leaves all of them undone.
TEST_F(ConnectionAlertsTest, CancelSwitchesTheFirewallOffAndCancelsTheAttempt) {
    ConnectionAlert().showVPNCancel(EventTracker(), zeph);
    presenter->press(AlertResponse::secondButton);
    EXPECT_TRUE(zeph->calls.empty());
    EXPECT_TRUE(tracking->events().empty());

    EXPECT_EQ(firewallOffCalls, 0);

    // Whether the kill switch is on or not, the firewall is switched off.
    ConnectionAlert().showVPNCancel(EventTracker(), zeph);
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(firewallOffCalls, 1);
    // The cancel goes to the facade handed to the builder, not to one the alert makes for itself.
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"cancelVPN"});
    // The interface is a fixed text naming the button and does not come from the last connection.
    EXPECT_EQ(events("app_resume_internet_iks"),
              (std::vector<Json>{{{"selected_interface", "Connection Cancel Button"}}}));
}

// The builder is given no facade, so the disconnect has to appear on the one the alert makes for
// itself.
TEST_F(ConnectionAlertsTest, UnstableConnectionDisconnectsOnItsFirstButtonOnly) {
    // The second button and a dismissal both leave the connection alone; they run first so that
    // the empty call list proves it.
    for (int response : {AlertResponse::secondButton, AlertResponse::stop}) {
        ConnectionAlert().showUnstableConnection();
        presenter->press(response);
    }
    EXPECT_TRUE(madeFacade->calls.empty());
    ConnectionAlert().showUnstableConnection();
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(madeFacade->calls, std::vector<std::string>{"disconnectVPN"});
}

} // namespace
