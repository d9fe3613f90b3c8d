/*
 * Runs connections on a simulated clock and checks the property sets that the analytics events
 * carry, key by key or by their size. Most tests connect through the fixture's engine, let the
 * executor advance, and read the last event of a given name back through sentProperties. Two tests
 * call ConnectionAnalytics directly with the fixture's preferences, to reach inputs such as a dial
 * error without details. The sets build on one another: 19 measured keys grow to 21 for app_ttc
 * and to 26 for app_connected, and a speed test adds one key per server. Adding or renaming a
 * property therefore means updating several counts here.
 */
#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/connection/ConnectionAnalytics.h"
#include "frameworks/ZephSDK/ZephVPNError.h"

using namespace connectiontest;
using platform::json::Json;

namespace {

// The properties an event was sent with, without the day the tracker adds.
Json sentProperties(ConnectionTest& test, const std::string& event) {
    auto sent = test.lastEvent(event);
    // An event that was never sent gives an empty value, which fails the comparison or size check
    // in the calling test.
    if (!sent)
        return Json();
    Json properties = sent->properties;
    properties.erase("time");
    return properties;
}

class ConnectionAnalyticsTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        // Set before the engine starts; the expected sets below rely on it with "iks_enabled"
        // true.
        preservedPreferences.setEnableIKS(true);
        startEngine();
        executor->advance(300ms);
    }

    // Dereferences both the details and the optional id without a check, so call it only once a
    // connection has been made.
    std::string sessionId() const { return *engine->zephConnectionDetails()->sessionId; }
};

TEST_F(ConnectionAnalyticsTest, AConnectionSendsTheConnectTimeToConnectAndConnectedSets) {
    connectToGermany();
    executor->runUntilIdle();
    // Checked before the connection is up, so the set holds only what was asked for: no server
    // address, dialled protocol or session. Note that "is_filtered_server" is the string "false"
    // here but a boolean in the sets sent after connecting.
    EXPECT_EQ(sentProperties(*this, "app_connect"),
              (Json{{"selected_protocol_name", "Automatic"},
                    {"connect_via", "Country"},
                    {"selected_interface", "List"},
                    {"selected_interface_screen", "Location"},
                    {"connection_initiated_by", "User"},
                    {"iks_enabled", true},
                    {"auto_reconnect", true},
                    {"on_demand_vpn", false},
                    {"on_demand_domains_enabled", false},
                    {"personalise_server_selection_enabled", false},
                    {"is_filtered_server", "false"},
                    {"is_filtered_server_requested", false},
                    {"selected_location", "Germany"},
                    {"nas_identifier", "None"},
                    {"included_nas_identifiers", ""},
                    {"excluded_nas_identifiers", ""},
                    {"connect_to_fallback", true}}));

    runUntilConnected();
    // The 19 keys that app_ttc and app_connected share. Here "nas_identifier" names the server
    // that was reached, whereas app_connect had "None" because no filter was set.
    const Json measured = {{"server_ip", "10.0.0.11"},
                           {"server_dns", "de-ber-1.vpn.test"},
                           {"selected_protocol_name", "Automatic"},
                           {"dialed_protocol_name", "IKEV"},
                           {"iks_enabled", true},
                           {"auto_reconnect", true},
                           {"personalise_server_selection_enabled", false},
                           {"is_filtered_server", false},
                           {"is_filtered_server_requested", false},
                           {"nas_identifier", "nas-11"},
                           {"included_nas_identifiers", ""},
                           {"excluded_nas_identifiers", ""},
                           {"connection_attempts", "1"},
                           {"connection_method", "Country"},
                           {"session_id", sessionId()},
                           {"time_between_connect_cancel", 1.2},
                           {"connect_with_failover", "Direct"},
                           {"is_connection_over_connection", false},
                           {"speed_test_response", ""}};
    // 19 shared keys plus these two timings make 21. The times can be compared exactly because
    // they come from the simulated clock: 0.2 s to find the server, 1.2 s in all.
    Json timeToConnect = measured;
    timeToConnect["time_to_connect_server"] = 1.2;
    timeToConnect["time_to_find_server"] = 0.2;
    EXPECT_EQ(timeToConnect.size(), 21u);
    EXPECT_EQ(sentProperties(*this, "app_ttc"), timeToConnect);
    EXPECT_EQ(tracking->timers, Lines{"app_ttc"});

    // Seven keys about the request and the place reached bring the 19 to 26. The two timings stay
    // out, as they belong to app_ttc alone.
    Json connected = measured;
    connected.update(Json{{"connect_via", "Country"},
                          {"selected_interface", "List"},
                          {"selected_interface_screen", "Location"},
                          {"connection_initiated_by", "User"},
                          {"selected_location", "Germany"},
                          {"dialed_location", "Berlin"},
                          {"connect_to_fallback", true}});
    EXPECT_EQ(connected.size(), 26u);
    EXPECT_EQ(sentProperties(*this, "app_connected"), connected);
}

TEST_F(ConnectionAnalyticsTest, EndingAndFailingCarryTheCommonSetWithTheirOwnKeys) {
    // Must come before connecting, so that the tunnel comes up with the internet already out of
    // reach and app_utb is sent.
    engine->testControl().setInternetReachable(false);
    connectToGermany();
    runUntilConnected();
    // The tunnel came up but the internet can't be reached: "dialedLocation" in place.
    const Json unableToBrowse = sentProperties(*this, "app_utb");
    // Still 26, because "dialedLocation" replaces "dialed_location" rather than joining it.
    EXPECT_EQ(unableToBrowse.size(), 26u);
    EXPECT_EQ(unableToBrowse.value("dialedLocation", ""), "Berlin");
    EXPECT_FALSE(unableToBrowse.contains("dialed_location"));

    engine->disconnectVPN();
    executor->advance(disconnectTime);
    const Json disconnected = sentProperties(*this, "app_disconnected");
    // One more than the 26 of app_connected, which has no "auto_dc"; the location is back under
    // "dialed_location".
    EXPECT_EQ(disconnected.size(), 27u);
    // The fallback is the opposite of the expected value, so a missing key fails the check instead
    // of passing as false.
    EXPECT_EQ(disconnected.value("auto_dc", true), false);
    EXPECT_EQ(disconnected.value("dialed_location", ""), "Berlin");
}

TEST_F(ConnectionAnalyticsTest, SmartConnectAddsTheSpeedTestEntries) {
    zeph->smartConnect(ConnectVia::SmartConnect, SelectedInterfaceScreen::Dashboard,
                       ConnectionInitiatedBy::User, SelectedInterface::SmartConnect, true,
                       [](auto) {});
    // The latency ordering answers off the engine's thread; then the dial takes its time.
    executor->advance(findTime);
    // Advancing the clock cannot hurry an answer from another thread, so this waits until a server
    // address is known. Only then does advancing by the dial time complete the connection.
    ASSERT_TRUE(executor->runUntil([&] {
        auto details = engine->zephConnectionDetails();
        return details && details->serverIp.has_value();
    }));
    executor->advance(dialTime);
    ASSERT_TRUE(lastEvent("app_connected"));
    const Json connected = sentProperties(*this, "app_connected");
    // Two servers answered, hence two more keys. "speed_test_response" adds none: it is already
    // among the 26, empty when there was no speed test.
    EXPECT_EQ(connected.size(), 26u + 2);
    // Entries are JSON text inside a string property, so they are parsed before comparing. Their
    // numbers follow the latency order: France with 15 comes before Germany with 25.
    EXPECT_EQ(Json::parse(connected.value("speed_test_server_1", "")),
              (Json{{"country", "FR"}, {"name", "France"}, {"latency", 15}}));
    EXPECT_EQ(Json::parse(connected.value("speed_test_server_2", "")),
              (Json{{"country", "DE"}, {"name", "Germany"}, {"latency", 25}}));
    EXPECT_EQ(Json::parse(connected.value("speed_test_response", ""))["body"]["servers"].size(),
              2u);
    EXPECT_EQ(connected.value("connect_with_failover", ""), "LatencyOrdering");
    EXPECT_EQ(sentProperties(*this, "app_ttc").size(), 21u + 2);
    EXPECT_FALSE(sentProperties(*this, "app_connect").contains("speed_test_server_1"));
}

TEST_F(ConnectionAnalyticsTest, ADialErrorWithoutDetailsOrErrorFallsBackToFixedValues) {
    const ConnectionAnalytics analytics(appPreferences, preservedPreferences);
    // With neither details nor an error, what describes the connection becomes an empty string,
    // even "time_between_connect_cancel", which is a number in app_connected. Values from the
    // preferences keep their real setting, the attempts stay at "1" and the error code becomes -1.
    auto properties =
        EventTracker::recordable(analytics.dialErrorProperties(nullptr, std::nullopt));
    ASSERT_TRUE(properties);
    EXPECT_EQ(*properties, (Json{{"server_ip", ""},
                                 {"server_dns", ""},
                                 {"selected_protocol_name", "Automatic"},
                                 {"dialed_protocol_name", ""},
                                 {"connect_via", ""},
                                 {"selected_interface", ""},
                                 {"selected_interface_screen", ""},
                                 {"connection_initiated_by", ""},
                                 {"selected_location", ""},
                                 {"dialed_location", ""},
                                 {"iks_enabled", true},
                                 {"auto_reconnect", true},
                                 {"personalise_server_selection_enabled", false},
                                 {"is_filtered_server", ""},
                                 {"is_filtered_server_requested", false},
                                 {"nas_identifier", ""},
                                 {"included_nas_identifiers", ""},
                                 {"excluded_nas_identifiers", ""},
                                 {"connection_attempts", "1"},
                                 {"connection_method", ""},
                                 {"session_id", ""},
                                 {"time_between_connect_cancel", ""},
                                 {"connect_with_failover", ""},
                                 {"is_connection_over_connection", false},
                                 {"connect_to_fallback", true},
                                 {"speed_test_response", ""},
                                 {"zeph_error_code", -1},
                                 {"shown", true}}));
}

TEST_F(ConnectionAnalyticsTest, TheConnectSetNamesTheFirstFilterAndTheSettings) {
    preservedPreferences.setEnablePersonaliseServer(true);
    // The flag marks a server as included (true) or excluded (false). The list mixes them so that
    // the test can tell the two apart: nas-12 and nas-13 go in one property, nas-11 in the other.
    preservedPreferences.setPersonalizeServer(
        PersonalizeServers{{"DE", {{"nas-12", true}, {"nas-11", false}, {"nas-13", true}}}});
    // The two on-demand properties are false in the plain connection above; the switch and a
    // non-empty domain list are set here so that both turn true.
    defaults().set(preservedPreferences.key("onDemandRulesEnabled"), true);
    defaults().set(preservedPreferences.key("connectOnDemandMatchDomains"),
                   platform::DefaultsArray{"example.com"});
    auto request = germanyRequest();
    request.selectedInterface = SelectedInterface::Favorite;
    // The same request is stored as the last connection and passed to configureProperties below,
    // so both sources agree on "Favorite".
    appPreferences.setLastConnection(request);

    auto properties = zeph->configureProperties(
        zephsdk::ZephProperties::initWithCountry(zephsdktest::countryRef("DE"), nullptr), request);
    const auto set = *EventTracker::recordable(
        ConnectionAnalytics(appPreferences, preservedPreferences).connectProperties(*properties));
    // The same 17 keys as app_connect without a filter: filters and settings change values, not
    // the number of keys.
    EXPECT_EQ(set.size(), 17u);
    EXPECT_EQ(set["nas_identifier"], "nas-12");
    EXPECT_EQ(set["included_nas_identifiers"], "nas-12,nas-13");
    EXPECT_EQ(set["excluded_nas_identifiers"], "nas-11");
    EXPECT_EQ(set["on_demand_vpn"], true);
    EXPECT_EQ(set["on_demand_domains_enabled"], true);
    EXPECT_EQ(set["personalise_server_selection_enabled"], true);
    EXPECT_EQ(set["selected_interface"], "Favorite");
}

TEST(SpeedTestProperties, NumberOneEntryPerServerOfTheResponse) {
    struct Case {
        const char* response;
        std::vector<std::string> keys;
    };
    // Anything but an array at body.servers gives no keys: an object, a missing entry, a body that
    // is itself an array, or servers outside the body.
    const Case cases[] = {
        {R"({"body": {"servers": [{"a": 1}, {"b": 2}, {"c": 3}]}})",
         {"speed_test_server_1", "speed_test_server_2", "speed_test_server_3"}},
        {R"({"body": {"servers": []}})", {}},
        {R"({"body": {"servers": {"a": 1}}})", {}},
        {R"({"body": {}})", {}},
        {R"({"servers": [{"a": 1}]})", {}},
        {R"({"body": [1]})", {}},
        // An element that is not a dictionary is skipped; the others keep their place.
        {R"({"body": {"servers": [{"a": 1}, 7, {"c": 3}]}})",
         {"speed_test_server_1", "speed_test_server_3"}},
    };
    for (const auto& c : cases) {
        const Json response = Json::parse(c.response);
        std::vector<std::string> keys;
        for (const auto& [key, value] : ConnectionAnalytics::speedTestProperties(&response))
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.response;
    }
    // No response at all is accepted and counts as no servers.
    EXPECT_TRUE(ConnectionAnalytics::speedTestProperties(nullptr).empty());
    const Json one = Json::parse(R"({"body": {"servers": [{"name": "x", "latency": 9}]}})");
    // The star applies to the result of get, after the whole chain. The temporary properties live
    // until the full expression ends, so parse still reads valid text. Comparing parsed values
    // keeps key order and spacing out of the check.
    EXPECT_EQ(Json::parse(*ConnectionAnalytics::speedTestProperties(&one)
                               .at("speed_test_server_1")
                               .get<std::string>()),
              Json::parse(R"({"name": "x", "latency": 9})"));
}

} // namespace
