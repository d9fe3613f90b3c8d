#include "app/cloud/CloudSyncService.h"
#include "app/account/SwitchAccountModel.h"
#include "app/cloud/AppError.h"
#include "app/cloud/AppNotification.h"
#include "app/cloud/DislikeReasoner.h"
#include "app/core/PreservedPreferences.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/app/cloud/FakeDocumentStore.h"

using namespace cloudtest;

namespace {

const std::string messages = "nc_mac";
const std::string password = "users/uuid-1/vpn_accounts/alice";
const std::string reasons = "reasons_dislike/mac";
const std::string troubleshooting = "troubleshoot_mac";

QuerySnapshot query(std::vector<DocumentChange> changes, bool fromCache = false) {
    QuerySnapshot snapshot;
    snapshot.metadata.isFromCache = fromCache;
    std::vector<DocumentSnapshot> documents;
    for (auto& change : changes) {
        change.document.metadata.isFromCache = fromCache;
        if (change.type != DocumentChange::Type::Removed)
            documents.push_back(change.document);
    }
    snapshot.documents = std::move(documents);
    snapshot.documentChanges = std::move(changes);
    return snapshot;
}

DocumentChange added(const std::string& path, DocumentData fields = {}) {
    return {DocumentChange::Type::Added, document(path, std::move(fields))};
}
DocumentChange removed(const std::string& path) {
    return {DocumentChange::Type::Removed, document(path)};
}

class CloudSyncServiceTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        useAccount("alice");
    }

    void TearDown() override {
        sync.reset();
        CloudTest::TearDown();
    }

    CloudSyncService& cloudSync() {
        if (!sync)
            sync = std::make_unique<CloudSyncService>(
                CloudSyncService::Dependencies{store, networking.get(), nullptr});
        return *sync;
    }

    void signedIn(bool withToken) {
        defaults().set(User::key("loggedIn"), true);
        if (withToken)
            User().setCloudToken("stored-token");
    }

    std::size_t tokenRequests() {
        return service.requests("POST", "/gateway/user/firestoretoken").size();
    }

    std::shared_ptr<FakeDocumentStore> store = std::make_shared<FakeDocumentStore>();
    std::unique_ptr<CloudSyncService> sync;
};

} // namespace

TEST_F(CloudSyncServiceTest, StartWhileSignedOutOnlyPreparesTheStoreAndObservers) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto before = center.observerCount(User::loggedInChangedNotification);
    cloudSync().startCloudSync();
    EXPECT_EQ(store->configured, 1);
    EXPECT_EQ(store->persistence, true);
    EXPECT_TRUE(store->listeners.empty());
    EXPECT_TRUE(store->signIns.empty());
    EXPECT_EQ(center.observerCount(User::loggedInChangedNotification), before + 1);
    EXPECT_EQ(center.observerCount(vpnAccountDidChangeNotification), 1u);
    executor->runUntilIdle();
    EXPECT_EQ(tokenRequests(), 0u);
}

TEST_F(CloudSyncServiceTest, StartWithAStoredTokenAttachesTheFourListenersWithoutSigningIn) {
    signedIn(true);
    cloudSync().startCloudSync();
    EXPECT_TRUE(store->persistenceSetBeforeListening);
    ASSERT_EQ(store->livePaths(),
              (std::vector<std::string>{messages, password, reasons, troubleshooting}));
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
    runUntil([&] { return !store->signIns.empty(); });
    // (A first request may meet a 401 and be sent again with a fresh API token.)
    const auto requests = service.requests("POST", "/gateway/user/firestoretoken");
    ASSERT_FALSE(requests.empty());
    const auto body = platform::json::parse(requests.back().body);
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
    gateway().setReply("/user/firestoretoken",
                       devservice::Response::json(
                           {{"header", {{"response_code", 401}, {"message", "No token"}}}}));
    cloudSync().startCloudSync();
    runUntil([&] { return !hub->reports.empty(); });
    executor->runUntilIdle();
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_EQ(hub->reports[0].error->code, 401);
    EXPECT_TRUE(store->signIns.empty());
    EXPECT_TRUE(store->listeners.empty());
}

TEST_F(CloudSyncServiceTest, SignInStateChanges) {
    cloudSync().startCloudSync();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(User::loggedInChangedNotification, true);                // no stored token: nothing
    center.post(User::loggedInChangedNotification, std::string("true")); // not a Bool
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
    store->completeSignIn();
    store->completeSignIn();
    for (const auto& path : {messages, password, reasons, troubleshooting})
        EXPECT_EQ(store->live(path).size(), 1u) << path;

    store->signOutError = platform::Error("DocumentStore", 14, "keychain");
    center.post(User::loggedInChangedNotification, false);
    EXPECT_TRUE(store->livePaths().empty());
    EXPECT_EQ(store->signOuts, 1);
    EXPECT_TRUE(sync->broadcastNotificationsListerner) << "the properties keep them";
}

TEST_F(CloudSyncServiceTest, CachedMessagesCountOnlyWhenTheFlagSaysSo) {
    signedIn(true);
    User().setReadNotificationsFromCloudCache(false);
    cloudSync().startCloudSync();
    store->deliver(messages, query({added("nc_mac/m1", {{"title", "One"}})}, true));
    EXPECT_EQ(rowCount("AppNotification"), 0);
    store->deliver(messages, query({added("nc_mac/m1", {{"title", "One"}})}, false));
    EXPECT_EQ(rowCount("AppNotification"), 1);
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges()) << "saved after the batch";

    User().setReadNotificationsFromCloudCache(true);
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
    AppNotification::findOrInsert("m2", "bob")
        .fillFromDocument(document("nc_mac/m2"), "bob", tracker);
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

    store->deliver(messages, fromService({"m1"}));
    EXPECT_EQ(ids("alice"), (std::vector<std::string>{"m1", "m3"})) << "only the first";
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
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "a quit" : "turns");
        const std::string prefix = quitting ? "q" : "t";
        const auto stored = [&] {
            return AppNotification::count() - (quitting ? std::int64_t(2 * perTurn + 10 + 1) : 0);
        };
        executor->runUntilIdle();
        const auto told = AppNotification::didChange().batchCount();
        store->deliver(messages, batch(prefix, 2 * perTurn + 10));
        store->deliver(messages, batch(prefix + "later", 1));
        EXPECT_EQ(stored(), std::int64_t(perTurn));
        EXPECT_TRUE(coreData->managedObjectContext().hasChanges()) << "not saved before its end";
        EXPECT_TRUE(unsaved());
        if (quitting) {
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
    const auto file = testsupport::readFile(DislikeReasoner::fileURL());

    store->deliver(reasons, document(reasons, reason(false)));
    EXPECT_EQ(hub->reports.size(), 1u);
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
    store->deliver(troubleshooting,
                   query({added("troubleshoot_mac/new",
                                {{"domain", "zeph"}, {"code", 5043}, {"title", "Busy"}}),
                          removed("troubleshoot_mac/old")}));
    EXPECT_FALSE(coreData->managedObjectContext().hasChanges());
    EXPECT_EQ(rowCount("AppError"), 1);
    EXPECT_EQ(AppError::findAppError(5043).title, "Busy");
    store->deliver(troubleshooting, query({removed("troubleshoot_mac/new")}, true));
    EXPECT_EQ(rowCount("AppError"), 1) << "cached snapshots are skipped";
}

TEST_F(CloudSyncServiceTest, AnAccountSwitchMovesThePasswordListenerAndRereadsMessages) {
    signedIn(true);
    User().setReadNotificationsFromCloudCache(false);
    cloudSync().startCloudSync();
    auto* oldMessages = store->live(messages).at(0);
    useAccount("bob", "uuid-2");
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    EXPECT_TRUE(store->live(password).empty());
    EXPECT_EQ(store->live("users/uuid-2/vpn_accounts/bob").size(), 1u);
    EXPECT_TRUE(oldMessages->registration.isRemoved());
    EXPECT_EQ(store->live(messages).size(), 1u);
    EXPECT_EQ(store->live(reasons).size(), 1u);
    EXPECT_EQ(store->listeners.size(), 6u) << "only two re-attached";
    EXPECT_TRUE(User().readNotificationsFromCloudCache());

    // The new listener's cached snapshot now counts, for bob.
    store->deliver(messages, query({added("nc_mac/m1")}, true));
    EXPECT_EQ(AppNotification::fetch().at(0).username, "bob");
}

TEST_F(CloudSyncServiceTest, AnAccountThatCannotNameADocumentGetsNoPasswordListener) {
    signedIn(true);
    cloudSync().startCloudSync();
    for (const auto& [user, uuid] :
         std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {"a/b", "uuid-1"}, {"", "uuid-1"}, {"alice", std::nullopt}, {"..", "uuid-1"}}) {
        useAccount(user, uuid);
        platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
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
    platform::NotificationCenter::defaultCenter().post(User::loggedInChangedNotification, false);
    EXPECT_EQ(store->signOuts, 0) << "its observers went with it";
}
