/*
 * Checks usage events at two levels: what the tracker hands to a recorder, and what a real client
 * delivers to a collector. The client puts events in a spool file and sends them on a flush or
 * once enough time has passed on the executor, whose clock moves only when a test advances it.
 * Writing and delivery happen away from the calling thread, so tests call finishWriting before
 * reading the pending count or the spool, and runUntil before reading what the collector received.
 */
#include "app/core/AnalyticsClient.h"
#include "app/core/EventTracker.h"
#include "tests/app/core/NetworkTestSupport.h"

#include <future>
#include <set>

using namespace nettest;
using Event = EventTracker::Event;
using platform::json::Json;
namespace fs = std::filesystem;

namespace {

class Analytics : public NetworkTest {
protected:
    // Makes a new tracker at each call, but all of them write to the fixture's one recorder, so
    // tests can read the results there.
    EventTracker tracker() { return EventTracker(tracking); }

    // Starts a client on the fixture's executor and HTTP object. Without a collector address the
    // default one is kept. Clients started one after another in a test share the spool file, which
    // is how a restart is played out.
    std::shared_ptr<AnalyticsClient> startClient(const std::string& token = analyticsToken,
                                                 const std::optional<std::string>& collector = {}) {
        auto client = std::make_shared<AnalyticsClient>();
        auto options = AnalyticsClient::defaultOptions();
        options.token = token;
        if (collector)
            options.delivery.collectorURL = *collector;
        options.delivery.executor = executor;
        options.delivery.http = &http;
        client->start(options);
        return client;
    }

    fs::path spool() const {
        return home.path() / "data" / storetest::bundleId / "analytics-events.jsonl";
    }
};

// Counts from midnight UTC on 10 March 2024; day moves the result by whole days, so utc(0, 0, 1,
// 1) is one second into 11 March.
std::chrono::system_clock::time_point utc(int hour, int minute, int second, int day = 0) {
    using namespace std::chrono;
    return sys_days{2024y / March / 10} + days(day) + hours(hour) + minutes(minute) +
           seconds(second);
}

} // namespace

TEST_F(Analytics, EveryEventHasItsOwnName) {
    const auto& events = EventTracker::allEvents();
    // The exact count makes adding or removing an event a deliberate change here too.
    EXPECT_EQ(events.size(), 107u);
    std::set<std::string_view> names;
    for (Event event : events) {
        const auto name = EventTracker::name(event);
        EXPECT_TRUE(name.starts_with("app_")) << name;
        // insert reports false in second when the name is already in the set, so two events
        // sharing a name fail here.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    // Stored numbers as the other subsystems know them.
    EXPECT_EQ(int(Event::proceedMigration), 30);
    EXPECT_EQ(int(Event::viewSessionPrompt), 54);
    EXPECT_EQ(EventTracker::name(Event::viewSessionPrompt), "app_view_session_prompt");
    EXPECT_EQ(int(Event::hideDockIcon), 119);
    EXPECT_EQ(EventTracker::name(Event::viewKillDedicatedipSessionPopup),
              "app_view_kill_dedicatedip_session_popup");
    EXPECT_EQ(EventTracker::name(Event::filterList), "app_filter_list");
}

TEST_F(Analytics, StartOfTheUtcDay) {
    // The two moments are only two seconds apart but lie on either side of midnight, so their days
    // start a full 86400 seconds apart.
    EXPECT_EQ(EventTracker::startOfUtcDay(utc(0, 0, 1, 1)) -
                  EventTracker::startOfUtcDay(utc(23, 59, 59)),
              86400.0);
    // 19792 days of 86400 seconds after the epoch, the midnight that began 10 March 2024.
    EXPECT_EQ(EventTracker::startOfUtcDay(utc(12, 0, 0)), 1710028800.0);
}

TEST_F(Analytics, TrackAddsTimeAndAddressAndDropsOnlyWhatCannotBeRecorded) {
    struct Row {
        const char* name;
        Event event;
        EventTracker::Properties properties;
        std::string ip;
        Json expected; // "time" checked apart
        bool dated;
        bool geolocate;
    };
    // A stored address replaces the caller's "ip" and turns geolocation off; without one
    // geolocation stays on. Values that cannot be recorded are left out one by one: raw data, a
    // NaN, and a whole list as soon as one element is raw data, so its "a" goes too. A dictionary
    // with recordable contents stays, and a date becomes ISO text.
    const Row rows[] = {
        {"no properties, no address", Event::launched, {}, "", Json::object(), false, true},
        {"dated event replaces the caller's time",
         Event::disconnected,
         {{"time", 5}},
         "",
         Json::object(),
         true,
         true},
        {"other events keep it",
         Event::markFavorite,
         {{"time", 5}},
         "",
         {{"time", 5}},
         false,
         true},
        {"known address",
         Event::connect,
         {{"ip", "1.1.1.1"}, {"n", 2}},
         "192.0.2.4",
         {{"ip", "192.0.2.4"}, {"n", 2}},
         true,
         false},
        {"unrecordable values dropped alone",
         Event::ttc,
         {{"blob", platform::Data{1, 2}},
          {"nan", std::nan("")},
          {"list", platform::DefaultsArray{"a", platform::Data{3}}},
          {"kept", "yes"},
          {"flag", true},
          {"when", platform::Date{}},
          {"nested", platform::DefaultsDictionary{{"x", 1.5}}}},
         "192.0.2.4",
         {{"kept", "yes"},
          {"flag", true},
          {"when", "1970-01-01T00:00:00.000Z"},
          {"nested", {{"x", 1.5}}},
          {"ip", "192.0.2.4"}},
         true,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder gathers events over all rows; clearing it lets the size check below prove
        // that one call sends one event.
        tracking->sent.clear();
        // Written for every row, so that an address from the row before cannot leak into this one.
        AppPreferences().setPublicIpAddress(row.ip);
        tracker().track(row.event, row.properties);
        ASSERT_EQ(tracking->sent.size(), 1u);
        const auto& sent = tracking->sent[0];
        EXPECT_EQ(sent.event, EventTracker::name(row.event));
        Json properties = sent.properties;
        // The time of a dated event is the start of the current UTC day, not the moment of the
        // call. It depends on when the test runs, so it is checked here and removed before the
        // exact comparison.
        if (row.dated) {
            const double time = properties["time"].get<double>();
            const double today = EventTracker::startOfUtcDay(std::chrono::system_clock::now());
            EXPECT_TRUE(time == today || time == today - 86400); // midnight may pass
            properties.erase("time");
        }
        EXPECT_EQ(properties, row.expected);
        EXPECT_EQ(sent.geolocate, row.geolocate);
    }
}

TEST_F(Analytics, TrackerRegistersReleaseCodeAndIdentity) {
    // The name and the test group become common properties, the group as its text "GroupB", while
    // the client id goes separately as the identity.
    tracker().identify("client-7", "vpnuser", PreservedPreferences::UserTestGroup::GroupB);
    EXPECT_EQ(
        tracking->common,
        (Json{{"app_release_code", "QA"}, {"username", "vpnuser"}, {"test_group", "GroupB"}}));
    ASSERT_EQ(tracking->identities.size(), 1u);
    EXPECT_EQ(tracking->identities[0], std::make_pair(std::string("client-7"), true));
}

TEST_F(Analytics, ClientRecordsIdentityCommonPropertiesAndTimers) {
    auto client = startClient();
    client->registerCommonProperties({{"app_release_code", "QA"}, {"session_token", "s"}});
    client->startTimer("app_ttc");
    // Elapsed time between startTimer and the event of the same name becomes its duration, so this
    // gives exactly 3.0.
    executor->advance(3s);
    client->identify("client-7", true);
    client->setGeolocateByIP(false);
    // Values under "password" and "session_token" are replaced, whether they come from the event
    // or from the common properties, and the link loses its query.
    client->send("app_ttc", Json{{"password", "p"}, {"link", "https://x.example/a?uuid=1"}});
    // Changes the state before anything is flushed. The first event must keep the identity and
    // common properties it was sent with, and the second must show none of them.
    client->resetIdentity();
    client->clearCommonProperties();
    client->send("app_launched", std::nullopt);
    client->flush();
    runUntil([&] { return collector().events().size() == 2; });

    const auto events = collector().events();
    EXPECT_EQ(events[0].token, analyticsToken);
    const Json& timed = events[0].record;
    EXPECT_EQ(timed["event"], "app_ttc");
    EXPECT_EQ(timed["properties"], (Json{{"app_release_code", "QA"},
                                         {"session_token", "[redacted]"},
                                         {"password", "[redacted]"},
                                         {"link", "https://x.example/a"}}));
    EXPECT_EQ(timed["distinct_id"], "client-7");
    EXPECT_EQ(timed["user_id"], "client-7");
    EXPECT_EQ(timed["duration"], 3.0);
    EXPECT_EQ(timed["geolocate"], false);
    const Json& plain = events[1].record;
    EXPECT_NE(plain["distinct_id"], "client-7");
    EXPECT_FALSE(plain.contains("user_id"));
    EXPECT_FALSE(plain.contains("duration"));
    EXPECT_EQ(plain["properties"], Json::object());
}

TEST_F(Analytics, SpoolSurvivesARestartAndFlushesWhenTheCollectorIsBack) {
    {
        // Nothing listens there: the collector is out of reach.
        auto client = startClient(analyticsToken, "http://127.0.0.1:9/collect/events");
        for (int i = 0; i < 3; ++i)
            client->send("app_launched", Json{{"n", i}});
        // Lets a delivery come due and fail. The events must stay pending, since only a successful
        // delivery may remove them.
        executor->advance(60s);
        EXPECT_EQ(client->pendingCount(), 3u);
        // As at the program's end.
        EXPECT_TRUE(client->stop(5s));
        // Sent after the stop, so it is not recorded: the restarted client finds three events,
        // numbered 0 to 2.
        client->send("app_launched", Json{{"n", 3}});
    }
    EXPECT_TRUE(collector().events().empty());
    struct stat info {};
    ASSERT_EQ(::stat(spool().c_str(), &info), 0);
    // Only the owner may read or write the spool.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto restarted = startClient();
    // The new client reads the old spool off this thread, so the count is reliable only after this
    // wait.
    ASSERT_TRUE(restarted->finishWriting(5s));
    EXPECT_EQ(restarted->pendingCount(), 3u);
    // The first delivery comes due 60 seconds after the start: nothing at 59, all three events a
    // second later.
    executor->advance(59s);
    EXPECT_TRUE(collector().events().empty());
    executor->advance(1s);
    runUntil([&] { return restarted->pendingCount() == 0; });
    const auto events = collector().events();
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events[i].record["properties"]["n"], i);
    // Delivered events leave the file through the writer as well, so wait for it before reading
    // the file.
    ASSERT_TRUE(restarted->finishWriting(5s));
    EXPECT_EQ(testsupport::readFile(spool()), "");
}

// Through the client, a tracked event is worked out off the caller's thread, as it stood at the
// call: its properties converted and redacted, the stored address, and the identity of the call.
TEST_F(Analytics, TrackedEventsReachTheCollectorAsTheyStoodAtTheCall) {
    auto client = startClient();
    EventTracker tracker(client);
    AppPreferences().setPublicIpAddress("192.0.2.4");
    tracker.track(Event::connect, {{{"password", "p"}, {"blob", platform::Data{1}}, {"n", 1}}});
    // Lets the writer finish the first event before the address and the identity change; the next
    // test covers a change that overtakes the writer.
    ASSERT_TRUE(client->finishWriting(5s));
    EXPECT_FALSE(client->geolocateByIP());
    AppPreferences().setPublicIpAddress("");
    client->identify("client-7", true);
    tracker.track(Event::launched);
    client->resetIdentity();
    client->flush();
    runUntil([&] { return collector().events().size() == 2; });
    EXPECT_TRUE(client->geolocateByIP());

    const auto events = collector().events();
    const Json& connect = events[0].record;
    EXPECT_EQ(connect["event"], "app_connect");
    Json properties = connect["properties"];
    EXPECT_TRUE(properties["time"].is_number()) << properties;
    properties.erase("time");
    EXPECT_EQ(properties, (Json{{"app_release_code", "QA"},
                                {"password", "[redacted]"},
                                {"n", 1},
                                {"ip", "192.0.2.4"}}));
    EXPECT_EQ(connect["geolocate"], false);
    // This event was tracked before identify, so it carries no user id, even though it is
    // delivered after identify was called.
    EXPECT_FALSE(connect.contains("user_id"));
    const Json& launched = events[1].record;
    EXPECT_EQ(launched["event"], "app_launched");
    EXPECT_EQ(launched["properties"], (Json{{"app_release_code", "QA"}}));
    EXPECT_EQ(launched["geolocate"], true);
    EXPECT_EQ(launched["user_id"], "client-7");
    EXPECT_NE(connect["insert_id"], launched["insert_id"]);
}

// The address and the flag are those of the call even when the writer gets to the event after
// the address changed (the writer held here by an earlier event still being worked out).
TEST_F(Analytics, AnAddressChangedAfterTheCallIsNotInThatEvent) {
    auto client = startClient();
    EventTracker tracker(client);
    std::promise<void> release;
    // Blocks the writer until the promise is fulfilled, so the tracked events queue up behind this
    // one. share() gives a future that can be copied, which keeps the closure copyable. The empty
    // result still counts as an event and arrives first.
    client->sendLater("app_launched", [held = release.get_future().share()] {
        held.wait();
        return EventTracking::PreparedEvent{};
    });
    AppPreferences().setPublicIpAddress("192.0.2.4");
    tracker.track(Event::connect);
    EXPECT_FALSE(client->geolocateByIP()) << "set at the call";
    AppPreferences().setPublicIpAddress("");
    tracker.track(Event::launched);
    EXPECT_TRUE(client->geolocateByIP());
    // A third address that belongs to neither event: it would turn up in them if the writer read
    // the preference when it got to them.
    AppPreferences().setPublicIpAddress("198.51.100.7");
    // Must come before finishWriting, which would otherwise wait for a writer that is still held
    // and run out of time.
    release.set_value();
    ASSERT_TRUE(client->finishWriting(5s));
    client->flush();
    runUntil([&] { return collector().events().size() == 3; });

    const auto events = collector().events();
    // Index 0 is the event that held the writer, so the tracked ones start at 1.
    EXPECT_EQ(events[1].record["properties"]["ip"], "192.0.2.4");
    EXPECT_EQ(events[1].record["geolocate"], false);
    EXPECT_FALSE(events[2].record["properties"].contains("ip")) << events[2].record;
    EXPECT_EQ(events[2].record["geolocate"], true);
    EXPECT_TRUE(client->geolocateByIP()) << "as the last call left it";
}

TEST_F(Analytics, WithoutATokenNothingIsRecorded) {
    auto client = startClient("");
    EXPECT_FALSE(client->isEnabled());
    client->send("app_launched", std::nullopt);
    // Twice the 60 second delivery interval, so a delivery would have come due if anything had
    // been recorded.
    executor->advance(120s);
    EXPECT_EQ(client->pendingCount(), 0u);
    EXPECT_FALSE(fs::exists(spool()));
    EXPECT_TRUE(service.requests("POST", "/collect/events").empty());
}
