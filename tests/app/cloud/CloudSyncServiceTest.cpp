/*
 * Drives a CloudSyncService through a fake document store: a test sets the sign-in state and
 * account, starts the sync, hands snapshots to the attached listeners and checks what reaches the
 * rows, the preferences and the reasons file. The service is built on first use, so the state set
 * before that is what it starts from. Sign-ins and snapshots happen when the test says so, through
 * completeSignIn and deliver. Message batches larger than one slice continue on later turns of the
 * executor, so their results are checked after running it until idle. Password, reasons and
 * troubleshooting snapshots are handled within deliver itself.
 */
#include "app/cloud/CloudSyncService.h"
#include "app/account/SwitchAccountModel.h"
#include "app/cloud/AppError.h"
#include "app/cloud/AppNotification.h"
#include "app/cloud/DislikeReasoner.h"
#include "app/cloud/NotificationRowModel.h"
#include "app/cloud/NotificationsControllerModel.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "app/core/PreservedPreferences.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/app/cloud/FakeDocumentStore.h"

using namespace cloudtest;

namespace {

// Paths the service is expected to listen to. One segment names a collection, as here and for
// troubleshooting; an even number names a single document, as for the password and the reasons.
const std::string messages = "nc_mac";
// Holds the uuid and user name of the account the fixture sets up, so it goes stale as soon as a
// test switches to another account.
const std::string password = "users/uuid-1/vpn_accounts/alice";
const std::string reasons = "reasons_dislike/mac";
const std::string troubleshooting = "troubleshoot_mac";

// Builds a snapshot whose document list is just the given changes without the removals. Sent as a
// message listener's first snapshot from the service, it therefore also states the whole
// collection, and stored messages missing from it are deleted.
QuerySnapshot query(std::vector<DocumentChange> changes, bool fromCache = false) {
    QuerySnapshot snapshot;
    snapshot.metadata.isFromCache = fromCache;
    std::vector<DocumentSnapshot> documents;
    for (auto& change : changes) {
        // The flag is set on the document as well as on the snapshot, so both tell the same
        // source.
        change.document.metadata.isFromCache = fromCache;
        if (change.type != DocumentChange::Type::Removed)
            documents.push_back(change.document);
    }
    // The documents were copied out of the changes in the loop, which has to happen before the
    // changes are moved away here.
    snapshot.documents = std::move(documents);
    snapshot.documentChanges = std::move(changes);
    return snapshot;
}

// Without fields the document exists but is empty, which is enough where a test looks at ids
// alone.
DocumentChange added(const std::string& path, DocumentData fields = {}) {
    return {DocumentChange::Type::Added, document(path, std::move(fields))};
}
DocumentChange removed(const std::string& path) {
    return {DocumentChange::Type::Removed, document(path)};
}

// Messages "<prefix>0" ... that every version shows, titled `title`.
std::vector<DocumentChange> messageChanges(DocumentChange::Type type, const std::string& prefix,
                                           std::size_t count, const std::string& title) {
    std::vector<DocumentChange> changes;
    for (std::size_t n = 0; n < count; ++n)
        changes.push_back({type, document("nc_mac/" + prefix + std::to_string(n),
                                          {{"title", title},
                                           {"app_version_from", "0"},
                                           {"app_version_to", "999"}})});
    return changes;
}

// Gives nothing both for a missing row and for a row without a title, so an empty result proves a
// removal only for messages that were stored with a title.
std::optional<std::string> titleOf(const std::string& id) {
    const auto rows = AppNotification::fetch({.id = id});
    return rows.empty() ? std::nullopt : rows.front().title;
}

// Fixture with a signed-out account "alice", a fake store and a service that is not yet built.
class CloudSyncServiceTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        useAccount("alice");
    }

    void TearDown() override {
        // The service holds a plain pointer to the networking object of the base fixture, so it
        // has to go before the base tears down.
        sync.reset();
        CloudTest::TearDown();
    }

    // Builds the service on the first call and returns the same one afterwards. Tests that use the
    // sync member directly must have called this first, since it is null until then.
    CloudSyncService& cloudSync() {
        if (!sync)
            sync = std::make_unique<CloudSyncService>(
                CloudSyncService::Dependencies{store, networking.get(), nullptr});
        return *sync;
    }

    // Writes the signed-in state straight into the defaults, without posting the sign-in
    // notification, so it has to be called before the start that is meant to read it. With false,
    // no token is stored and the start has to request one.
    void signedIn(bool withToken) {
        defaults().set(User::key("loggedIn"), true);
        if (withToken)
            User().setCloudToken("stored-token");
    }

    // Counts requests as they reached the server, so one sent again after a refusal counts twice.
    std::size_t tokenRequests() {
        return service.requests("POST", "/gateway/user/firestoretoken").size();
    }

    // Shared with the service, so a test can still inspect the listeners and sign-outs after the
    // service is destroyed.
    std::shared_ptr<FakeDocumentStore> store = std::make_shared<FakeDocumentStore>();
    std::unique_ptr<CloudSyncService> sync;
};

} // namespace

TEST_F(CloudSyncServiceTest, StartWhileSignedOutOnlyPreparesTheStoreAndObservers) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Other objects may observe the sign-in state too, so the test compares with this count
    // instead of expecting exactly one observer.
    const auto before = center.observerCount(User::loggedInChangedNotification);
    cloudSync().startCloudSync();
    EXPECT_EQ(store->configured, 1);
    EXPECT_EQ(store->persistence, true);
    EXPECT_TRUE(store->listeners.empty());
    EXPECT_TRUE(store->signIns.empty());
    EXPECT_EQ(center.observerCount(User::loggedInChangedNotification), before + 1);
    EXPECT_EQ(center.observerCount(vpnAccountDidChangeNotification), 1u);
    // A token request would be made on a later turn, so its absence means something only once the
    // executor has nothing left to run.
    executor->runUntilIdle();
    EXPECT_EQ(tokenRequests(), 0u);
}

TEST_F(CloudSyncServiceTest, StartWithAStoredTokenAttachesTheFourListenersWithoutSigningIn) {
    signedIn(true);
    cloudSync().startCloudSync();
    EXPECT_TRUE(store->persistenceSetBeforeListening);
    // The order matters as well as the set: the loop below pairs the listener at each index with
    // the kind expected at that index, and a shorter list would be indexed out of range.
    ASSERT_EQ(store->livePaths(),
              (std::vector<std::string>{messages, password, reasons, troubleshooting}));
    // Each pair is whether the listener is on a single document, then whether it asks for metadata
    // changes. Messages, for instance, are a collection without metadata changes, and the reasons
    // are a document with them.
    const std::vector<std::pair<bool, bool>> kinds = {
        {false, false}, {true, false}, {true, true}, {false, true}};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(store->listeners[i]->document, kinds[i].first) << i;
        EXPECT_EQ(store->listeners[i]->includeMetadataChanges, kinds[i].second) << i;
    }
    EXPECT_TRUE(store->signIns.empty());
    executor->runUntilIdle();
    EXPECT_EQ(tokenRequests(), 0u);
}

TEST_F(CloudSyncServiceTest, StartWithoutATokenRequestsOneSignsInAndThenListens) {
    signedIn(false);
    gateway().setBody("/user/firestoretoken", {{"token", "issued-token"}});
    cloudSync().startCloudSync();
    // The request and its reply take several turns. The fake store records the sign-in but leaves
    // it pending, which gives the test a point between signing in and listening.
    runUntil([&] { return !store->signIns.empty(); });
    // (A first request may meet a 401 and be sent again with a fresh API token.)
    const auto requests = service.requests("POST", "/gateway/user/firestoretoken");
    ASSERT_FALSE(requests.empty());
    const auto body = platform::json::parse(requests.back().body);
    // The request has to name the current account, as the uuid and user name here are the ones the
    // fixture set.
    EXPECT_EQ(body["uuid"], "uuid-1");
    EXPECT_EQ(body["username"], "alice");
    EXPECT_EQ(body["device_type"], "mac") << "with the common parameters";
    EXPECT_EQ(store->signIns, std::vector<std::string>{"issued-token"});
    EXPECT_TRUE(store->listeners.empty()) << "only once signed in";
    store->completeSignIn();
    EXPECT_EQ(store->livePaths().size(), 4u);
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(CloudSyncServiceTest, AFailedTokenRequestIsReportedOnceAndNothingElseHappens) {
    signedIn(false);
    // The refusal is in the header of the JSON body, and its response_code is the code the report
    // has to carry.
    gateway().setReply("/user/firestoretoken",
                       devservice::Response::json(
                           {{"header", {{"response_code", 401}, {"message", "No token"}}}}));
    cloudSync().startCloudSync();
    runUntil([&] { return !hub->reports.empty(); });
    // The wait above ends at the first report. Running on until idle gives a second report, or a
    // sign-in that should not come, the chance to show up.
    executor->runUntilIdle();
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_EQ(hub->reports[0].error->code, 401);
    EXPECT_TRUE(store->signIns.empty());
    EXPECT_TRUE(store->listeners.empty());
}

// Started signed out, so whatever happens here is caused by the posted notifications and not by
// the start.
TEST_F(CloudSyncServiceTest, SignInStateChanges) {
    cloudSync().startCloudSync();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(User::loggedInChangedNotification, true);                // no stored token: nothing
    center.post(User::loggedInChangedNotification, std::string("true")); // not a Bool
    // A post without a value is neither a sign-in nor a sign-out: treating it as false would raise
    // the sign-out count checked below.
    center.post(User::loggedInChangedNotification);
    EXPECT_TRUE(store->signIns.empty());
    EXPECT_EQ(store->signOuts, 0);

    User().setCloudToken("token-1");
    center.post(User::loggedInChangedNotification, true);
    ASSERT_EQ(store->signIns, std::vector<std::string>{"token-1"});
    store->completeSignIn(platform::Error("DocumentStore", 16, "refused"));
    EXPECT_TRUE(store->listeners.empty()) << "a failed sign-in attaches nothing";

    // Two sign-ins in a row: each listener has one live registration.
    center.post(User::loggedInChangedNotification, true);
    center.post(User::loggedInChangedNotification, true);
    // Both sign-ins are still pending and complete one after the other, so the listeners are
    // attached twice. The second round has to remove the first one's registrations, or a snapshot
    // would be handled twice.
    store->completeSignIn();
    store->completeSignIn();
    for (const auto& path : {messages, password, reasons, troubleshooting})
        EXPECT_EQ(store->live(path).size(), 1u) << path;

    // The store's sign-out is set to fail, yet the listeners must be gone all the same: they are
    // not kept waiting for a successful sign-out.
    store->signOutError = platform::Error("DocumentStore", 14, "keychain");
    center.post(User::loggedInChangedNotification, false);
    EXPECT_TRUE(store->livePaths().empty());
    EXPECT_EQ(store->signOuts, 1);
    // The property stays set after its registration is removed, so a value in it does not mean
    // that the listener is live.
    EXPECT_TRUE(sync->broadcastNotificationsListerner) << "the properties keep them";
}

TEST_F(CloudSyncServiceTest, CachedMessagesCountOnlyWhenTheFlagSaysSo) {
    signedIn(true);
    User().setReadNotificationsFromCloudCache(false);
    cloudSync().startCloudSync();
    // With the flag off, a cached snapshot is skipped whole. The same message delivered from the
    // service right after is stored, which shows that the source made the difference.
    store->deliver(messages, query({added("nc_mac/m1", {{"title", "One"}})}, true));
    EXPECT_EQ(rowCount("AppNotification"), 0);
    store->deliver(messages, query({added("nc_mac/m1", {{"title", "One"}})}, false));
    EXPECT_EQ(rowCount("AppNotification"), 1);
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges()) << "saved after the batch";

    User().setReadNotificationsFromCloudCache(true);
    // With the flag on, a cached snapshot counts in full: m2 is added and m1 is removed, leaving
    // one row.
    store->deliver(messages, query({added("nc_mac/m2"), removed("nc_mac/m1")}, true));
    const auto rows = AppNotification::fetch();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "m2");
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
}

// The first snapshot from the service after the message listener is attached holds the whole
// collection: a message of the user it does not hold goes (a run killed before it stored a
// removal leaves such a row), other users' rows stay. Later snapshots cost only their changes.
TEST_F(CloudSyncServiceTest, TheFirstSnapshotFromTheServiceRemovesTheMessagesItDoesNotHold) {
    signedIn(true);
    User().setReadNotificationsFromCloudCache(true);
    cloudSync().startCloudSync();
    store->deliver(messages,
                   query({added("nc_mac/m1"), added("nc_mac/m2"), added("nc_mac/m3")}, true));
    EventTracker tracker;
    // The same message id is stored for a second user, so a removal that looked at the id alone
    // would take this row as well.
    AppNotification::findOrInsert("m2", "bob")
        .fillFromDocument(document("nc_mac/m2"), "bob", tracker);
    // Makes a snapshot that lists documents but no changes. Whatever is removed then follows from
    // comparing the stored rows with the list, not from a removal in the snapshot.
    const auto fromService = [](std::vector<std::string> ids) {
        QuerySnapshot snapshot;
        std::vector<DocumentSnapshot> documents;
        for (const auto& id : ids)
            documents.push_back(document("nc_mac/" + id));
        snapshot.documents = std::move(documents);
        return snapshot;
    };
    const auto ids = [](const std::string& user) {
        std::vector<std::string> list;
        for (const auto& row :
             AppNotification::fetch({.username = user}, AppNotification::Sort::idAscending))
            list.push_back(*row.id);
        return list;
    };
    store->deliver(messages, fromService({"m1", "m3"}));
    EXPECT_EQ(ids("alice"), (std::vector<std::string>{"m1", "m3"}));
    EXPECT_EQ(ids("bob"), std::vector<std::string>{"m2"});
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());

    // m3 is missing here but stays, because this listener has already had its first snapshot from
    // the service.
    store->deliver(messages, fromService({"m1"}));
    EXPECT_EQ(ids("alice"), (std::vector<std::string>{"m1", "m3"})) << "only the first";
    // Attaching the listener again makes the next snapshot from the service a first one, so the
    // same list that left m3 alone now removes it.
    cloudSync().listenBroadcastNotifications();
    store->deliver(messages, fromService({"m1"}));
    EXPECT_EQ(ids("alice"), std::vector<std::string>{"m1"}) << "the first of a new listener";
}

// A batch larger than a turn's share is stored a slice per turn of the main queue, saved once at
// its end; a later batch waits for it. Until then a setting says that messages given may be
// unsaved (a start after a run that ended first stores the cache's). A quit stores the rest at
// once.
TEST_F(CloudSyncServiceTest, ALargeBatchIsStoredASlicePerTurnAndSavedOnceAtItsEnd) {
    signedIn(true);
    cloudSync().startCloudSync();
    const std::size_t perTurn = CloudSyncService::messageChangesPerTurn;
    const auto batch = [](const std::string& prefix, std::size_t count) {
        std::vector<DocumentChange> changes;
        for (std::size_t n = 0; n < count; ++n)
            changes.push_back(added("nc_mac/" + prefix + std::to_string(n)));
        return query(std::move(changes));
    };
    const auto unsaved = [] {
        return platform::UserDefaults::standard().boolForKey(
            User::key(CloudSyncService::unsavedMessagesKey));
    };
    // The second pass runs on the rows of the first. They stay although its snapshots do not list
    // them, since the listener's first snapshot is already past.
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "a quit" : "turns");
        const std::string prefix = quitting ? "q" : "t";
        const auto stored = [&] {
            // Takes off the rows left by the first pass. If a turn's share were 100, that would be
            // 210 of the large batch and 1 of the later one, 211 in all.
            return AppNotification::count() - (quitting ? std::int64_t(2 * perTurn + 10 + 1) : 0);
        };
        // Lets notifications still due from the previous pass go out before their number is taken
        // as the starting point.
        executor->runUntilIdle();
        const auto told = AppNotification::didChange().batchCount();
        store->deliver(messages, batch(prefix, 2 * perTurn + 10));
        store->deliver(messages, batch(prefix + "later", 1));
        // The first slice is stored within deliver itself, before the executor runs. The rest of
        // the large batch and the later batch of one are still waiting.
        EXPECT_EQ(stored(), std::int64_t(perTurn));
        EXPECT_TRUE(coreData->managedObjectContext().hasChanges()) << "not saved before its end";
        EXPECT_TRUE(unsaved());
        if (quitting) {
            // Stores what is left before it returns, so the checks below hold without another
            // turn. The notification alone still needs the executor.
            sync->finishMessages();
        } else {
            executor->runUntilIdle();
        }
        EXPECT_EQ(stored(), std::int64_t(2 * perTurn + 10 + 1));
        EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
        EXPECT_FALSE(unsaved());
        executor->runUntilIdle();
        EXPECT_EQ(AppNotification::didChange().batchCount(), told + 1) << "the list is told once";
    }
}

// A service that keeps changing its messages faster than they are stored: what waits is the latest
// change of each message, never more than the collection, and nothing a snapshot changed is lost.
// A removal waiting from an earlier snapshot is stored unless a later one brings the message back;
// the first snapshot's keep-only also drops what waits of a message the service does not hold.
// While the changes keep coming, each stored round is saved and shown.
TEST_F(CloudSyncServiceTest, ChangesThatKeepComingWaitAsTheLatestOfEachMessage) {
    using Type = DocumentChange::Type;
    signedIn(true);
    User().setReadNotificationsFromCloudCache(true);
    cloudSync().startCloudSync();
    const std::size_t perTurn = CloudSyncService::messageChangesPerTurn;
    // Two full slices and a part of a third, so one snapshot takes three turns while the next one
    // arrives before it is done.
    const std::size_t collection = 2 * perTurn + 100;
    // A cache that still holds a message the service no longer does, waiting behind a slice.
    auto cached = messageChanges(Type::Added, "m", perTurn, "cached");
    cached.push_back(added("nc_mac/stale"));
    store->deliver(messages, query(cached, true));
    // The first slice takes exactly perTurn changes, which leaves the stale message as the single
    // one waiting. The service's first snapshot must now drop a waiting change, not a stored row.
    ASSERT_EQ(sync->messagesWaiting(), 1u);

    store->deliver(messages, query(messageChanges(Type::Added, "m", collection, "v0")));
    std::size_t mostWaiting = 0;
    std::uint64_t toldWhileComing = 0;
    const auto told = AppNotification::didChange().observe([&] { ++toldWhileComing; });
    const std::size_t snapshots = 40;
    // Delivers one whole-collection snapshot and posts the next round, so new changes arrive
    // between the turns in which the service stores its slices.
    std::function<void(std::size_t)> churn = [&](std::size_t round) {
        const std::string title = "v" + std::to_string(round);
        auto changes = messageChanges(Type::Modified, "m", collection, title);
        if (round == 2) { // m1 stored by the round's first slice already, the last one not yet
            changes[1] = removed("nc_mac/m1");
            changes.back() = removed("nc_mac/m" + std::to_string(collection - 1));
        }
        if (round == 3) // the last one back before its removal was stored
            changes.back().type = Type::Added;
        // Index 1 is m1 in every round, so later snapshots no longer mention it. Its removal from
        // round 2 has to survive by itself among the newer changes. The last message keeps its
        // place at the back.
        if (round > 2)
            changes.erase(changes.begin() + 1); // m1 stays removed
        store->deliver(messages, query(std::move(changes)));
        // Measured right after a delivery, when the most changes wait. If changes were queued per
        // snapshot instead of per message, this would grow with the rounds far past the
        // collection's size.
        mostWaiting = std::max(mostWaiting, sync->messagesWaiting());
        if (round + 1 < snapshots)
            executor->post([&, round] { churn(round + 1); });
    };
    churn(1);
    executor->runUntilIdle();

    EXPECT_LE(mostWaiting, collection);
    EXPECT_GT(toldWhileComing, 1u) << "shown as it is stored, not only once the changes stop";
    EXPECT_EQ(sync->messagesWaiting(), 0u);
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
    // Everything but m1 is there. The stale message would make the count right by accident if it
    // had stayed and another were lost, so it is checked by its own id below.
    EXPECT_EQ(AppNotification::count(), std::int64_t(collection - 1));
    // The rounds run from 1 to 39 for 40 snapshots, the first being v0, so the latest title is
    // v39.
    EXPECT_EQ(titleOf("m0"), "v" + std::to_string(snapshots - 1));
    EXPECT_EQ(titleOf("m" + std::to_string(collection - 1)), "v" + std::to_string(snapshots - 1))
        << "brought back by a later snapshot";
    EXPECT_EQ(titleOf("m1"), std::nullopt) << "its removal waited, and was stored";
    EXPECT_EQ(titleOf("stale"), std::nullopt) << "the service's first snapshot does not hold it";
}

// A message the user closes, or sees, while the service's changes are stored over several turns
// leaves the list, and moves the badge, at once, not when the changes are all stored; the
// service's change of that message, stored later, keeps it closed and seen.
TEST_F(CloudSyncServiceTest, AUserCloseDuringAHeldIntakeLeavesTheListAndMovesTheBadgeAtOnce) {
    using Type = DocumentChange::Type;
    signedIn(true);
    cloudSync().startCloudSync();
    // Three full slices: after the first is stored within deliver, two are still waiting when the
    // user acts.
    const std::size_t count = 3 * CloudSyncService::messageChangesPerTurn;
    store->deliver(messages, query(messageChanges(Type::Added, "m", count, "old")));
    executor->runUntilIdle();
    UnseenNotificationCount badge;
    ASSERT_EQ(badge.count.get(), std::int64_t(count));

    // The last change is the closed message's: it still waits when the user closes it.
    auto changes = messageChanges(Type::Modified, "m", count, "new");
    // Moves m0 from the front to the back: m0, m1, m2 becomes m1, m2, m0. Its change is then in
    // the last slice.
    std::rotate(changes.begin(), changes.begin() + 1, changes.end());
    store->deliver(messages, query(std::move(changes)));
    ASSERT_GT(sync->messagesWaiting(), 0u);

    // What the list and the badge would show at the moment of a notification, and how many changes
    // were still waiting then.
    struct Told {
        bool listed;
        std::int64_t badge;
        std::size_t waiting;
    };
    std::vector<Told> told;
    // Reads the list and the count anew inside the notification. Looking after the executor is
    // idle could not tell an immediate update from one that came with the end of the batch.
    const auto listed = AppNotification::didChange().observe([&] {
        const auto list = NotificationsControllerModel::fetchList();
        told.push_back({std::any_of(list.begin(), list.end(),
                                    [](const AppNotification& row) { return row.id == "m0"; }),
                        AppNotification::count(UnseenNotificationCount::predicate()),
                        sync->messagesWaiting()});
    });
    std::vector<std::pair<std::int64_t, std::size_t>> badges;
    const auto counted = badge.count.observe(
        [&](const std::int64_t& value) { badges.emplace_back(value, sync->messagesWaiting()); });
    auto closing = AppNotification::fetch({.id = "m0"}).front();
    NotificationRowModel row;
    // Showing the row marks it seen and closing it marks it closed; both marks are checked again
    // after the service's change of the same message is stored.
    row.rowShown(closing);
    row.close(closing);
    executor->runUntilIdle();

    ASSERT_FALSE(told.empty());
    EXPECT_FALSE(told.front().listed);
    EXPECT_GT(told.front().waiting, 0u) << "told while the service's changes were stored";
    ASSERT_FALSE(badges.empty());
    // The same number of waiting changes for the badge and the list shows that no slice was stored
    // between the two updates.
    EXPECT_EQ(badges.front(), std::make_pair(std::int64_t(count - 1), told.front().waiting));
    EXPECT_EQ(badge.count.get(), std::int64_t(count - 1));
    const auto closed = AppNotification::fetch({.id = "m0"});
    ASSERT_EQ(closed.size(), 1u);
    // The new title proves that the service's change did reach this row, so the two marks below
    // were kept through it and not merely left untouched.
    EXPECT_EQ(closed.front().title, "new");
    EXPECT_TRUE(closed.front().closed);
    EXPECT_TRUE(closed.front().seen);
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
}

// A batch of changes, removals as well as additions, is one save, however many turns it takes.
TEST_F(CloudSyncServiceTest, ABatchIsOneSaveRemovalsToo) {
    using Type = DocumentChange::Type;
    signedIn(true);
    cloudSync().startCloudSync();
    // One more than two slices, so that a third turn is needed and a save per turn would be
    // counted as three.
    const std::size_t count = 2 * CloudSyncService::messageChangesPerTurn + 1;
    for (const auto type : {Type::Added, Type::Removed}) {
        SCOPED_TRACE(type == Type::Added ? "additions" : "removals");
        executor->runUntilIdle();
        // Taken after the executor is idle, so a save of the previous pass is not counted in this
        // one.
        const auto saves = coreData->managedObjectContext().saveCount();
        // In the second pass the snapshot lists no documents, but it is not the listener's first,
        // so the rows go through the removals it carries.
        store->deliver(messages, query(messageChanges(type, "m", count, "title")));
        executor->runUntilIdle();
        EXPECT_EQ(AppNotification::count(), type == Type::Added ? std::int64_t(count) : 0);
        EXPECT_EQ(coreData->managedObjectContext().saveCount() - saves, 1u);
    }
}

TEST_F(CloudSyncServiceTest, ThePasswordFlagComparesTheChangeWithTheLoginTime) {
    signedIn(true);
    cloudSync().startCloudSync();
    struct Case {
        const char* name;
        std::optional<double> login; // seconds since 1970 as stored
        std::optional<DocumentValue> changed;
        bool fromCache;
        std::optional<bool> expected; // none: nothing written
    };
    // The flag is true when the change is not earlier than the login, down to the fraction of a
    // second. With a login at 1000.5, a change at 1000.0 gives false and one at 1000.6 gives true.
    // Without a login time the comparison is with 0. A missing field, a value that is not a
    // timestamp and a cached document leave the flag alone.
    const std::vector<Case> cases = {
        {"the login second itself", 1000.0, Timestamp{1000, 0}, false, true},
        {"a second earlier", 1000.0, Timestamp{999, 999999999}, false, false},
        {"later", 1000.0, Timestamp{5000, 0}, false, true},
        {"same second, before the login's fraction", 1000.5, Timestamp{1000, 0}, false, false},
        {"same second, after the login's fraction", 1000.5, Timestamp{1000, 600000000}, false,
         true},
        {"no login time: from 1970 on", std::nullopt, Timestamp{0, 0}, false, true},
        {"no field", 1000.0, std::nullopt, false, std::nullopt},
        {"a text in the field", 1000.0, DocumentValue("2024-01-01"), false, std::nullopt},
        {"from the cache", 1000.0, Timestamp{5000, 0}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.login)
            defaults().set(User::key("loggedInTime"), *c.login);
        else
            defaults().removeObjectForKey(User::key("loggedInTime"));
        DocumentData fields;
        if (c.changed)
            fields["password_changed"] = *c.changed;
        // Made anew for each case and before the delivery, so it holds just what this case posts.
        storetest::Recorder posted(PreservedPreferences::passwordChangedNotification);
        store->deliver(password, document(password, fields, c.fromCache));
        if (!c.expected) {
            EXPECT_TRUE(posted.received.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(posted.received.size(), 1u) << c.name;
        EXPECT_EQ(*posted.received[0].objectAs<bool>(), *c.expected) << c.name;
        EXPECT_EQ(PreservedPreferences().passwordChanged(), *c.expected) << c.name;
    }
    storetest::Recorder posted(PreservedPreferences::passwordChangedNotification);
    store->deliver(
        password, DocumentSnapshot{*DocumentPath::parse(password), std::nullopt, std::nullopt, {}});
    EXPECT_TRUE(posted.received.empty()) << "a document that does not exist";
}

TEST_F(CloudSyncServiceTest, DislikeReasonsAreSavedAndAnUndecodableListKeepsTheFile) {
    signedIn(true);
    cloudSync().startCloudSync();
    // Without isReasonRequired the reason cannot be decoded, which makes the whole list unusable.
    const auto reason = [](bool withRequired) {
        DocumentValue::Map map = {
            {"title", "Slow"}, {"subtitle", "s"}, {"placeholder", "p"}, {"action", "skip"}};
        if (withRequired)
            map["isReasonRequired"] = true;
        return DocumentData{{"reasons", DocumentValue::Array{map}}};
    };
    store->deliver(reasons, document(reasons, reason(true)));
    const auto saved = DislikeReasoner::loadReasons();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at(0).title, "Slow");
    // The content after the one good list, against which the failed and skipped deliveries are
    // compared.
    const auto file = testsupport::readFile(DislikeReasoner::fileURL());

    store->deliver(reasons, document(reasons, reason(false)));
    EXPECT_EQ(hub->reports.size(), 1u);
    // An empty list would decode, so what keeps it from replacing the saved reasons is that it
    // comes from the cache. It is skipped without a report, as is the document without data after
    // it.
    store->deliver(reasons, document(reasons, {{"reasons", DocumentValue::Array{}}}, true));
    store->deliver(reasons,
                   DocumentSnapshot{*DocumentPath::parse(reasons), std::nullopt, std::nullopt, {}});
    EXPECT_EQ(testsupport::readFile(DislikeReasoner::fileURL()), file);
    EXPECT_EQ(hub->reports.size(), 1u);
}

TEST_F(CloudSyncServiceTest, ATroubleshootingBatchUpsertsDeletesAndSavesOnce) {
    signedIn(true);
    cloudSync().startCloudSync();
    store->deliver(troubleshooting,
                   query({added("troubleshoot_mac/old", {{"domain", "zeph"}, {"code", 1}})}));
    // One snapshot adds a row and removes the one stored before, so a single row is left and both
    // changes must already be saved when deliver returns.
    store->deliver(troubleshooting,
                   query({added("troubleshoot_mac/new",
                                {{"domain", "zeph"}, {"code", 5043}, {"title", "Busy"}}),
                          removed("troubleshoot_mac/old")}));
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
    EXPECT_EQ(rowCount("AppError"), 1);
    EXPECT_EQ(AppError::findAppError(5043).title, "Busy");
    // Were this cached removal applied, the last row would go.
    store->deliver(troubleshooting, query({removed("troubleshoot_mac/new")}, true));
    EXPECT_EQ(rowCount("AppError"), 1) << "cached snapshots are skipped";
}

TEST_F(CloudSyncServiceTest, AnAccountSwitchMovesThePasswordListenerAndRereadsMessages) {
    signedIn(true);
    User().setReadNotificationsFromCloudCache(false);
    cloudSync().startCloudSync();
    // The fake store keeps listeners whose registration was removed, so this pointer stays usable
    // after the switch and can show that the old one was detached.
    auto* oldMessages = store->live(messages).at(0);
    useAccount("bob", "uuid-2");
    // Setting the account alone moves nothing; the service acts on this notification.
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    EXPECT_TRUE(store->live(password).empty());
    EXPECT_EQ(store->live("users/uuid-2/vpn_accounts/bob").size(), 1u);
    EXPECT_TRUE(oldMessages->registration.isRemoved());
    EXPECT_EQ(store->live(messages).size(), 1u);
    EXPECT_EQ(store->live(reasons).size(), 1u);
    // Four from the start and two new ones, for the password and the messages. Removed listeners
    // count here too.
    EXPECT_EQ(store->listeners.size(), 6u) << "only two re-attached";
    // The test turned the flag off, and the switch turns it on: the new user has no rows yet, and
    // the messages may already be in the cache.
    EXPECT_TRUE(User().readNotificationsFromCloudCache());

    // The new listener's cached snapshot now counts, for bob.
    store->deliver(messages, query({added("nc_mac/m1")}, true));
    EXPECT_EQ(AppNotification::fetch().at(0).username, "bob");
}

TEST_F(CloudSyncServiceTest, AnAccountThatCannotNameADocumentGetsNoPasswordListener) {
    signedIn(true);
    cloudSync().startCloudSync();
    // A slash would add a path segment, an empty name or a missing uuid leaves one out, and two
    // dots are not allowed as a document name.
    for (const auto& [user, uuid] :
         std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {"a/b", "uuid-1"}, {"", "uuid-1"}, {"alice", std::nullopt}, {"..", "uuid-1"}}) {
        useAccount(user, uuid);
        platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
        // Messages come last because the switch attaches them again behind the two listeners it
        // leaves alone. The old password listener has to go even though no new one replaces it.
        EXPECT_EQ(store->livePaths(),
                  (std::vector<std::string>{reasons, troubleshooting, messages}))
            << user.value_or("none");
    }
}

TEST_F(CloudSyncServiceTest, TheServiceRemovesItsListenersWhenItGoes) {
    signedIn(true);
    cloudSync().startCloudSync();
    EXPECT_EQ(store->livePaths().size(), 4u);
    sync.reset();
    EXPECT_TRUE(store->livePaths().empty());
    // An observer left behind would run on a destroyed service, or sign the store out, which the
    // count would show.
    platform::NotificationCenter::defaultCenter().post(User::loggedInChangedNotification, false);
    EXPECT_EQ(store->signOuts, 0) << "its observers went with it";
}
