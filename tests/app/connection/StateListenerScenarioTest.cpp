/*
 * Runs whole connections over the simulated engine and checks what the state listener leaves
 * behind: posted states, tracked events, firewall calls and stored preferences. Every row of the
 * table goes through one test body, which applies the kill-switch setting and the row's
 * preparation before the engine starts, waits for initialisation, drives the scenario and drains
 * the executor. It then compares the three lists in full and in order, so an unexpected entry
 * fails just as a missing one does. The row's own check comes last and looks at stores and event
 * properties.
 */
#include "tests/app/connection/ConnectionTestSupport.h"

#include "frameworks/ZephSDK/ZephVPNError.h"

#include <gmock/gmock.h>

using namespace connectiontest;
using testing::ElementsAre;

namespace {

// The lines of the states the scenarios see.
const std::string connecting = "Connecting - - '' '' ''";
// The last two fields are the protocol setting and the protocol in use: in the Redial row the
// first stays 'Automatic' while the second becomes 'IPSEC'.
const std::string connectedGermany =
    "Connected 'Germany' '10.0.0.11' 'de-ber-1.vpn.test' 'Automatic' 'IKEV'";
// As it stands this is a drop. Rows append " manual" where the user disconnected or a new
// connection replaced this one.
const std::string droppedGermany =
    "Disconnected 'Germany' '10.0.0.11' 'de-ber-1.vpn.test' 'Automatic' 'IKEV'";

// The connection events, in the order sent (other events are left out).
Lines connectionEvents(Lines events) {
    // A name that is not in this set vanishes without a failure, so a new connection event has to
    // be added here before any row can expect it.
    static const std::set<std::string> kept = {
        "app_connect",      "app_ttc", "app_connected", "app_cancelled",
        "app_disconnected", "app_utc", "app_utb",       "app_block_internet_iks"};
    // Order and repeats survive the filter, which Replacement relies on: it expects app_connect
    // twice.
    std::erase_if(events, [](const std::string& name) { return !kept.count(name); });
    return events;
}

// One row of the table. prepare and check may be null and are then skipped; run is called without
// a test, so a row that leaves it empty would throw.
struct Scenario {
    const char* name;
    bool killSwitch;
    // Before the engine starts.
    std::function<void(ConnectionTest&)> prepare;
    // Drives the engine; may check intermediate state.
    std::function<void(ConnectionTest&)> run;
    Lines states;
    Lines events;
    // Empty means that the firewall was not called at all, as in Cancel and DialError, where the
    // kill switch is on but no connection comes up.
    Lines firewall;
    // The stores and event properties afterwards.
    std::function<void(ConnectionTest&)> check;
};

// GoogleTest finds this by the argument's type, so it has to stay in Scenario's namespace;
// otherwise a failing row would be printed as raw bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class StateListenerScenario : public ConnectionTest,
                              public testing::WithParamInterface<Scenario> {};

TEST_P(StateListenerScenario, PostsStoresTracksAndSwitchesTheFirewall) {
    const Scenario& scenario = GetParam();
    preservedPreferences.setEnableIKS(scenario.killSwitch);
    if (scenario.prepare)
        scenario.prepare(*this);
    startEngine();
    executor->advance(300ms);
    // Takes the start-up signal and ends the test here if the engine is not ready, since the rows
    // assume an initialised engine.
    ASSERT_EQ(recorder->takeNames(), Lines{"ZephSDKInitialized"});

    scenario.run(*this);
    // Work queued by the last state, such as storing and tracking, has to finish before the lists
    // are read.
    executor->runUntilIdle();

    EXPECT_EQ(recorder->takeStates(), scenario.states);
    EXPECT_EQ(connectionEvents(eventNames()), scenario.events);
    EXPECT_EQ(firewall->take(), scenario.firewall);
    if (scenario.check)
        scenario.check(*this);
}

// The event's properties without the ones the tracker adds.
platform::json::Json propertiesOf(ConnectionTest& test, const std::string& event) {
    // The latest event of that name. One that was never sent gives a default Json, so a comparison
    // with the expected object fails instead of reading through an empty result.
    auto sent = test.lastEvent(event);
    return sent ? sent->properties : platform::json::Json();
}

const Scenario scenarios[] = {
    {"Connect",
     true,
     nullptr,
     [](ConnectionTest& t) {
         t.connectToGermany();
         t.runUntilConnected();
     },
     {connecting, connectedGermany},
     {"app_connect", "app_ttc", "app_connected"},
     {"enable"},
     [](ConnectionTest& t) {
         auto last = t.appPreferences.lastConnection();
         ASSERT_TRUE(last);
         EXPECT_EQ(last->nasIdentifier, "nas-11");
         EXPECT_EQ(last->server->id, "DE");
         ASSERT_TRUE(t.appPreferences.serverToAddInRecent());
         EXPECT_EQ(t.appPreferences.serverToAddInRecent()->id, "DE");
         EXPECT_EQ(t.answers, Lines{"ok"});
         // The connected set is stored as sent.
         const auto stored =
             EventTracker::recordable(t.appPreferences.analyticsConnectedProperties());
         auto sent = propertiesOf(t, "app_connected");
         // The stored set has no time, so the sent event's is taken out before the two are
         // compared.
         sent.erase("time");
         EXPECT_EQ(stored, sent);
     }},
    {"Cancel",
     true,
     [](ConnectionTest& t) { t.appPreferences.setExculdedIdentifiersForSwitchServer({"nas-12"}); },
     [](ConnectionTest& t) {
         t.connectToGermany();
         // Short enough to stop inside the attempt: the states go from Connecting to Disconnected
         // without a Connected, and so the firewall is not called although the kill switch is on.
         t.executor->advance(100ms);
         t.engine->cancelVPN();
     },
     {connecting, "Disconnected - - '' '' '' cancelled"},
     {"app_connect", "app_cancelled"},
     {},
     [](ConnectionTest& t) {
         EXPECT_TRUE(t.appPreferences.exculdedIdentifiersForSwitchServer().empty());
         EXPECT_EQ(t.appPreferences.lastFeedbackConnectionId(),
                   t.appPreferences.onGoingConnectionId());
         // The server is noted for the recents once a connection is up, as in Connect; a cancelled
         // attempt leaves nothing to add.
         EXPECT_FALSE(t.appPreferences.serverToAddInRecent());
     }},
    {"UserDisconnect",
     true,
     [](ConnectionTest& t) {
         // The refresh at start-up fails, so the finished connection tries again.
         t.publicIp->answer = false;
         t.appPreferences.setExculdedIdentifiersForSwitchServer({"nas-12"});
     },
     [](ConnectionTest& t) {
         t.connectToGermany();
         t.runUntilConnected();
         t.engine->disconnectVPN();
         t.executor->advance(ConnectionTest::disconnectTime);
         // The recommendation is measured off the engine's thread.
         t.executor->runUntil([&] { return t.appPreferences.recommendedServer() != nullptr; });
     },
     {connecting, connectedGermany, droppedGermany + " manual"},
     {"app_connect", "app_ttc", "app_connected", "app_disconnected"},
     {"enable", "disable"},
     [](ConnectionTest& t) {
         EXPECT_TRUE(t.appPreferences.exculdedIdentifiersForSwitchServer().empty());
         // The failed lookup at start-up and the one after the disconnect.
         EXPECT_EQ(t.publicIp->lookups, 2);
         EXPECT_EQ(t.publicIp->offMain, 0);
         // The default is the opposite of the expected value, so an event that lacks the property
         // fails too. The checks of "shown" further down work the same way.
         EXPECT_EQ(propertiesOf(t, "app_disconnected").value("auto_dc", true), false);
         // The finished connection is the newest recent.
         const auto recents = t.preservedPreferences.recents();
         ASSERT_FALSE(recents.empty());
         EXPECT_EQ(recents.front()->id, "DE");
         // A manual disconnect refreshes the recommended location.
         ASSERT_TRUE(t.appPreferences.recommendedServer());
         EXPECT_EQ(t.appPreferences.recommendedServer()->id, "FR");
     }},
    {"Replacement",
     true,
     [](ConnectionTest& t) { t.appPreferences.setExculdedIdentifiersForSwitchServer({"nas-12"}); },
     [](ConnectionTest& t) {
         t.connectToGermany();
         t.runUntilConnected();
         // No disconnect is asked for here: connecting while Germany is up ends that connection
         // first, and the states report it as manual.
         t.connectTo("FR", "France", false);
         t.runUntilConnected();
     },
     {connecting, connectedGermany, droppedGermany + " manual", connecting,
      "Connected 'France' '10.0.0.21' 'fr-par-1.vpn.test' 'Automatic' 'IKEV'"},
     {"app_connect", "app_ttc", "app_connected", "app_disconnected", "app_connect", "app_ttc",
      "app_connected"},
     // The replaced connection's kill switch stays for the new one, which loads it again.
     {"enable", "enable"},
     [](ConnectionTest& t) {
         // Cancel and UserDisconnect empty this list; a replacement has to keep it.
         EXPECT_EQ(t.appPreferences.exculdedIdentifiersForSwitchServer(),
                   std::vector<std::string>{"nas-12"});
         EXPECT_EQ(t.answers, (Lines{"ok", "ok"}));
     }},
    {"DropReconnects",
     true,
     nullptr,
     [](ConnectionTest& t) {
         t.connectToGermanyThatDrops();
         // Taken while the first connection is still up, to show below that the reconnect gets an
         // id of its own.
         const auto connectedId = t.appPreferences.onGoingConnectionId();
         // Long enough for the drop and the start of the reconnect, but not for its end: the
         // record read next still has no NAS identifier.
         t.executor->advance(5s);
         // The reconnect's record: automatic, no NAS identifier yet, a new connection id.
         auto last = t.appPreferences.lastConnection();
         ASSERT_TRUE(last);
         EXPECT_EQ(last->connectionInitiatedBy, ConnectionInitiatedBy::AutoReconnect);
         EXPECT_EQ(last->nasIdentifier, "");
         EXPECT_EQ(last->selectedInterface, SelectedInterface::List);
         EXPECT_EQ(last->server->id, "DE");
         EXPECT_NE(t.appPreferences.onGoingConnectionId(), connectedId);
         EXPECT_FALSE(t.engine->doCheckInternetConnectivity());
         // Finishing the reconnect adds app_ttc and app_connected but no second app_connect,
         // unlike the user's second connection in Replacement.
         t.runUntilConnected();
     },
     {connecting, connectedGermany, droppedGermany, connecting, connectedGermany},
     {"app_connect", "app_ttc", "app_connected", "app_disconnected", "app_block_internet_iks",
      "app_ttc", "app_connected"},
     {"enable", "enable"},
     [](ConnectionTest& t) {
         EXPECT_EQ(propertiesOf(t, "app_block_internet_iks"),
                   (platform::json::Json{{"reason", "VPN issue"}}));
         // Empty while the reconnect was under way, filled in again once it was connected.
         EXPECT_EQ(t.appPreferences.lastConnection()->nasIdentifier, "nas-11");
     }},
    {"DropWithoutNetwork",
     true,
     nullptr,
     [](ConnectionTest& t) {
         t.connectToGermanyThatDrops();
         // The network goes while the connection is still up, so that it is already missing when
         // the drop comes and no second Connecting follows.
         t.setReachable(false);
         t.executor->advance(10s);
         EXPECT_EQ(t.engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
     },
     {connecting, connectedGermany, droppedGermany},
     {"app_connect", "app_ttc", "app_connected", "app_disconnected", "app_block_internet_iks"},
     {"enable"},
     [](ConnectionTest& t) {
         EXPECT_EQ(propertiesOf(t, "app_block_internet_iks"),
                   (platform::json::Json{{"reason", "Internet issue"}}));
         // Still the user's own record: no reconnect began, so none was written over it.
         // DropReconnects finds AutoReconnect here.
         EXPECT_EQ(t.appPreferences.lastConnection()->connectionInitiatedBy,
                   ConnectionInitiatedBy::User);
     }},
    // Our own account checks refuse the reconnect: auto-reconnect was on and the network usable,
    // so the drop counts as a VPN issue; the refusal follows the disconnected state.
    {"DropRefusedReconnect",
     true,
     nullptr,
     [](ConnectionTest& t) {
         t.connectToGermanyThatDrops();
         // Expired only after the connection is up, so that the refusal meets the reconnect and
         // not the first connect.
         t.user.setStatus(User::Status::Expired);
         t.executor->advance(10s);
         EXPECT_EQ(t.engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
     },
     {connecting, connectedGermany, droppedGermany, "refused 701 kill switch holds"},
     {"app_connect", "app_ttc", "app_connected", "app_disconnected", "app_block_internet_iks"},
     {"enable"},
     [](ConnectionTest& t) {
         EXPECT_EQ(propertiesOf(t, "app_block_internet_iks"),
                   (platform::json::Json{{"reason", "VPN issue"}}));
     }},
    {"Redial",
     false,
     nullptr,
     [](ConnectionTest& t) {
         // Has to be scripted before the connect, since it applies to the next dial.
         t.engine->testControl().failNextDial(5030);
         t.connectToGermany();
         // One search and two dials: the IKEV dial that fails with 5030, then the IPSEC dial that
         // succeeds.
         t.executor->advance(ConnectionTest::findTime + 2 * ConnectionTest::dialTime);
     },
     {connecting, "Redialing - - '' '' '' error",
      "Connected 'Germany' '10.0.0.11' 'de-ber-1.vpn.test' 'Automatic' 'IPSEC'"},
     {"app_connect", "app_utc", "app_ttc", "app_connected"},
     {},
     [](ConnectionTest& t) {
         const auto utc = propertiesOf(t, "app_utc");
         EXPECT_EQ(utc.value("zeph_error_code", 0), 5030);
         // False because the engine goes on by itself with another protocol; in DialError the
         // attempt is over and the same property is true.
         EXPECT_EQ(utc.value("shown", true), false);
         EXPECT_EQ(utc.value("dialed_protocol_name", ""), "IKEV");
     }},
    {"DialError",
     true,
     nullptr,
     [](ConnectionTest& t) {
         t.connectTo("XX", "Nowhere", true);
         // The search alone is enough: no server is found for "XX", so the attempt fails before
         // any dial.
         t.executor->advance(ConnectionTest::findTime);
     },
     {connecting, "DialFailed - - '' '' '' error"},
     {"app_connect", "app_utc"},
     {},
     [](ConnectionTest& t) {
         const auto utc = propertiesOf(t, "app_utc");
         EXPECT_EQ(utc.value("zeph_error_code", 0),
                   static_cast<std::int64_t>(zephsdk::ZephVPNError::noServerAvailable));
         EXPECT_EQ(utc.value("shown", false), true);
         // A failed attempt is noted for feedback under its own connection id, just as a cancelled
         // one is.
         EXPECT_EQ(t.appPreferences.lastFeedbackConnectionId(),
                   t.appPreferences.onGoingConnectionId());
     }},
};

// The row's name becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Scenarios, StateListenerScenario, testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
