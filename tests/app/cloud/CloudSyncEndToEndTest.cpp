/*
 * Runs the cloud sync against a test server, from document changes to what the application's
 * stores hold. A test puts documents on the server, starts CloudSyncService and pumps until the
 * stores show the result; then it changes documents, the account or the network and pumps again.
 * Work arrives asynchronously, so a test that expects nothing to happen first waits for some
 * visible later effect, then calls settle and only then checks. The sync service uses the document
 * store and networking, so it has to be destroyed before them.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/cloud/AppError.h"
#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/DislikeReasoner.h"
#include "app/cloud/NotificationsControllerModel.h"
#include "app/core/PreservedPreferences.h"
#include "tests/app/cloud/DocumentStoreTestSupport.h"
#include "tests/support/SanitizerTime.h"

#include <cstdio>
#include <mutex>
#include <tuple>

using namespace cloudtest;

namespace {

// The wide version window matters: title() looks only at messages shown to the current user, and
// one without a window would stay hidden.
DocumentData message(const std::string& title) {
    return {{"title", title}, {"app_version_from", "1"}, {"app_version_to", "9"},
            {"type", "temporary"}};
}

// A message as the service's messages are: texts of ordinary lengths, two buttons, a date and
// the version window.
DocumentData ordinaryMessage(int n) {
    const std::string id = std::to_string(n);
    std::string body;
    while (body.size() < 560)
        body += "Velmora now connects faster on networks that change often. ";
    return {{"title", "Message " + id + ": news about your VPN service"},
            {"message", body},
            {"category", "news"},
            {"type", n % 3 ? "temporary" : "persistant"},
            {"icon", "gift"},
            {"cta_primary_title", "Learn more"},
            {"cta_primary_action", "open_url"},
            {"cta_primary_value", "https://www.velmora.com/news/" + id},
            {"cta_secondary_title", "Later"},
            {"cta_secondary_action", "open_screen"},
            {"cta_secondary_value", "profile"},
            {"created_at", Timestamp{1700000000 + n, 0}},
            {"app_version_from", "1"},
            {"app_version_to", "9"}};
}

DocumentData reasonList(const std::string& title) {
    return {{"reasons", DocumentValue::Array{DocumentValue::Map{
                            {"title", title}, {"subtitle", ""}, {"placeholder", ""},
                            {"isReasonRequired", false}, {"action", "default"}}}}};
}

class CloudSyncEndToEndTest : public DocumentStoreTest {
protected:
    // The login time of 1000 seconds is what password_changed is compared with: a change at 2000
    // came after the login and sets the flag, one at 500 or 10 does not.
    void SetUp() override {
        DocumentStoreTest::SetUp();
        useAccount("alice");
        defaults().set(User::key("loggedIn"), true);
        defaults().set(User::key("loggedInTime"), 1000.0);
    }

    void TearDown() override {
        // The service holds a plain pointer to the networking object that the base class owns, so
        // it must go first.
        sync.reset();
        DocumentStoreTest::TearDown();
    }

    // Called after the documents are put and the account is chosen, so that the first snapshots
    // already hold them.
    void start() {
        sync = std::make_unique<CloudSyncService>(
            CloudSyncService::Dependencies{store, networking.get(), nullptr});
        sync->startCloudSync();
    }

    // Looks through the current user's eyes: a row that belongs to another account, or is outside
    // its version window, gives no title.
    std::optional<std::string> title(const std::string& id) {
        const auto rows = AppNotification::fetch(AppNotification::currentUserPredicate() &&
                                                 AppNotificationPredicate{.id = id});
        return rows.empty() ? std::nullopt : rows[0].title;
    }

    // Tells "not written yet" (empty) from a stored false. Waiting on the bare optional therefore
    // waits for the listener's first answer, whichever it is; a comparison with true or false
    // checks the value.
    std::optional<bool> passwordFlag() {
        const auto key = User().vpnUsername().value_or("") + ".passwordChanged";
        if (!defaults().objectForKey(key))
            return std::nullopt;
        return PreservedPreferences().passwordChanged();
    }

    std::unique_ptr<CloudSyncService> sync;
};

} // namespace

TEST_F(CloudSyncEndToEndTest, SignedInStartUpFillsEveryStoreAndFollowsEachChange) {
    put("nc_mac/welcome", message("Welcome"));
    put("troubleshoot_mac/generic",
        {{"domain", "zeph"}, {"code", AppError::genericCode}, {"message", "Error %d"}});
    put("reasons_dislike/mac", reasonList("Slow"));
    put("users/uuid-1/vpn_accounts/alice", {{"password_changed", Timestamp{2000, 0}}});

    start(); // no cloud token stored: one is requested from the account server
    // One condition covers all four listeners, since their first snapshots may arrive in any
    // order.
    ASSERT_TRUE(pump([&] {
        return title("welcome") && rowCount("AppError") == 1 &&
               std::filesystem::exists(DislikeReasoner::fileURL()) && passwordFlag();
    }));
    EXPECT_FALSE(service.requests("POST", "/gateway/user/firestoretoken").empty());
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_EQ(title("welcome"), "Welcome");
    EXPECT_EQ(AppError::findAppError(77).message, "Error 77");
    EXPECT_EQ(DislikeReasoner::loadReasons()->at(0).title, "Slow");
    EXPECT_EQ(passwordFlag(), true);

    // Later changes of every kind reach the stores.
    put("nc_mac/second", message("Second"));
    put("nc_mac/welcome", message("Welcome back"));
    put("troubleshoot_mac/busy", {{"domain", "zeph"}, {"code", 5043}, {"title", "Busy"}});
    put("reasons_dislike/mac", reasonList("Dropped"));
    put("users/uuid-1/vpn_accounts/alice", {{"password_changed", Timestamp{500, 0}}});
    // The generic row answers for 5043 until the new one arrives, so the title is what shows that
    // the exact row is in place. The flag turns false because 500 is before the login at 1000.
    ASSERT_TRUE(pump([&] {
        return title("second") && title("welcome") == "Welcome back" &&
               AppError::findAppError(5043).title == "Busy" && passwordFlag() == false &&
               DislikeReasoner::loadReasons()->at(0).title == "Dropped";
    }));
    cloud().removeDocument("nc_mac/welcome");
    cloud().removeDocument("troubleshoot_mac/busy");
    // The generic error text is the one AppError row that remains.
    ASSERT_TRUE(pump([&] { return !title("welcome") && rowCount("AppError") == 1; }));

    // A malformed document is refused: the stored text stays.
    cloud().setRawDocument("troubleshoot_mac/generic",
                           {{"name", "troubleshoot_mac/generic"},
                            {"fields", {{"code", {{"integer", "not a number"}}}}}});
    // A refused document leaves nothing to wait for, so a valid one in another collection serves
    // as the visible event. The pause after it gives a wrong update time to show itself.
    put("nc_mac/marker", message("Marker"));
    ASSERT_TRUE(pump([&] { return title("marker").has_value(); }));
    settle();
    EXPECT_EQ(AppError::findAppError(77).message, "Error 77");
    // Refusing a malformed document is normal operation and must not raise an error report.
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(CloudSyncEndToEndTest, AnAccountSwitchDetachesAndReattachesForTheNewAccount) {
    put("nc_mac/m1", message("Hello"));
    put("users/uuid-1/vpn_accounts/alice", {{"password_changed", Timestamp{2000, 0}}});
    put("users/uuid-2/vpn_accounts/bob", {{"password_changed", Timestamp{10, 0}}});
    start();
    ASSERT_TRUE(pump([&] { return title("m1") && passwordFlag(); }));
    // Counts the listen requests the server received for one document, so a second attachment
    // would show as 2.
    const auto listens = [&](const std::string& path) {
        return service.requests("GET", "/cloud/v1/projects/velmora-dev/listen/" + path).size();
    };
    EXPECT_EQ(listens("users/uuid-1/vpn_accounts/alice"), 1u);

    useAccount("bob", "uuid-2");
    // Changing the stored account is not enough; this notice is what makes the service detach and
    // attach again.
    platform::NotificationCenter::defaultCenter().post(
        vpnAccountDidChangeNotification);
    // Bob's own flag, and the messages again for bob (the cached snapshot counts now).
    ASSERT_TRUE(pump([&] { return passwordFlag().has_value() && title("m1"); }));
    // 10 is before the login at 1000. True would mean that alice's 2000 was applied to bob.
    EXPECT_EQ(passwordFlag(), false);
    EXPECT_EQ(listens("users/uuid-2/vpn_accounts/bob"), 1u);
    // Four streams, one each for the messages, the error texts, the reasons and the account's
    // document. More would mean that old listeners are still attached.
    ASSERT_TRUE(pump([&] { return cloud().openStreams() == 4; }));

    // Alice's document is no longer followed.
    put("users/uuid-1/vpn_accounts/alice", {{"password_changed", Timestamp{3000, 0}}});
    // Put after alice's change, so its arrival gives that change time to have been delivered. Were
    // her document still followed, 3000 would turn the flag true.
    put("nc_mac/m2", message("For bob"));
    ASSERT_TRUE(pump([&] { return title("m2").has_value(); }));
    settle();
    EXPECT_EQ(passwordFlag(), false);
    // Alice keeps m1 from before the switch; m2 came later and went to bob alone.
    EXPECT_EQ(AppNotification::count(AppNotificationPredicate{.username = "alice"}), 1);
}

// An account switch while the cache is slow to write: the new account's message listener
// replays the cache only once the old listener's last changes are in it, so a message the
// service removed meanwhile is neither stored nor reported again.
TEST_F(CloudSyncEndToEndTest, AMessageRemovedWhileTheCacheIsSlowStaysGoneAfterAnAccountSwitch) {
    put("nc_mac/m1", message("Removed soon"));
    put("nc_mac/m2", message("Stays"));
    start();
    ASSERT_TRUE(pump([&] { return title("m1") && title("m2"); }));
    // Counts the receive events for one message. Each fill sends one, so a replay from the cache
    // shows up as an extra event even if the row is removed again afterwards.
    const auto reported = [&](const std::string& id) {
        const auto sent = events("app_receive_notification");
        return std::count_if(sent.begin(), sent.end(), [&](const auto& event) {
            return event.properties.value("message_id", "") == id;
        });
    };
    {
        // Holds the cache file's write lock until the end of this block, so cache writes wait
        // while the message store goes on taking changes.
        testsupport::WriteLock slowDisk(cacheFile());
        put("nc_mac/m3", message("New"));
        ASSERT_TRUE(pump([&] { return title("m3").has_value(); }));
        // The removal reaches alice's rows while the cache still lists m1. Replaying the cache at
        // this point would bring m1 back for bob.
        cloud().removeDocument("nc_mac/m1");
        ASSERT_TRUE(pump([&] { return !title("m1"); }));
        useAccount("bob", "uuid-2");
        platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
        executor->runUntilIdle(); // the new listener asks for the cache
    }
    // Bob gets the messages from the cache, then from the service.
    ASSERT_TRUE(pump([&] { return title("m2") && title("m3"); }));
    // The check below expects an absence, so it waits until all of bob's listeners are connected
    // and would have delivered m1.
    ASSERT_TRUE(pump([&] { return cloud().openStreams() == 4; }));
    settle();
    EXPECT_FALSE(title("m1"));
    // One report, from alice's time. A stale replay for bob would make it 2.
    EXPECT_EQ(reported("m1"), 1);
    EXPECT_EQ(reported("m2"), 2) << "once for each account";
}

TEST_F(CloudSyncEndToEndTest, AnOfflineStartUpServesTheCachedSnapshot) {
    put("nc_mac/m1", message("Cached"));
    put("troubleshoot_mac/busy", {{"domain", "zeph"}, {"code", 5043}, {"title", "Busy"}});
    start();
    ASSERT_TRUE(pump([&] { return title("m1") && rowCount("AppError") == 1; }));
    // The service goes before the store it listens through. What the second half finds can then
    // come only from files and stored settings.
    sync.reset();
    store.reset();

    // The next run: no network, an empty message store, the sign-in kept from before.
    auto fresh = std::make_shared<CoreDataService>(home.path() / "data" / "next" / "Velmora.sqlite",
                                                   CloudStoreSchema::migrations());
    // The shared pointer and the fixture's must name the same database, or the checks would read
    // another one than the application fills.
    CoreDataService::setSharedForTesting(fresh);
    coreData = fresh;
    User().setCloudToken("stored-token");
    // Lets message listeners take a cached snapshot; without a network there is no other source
    // for m1.
    User().setReadNotificationsFromCloudCache(true);
    store = makeStore(unreachableHost());
    EXPECT_TRUE(store->isSignedIn());
    start();
    ASSERT_TRUE(pump([&] { return title("m1").has_value(); }));
    EXPECT_EQ(title("m1"), "Cached");
    // The error texts are expected to stay away, so time must pass before their count of 0 means
    // anything.
    settle();
    EXPECT_EQ(rowCount("AppError"), 0) << "troubleshooting texts skip cached snapshots";
    EXPECT_TRUE(hub->reports.empty());
}

// A messages collection of the size real use reaches, 12,000 ordinary messages (some 13 MB as the
// service sends it), is taken whole: every message is stored and listed.
TEST_F(CloudSyncEndToEndTest, AMessageCollectionOfTheSizeRealUseReachesIsShown) {
    constexpr int count = 12000;
    std::size_t size = 0;
    for (int n = 0; n < count; ++n) {
        const auto fields = ordinaryMessage(n);
        put("nc_mac/m" + std::to_string(n), fields);
        // Adds up the encoded documents, because the wire format wraps each value in its type and
        // is larger than the bare texts.
        size += platform::json::dump(DocumentWireFormat::encodeDocument(
                                         document("nc_mac/m" + std::to_string(n), fields)))
                    .size();
    }
    // Guards the test itself: if the sample messages became shorter, it would pass without trying
    // the size it is about.
    EXPECT_GT(size, std::size_t(12'000'000));
    start();
    // Counting is cheaper than fetching 12,000 rows in every round; the full list is read once,
    // afterwards.
    ASSERT_TRUE(pump(
        [&] { return AppNotification::count(AppNotification::currentUserPredicate()) == count; },
        200));
    EXPECT_EQ(NotificationsControllerModel::fetchList().size(), std::size_t(count));
    EXPECT_EQ(title("m11999"), "Message 11999: news about your VPN service");
    EXPECT_FALSE(AppNotification::incomplete());
}

// Messages too large to take (an event over the size cap, or one whose taking would need more
// memory than an event may) are told on the messages page, and in a line that names the
// collection and the event's size, until messages are taken again.
TEST_F(CloudSyncEndToEndTest, MessagesTooLargeToTakeAreToldUntilTheyAreTaken) {
    // One event of a server-sent stream: the empty line ends it, and retry asks the client to
    // reconnect after 500 ms, so a changed answer is fetched soon.
    const auto state = [](const std::string& data) {
        return "retry: 500\nevent: state\ndata: " + data + "\n\n";
    };
    // The padding alone is as long as the cap, so the JSON around it takes the event over.
    const std::string overCap =
        state(R"({"documents": [], "pad": ")" + std::string(HttpDocumentStore::maxEventSize, 'p') +
              "\"}");
    // Values as densely packed as the text allows, just under the cap.
    std::string dense = R"({"documents": [{"name": "nc_mac/dense", "fields": {"m": {"map": {)";
    // Stops 1 MiB below the cap. One entry adds only a few dozen bytes, so neither the last one
    // nor the closing brackets can pass it; this event is refused for memory, not for its length.
    for (int n = 0; dense.size() < HttpDocumentStore::maxEventSize - (1 << 20); ++n)
        dense += (n ? ",\"" : "\"") + std::to_string(n) + R"(": {"null": null})";
    dense += "}}}}]}";
    char denseSize[32];
    // Formats the size as the log line does, in MiB with one decimal, so the expected text can be
    // compared exactly.
    std::snprintf(denseSize, sizeof denseSize, "%.1f MiB", double(dense.size()) / (1 << 20));
    const auto taken = [&](const std::string& id) {
        return state(R"({"documents": [{"name": "nc_mac/)" + id +
                     R"(", "fields": {"title": {"string": "Taken"}, )"
                     R"("app_version_from": {"string": "1"}, "app_version_to": {"string": "9"}}}]})");
    };

    // The text now being served is shared by the stream's callback and the test, so both take the
    // mutex. It starts with the oversized event, which makes the very first answer a refused one.
    auto serving = std::make_shared<std::string>(overCap);
    std::mutex servingMutex;
    serveEvents("nc_mac", [&] {
        std::lock_guard lock(servingMutex);
        return *serving;
    });
    const auto serve = [&](const std::string& text) {
        std::lock_guard lock(servingMutex);
        *serving = text;
    };
    // Capturing starts before the service does, so that the line about the first refusal is not
    // missed.
    testing::internal::CaptureStdout();
    start();
    // The first case names only the limit, the second also the event's size. The ids differ so
    // that the title found in the second round cannot be left from the first.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {overCap, "nc_mac: refused an event over 32 MiB", "first"},
        {state(dense),
         std::string("nc_mac: refused an event of ") + denseSize +
             ": taking it would need more than 128 MiB of memory",
         "second"}};
    std::string log;
    for (const auto& [tooLarge, line, id] : cases) {
        serve(tooLarge);
        // 32 MiB events: a sanitizer's build takes longer over them.
        const int rounds = 200 * testsupport::sanitizerSlowdown();
        // Waits for the mark before the good event is served; served at once, it could replace the
        // large one before that was ever read.
        const bool told = pump([&] { return AppNotification::incomplete().get(); }, rounds);
        serve(taken(id));
        // Skips the second wait if the mark was never set, as the round has failed by then.
        const bool over = told && pump([&] { return !AppNotification::incomplete() && title(id); },
                                       rounds);
        // Ends the capture before the checks, so that their failure messages reach the real
        // output. It is started again below for the next round.
        log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(told) << line;
        EXPECT_TRUE(over) << line;
        EXPECT_NE(log.find(line), std::string::npos) << log;
        testing::internal::CaptureStdout();
    }
    // Closes the capture that the last round opened.
    testing::internal::GetCapturedStdout();
}
