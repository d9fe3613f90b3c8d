#include "app/cloud/CloudToken.h"
#include "app/cloud/DocumentCache.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/dispatch/SerialQueue.h"
#include "tests/app/cloud/DocumentStoreTestSupport.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TcpBuffers.h"

#include <atomic>
#include <future>
#include <set>
#include <sstream>
#include <thread>

using namespace cloudtest;

namespace {

DocumentPath path(const std::string& text) {
    return *DocumentPath::parse(text);
}

std::vector<std::string> documentIDs(const QuerySnapshot& snapshot) {
    std::vector<std::string> ids;
    for (const auto& document : snapshot.documents)
        ids.push_back(document.documentID());
    return ids;
}

using Changes = std::vector<std::string>;

// An event of the stream's text: its type and data, with the reconnection delay first.
std::string event(const std::string& type, const std::string& data) {
    return "retry: 500\nevent: " + type + "\ndata: " + data + "\n\n";
}

// The "documents" list of an event: these, then `empty` empty objects (refused, nameless).
std::string documentsWith(const std::string& documents, int empty) {
    std::string text = R"({"documents": [)" + documents;
    for (int i = 0; i < empty; ++i)
        text += documents.empty() && i == 0 ? "{}" : ",{}";
    return text + "]";
}

} // namespace

TEST_F(DocumentStoreTest, SignsInWithATokenFromTheAccountServerAndStaysSignedInAcrossRuns) {
    auto reply = send<CloudToken>(Endpoint::cloudToken, platform::HttpMethod::Post,
                                  RequestParameters::object());
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_FALSE(signIn(store, reply.value().token));
    EXPECT_TRUE(store->isSignedIn());
    const auto session = [&] { return keychain->get("CloudDocumentStore", "velmora-dev.session"); };
    EXPECT_TRUE(session()) << "the session, in the keychain only";

    auto nextRun = makeStore(service.url("/cloud"));
    EXPECT_TRUE(nextRun->isSignedIn());
    Received<DocumentSnapshot> received;
    auto registration =
        nextRun->addDocumentListener(path("reasons_dislike/mac"), false, received.handler());
    ASSERT_TRUE(pump([&] { return !received.snapshots.empty(); }));
    EXPECT_TRUE(received.errors.empty());

    EXPECT_FALSE(nextRun->signOut());
    EXPECT_FALSE(nextRun->isSignedIn());
    EXPECT_FALSE(session());
    ASSERT_TRUE(pump([&] { return !received.errors.empty(); })) << "the session was revoked";
    EXPECT_EQ(received.errors[0].code, DocumentStoreError::unauthenticated);
    registration.remove();
}

TEST_F(DocumentStoreTest, ARefusedTokenOrAnUnreachableServiceFailsTheSignIn) {
    const auto refused = signIn(store, "ct-not-issued");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, DocumentStoreError::unauthenticated);
    EXPECT_FALSE(store->isSignedIn());

    auto offline = makeStore(unreachableHost());
    const auto unreachable = signIn(offline, "ct-any");
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->code, DocumentStoreError::unavailable);
    EXPECT_FALSE(keychain->get("CloudDocumentStore", "velmora-dev.session"));
}

TEST_F(DocumentStoreTest, ACollectionListenerGetsItsFirstSnapshotAndThenEachChange) {
    put("nc_mac/b", {{"title", "B"}});
    put("nc_mac/a", {{"title", "A"}});
    put("elsewhere/x", {{"title", "X"}});
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> received;
    bool inside = true;
    auto registration = store->addCollectionListener(path("nc_mac"), false, [&](auto&&... args) {
        EXPECT_FALSE(inside) << "never called inside the call that added it";
        EXPECT_TRUE(executor->isCurrent());
        received.handler()(args...);
    });
    inside = false;
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));
    EXPECT_EQ(changes(received.snapshots[0]), (Changes{"added a", "added b"}));
    EXPECT_FALSE(received.snapshots[0].metadata.isFromCache);

    put("nc_mac/c", {{"title", "C"}});
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }));
    EXPECT_EQ(changes(received.snapshots[1]), Changes{"added c"});
    put("nc_mac/a", {{"title", "A2"}});
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 3; }));
    EXPECT_EQ(changes(received.snapshots[2]), Changes{"modified a"});
    EXPECT_EQ(*received.snapshots[2].documentChanges[0].document.field("title"),
              DocumentValue("A2"));
    cloud().removeDocument("nc_mac/b");
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 4; }));
    EXPECT_EQ(changes(received.snapshots[3]), Changes{"removed b"});
    EXPECT_EQ(documentIDs(received.snapshots[3]), (std::vector<std::string>{"a", "c"}));
    put("elsewhere/y", {});
    settle();
    EXPECT_EQ(received.snapshots.size(), 4u);
    EXPECT_TRUE(received.errors.empty());
    registration.remove();
}

TEST_F(DocumentStoreTest, ADocumentListenerSeesTheDocumentComeChangeAndGo) {
    ASSERT_FALSE(signIn());
    Received<DocumentSnapshot> received;
    auto registration =
        store->addDocumentListener(path("users/u1/vpn_accounts/v1"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));
    EXPECT_FALSE(received.snapshots[0].exists());
    EXPECT_EQ(received.snapshots[0].documentID(), "v1");

    const Timestamp changed{1700000000, 123456789};
    put("users/u1/vpn_accounts/v1", {{"password_changed", changed}});
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }));
    EXPECT_EQ(*received.snapshots[1].field("password_changed"), DocumentValue(changed));
    put("users/u1/vpn_accounts/v2", {}); // another account's document
    put("users/u1/vpn_accounts/v1", {{"password_changed", "text"}});
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 3; }));
    cloud().removeDocument("users/u1/vpn_accounts/v1");
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 4; }));
    EXPECT_FALSE(received.snapshots[3].exists());
    settle();
    EXPECT_EQ(received.snapshots.size(), 4u);
    registration.remove();
}

TEST_F(DocumentStoreTest, OfflineStartUpServesTheCachedSnapshotFromTheCache) {
    put("troubleshoot_mac/e1", {{"code", std::int64_t{5043}}});
    put("reasons_dislike/mac", {{"reasons", DocumentValue::Array{}}});
    ASSERT_FALSE(signIn());
    {
        Received<QuerySnapshot> first;
        Received<DocumentSnapshot> reasons;
        auto a = store->addCollectionListener(path("troubleshoot_mac"), true, first.handler());
        auto b = store->addDocumentListener(path("reasons_dislike/mac"), true, reasons.handler());
        ASSERT_TRUE(pump([&] { return !first.snapshots.empty() && !reasons.snapshots.empty(); }));
        a.remove();
        b.remove();
    }
    store.reset();

    auto offline = makeStore(unreachableHost());
    Received<QuerySnapshot> cached;
    Received<DocumentSnapshot> cachedReasons;
    Received<QuerySnapshot> neverStored;
    auto a = offline->addCollectionListener(path("troubleshoot_mac"), false, cached.handler());
    auto b =
        offline->addDocumentListener(path("reasons_dislike/mac"), false, cachedReasons.handler());
    auto c = offline->addCollectionListener(path("nc_mac"), false, neverStored.handler());
    ASSERT_TRUE(
        pump([&] { return !cached.snapshots.empty() && !cachedReasons.snapshots.empty(); }));
    settle();
    ASSERT_EQ(cached.snapshots.size(), 1u);
    EXPECT_TRUE(cached.snapshots[0].metadata.isFromCache);
    EXPECT_EQ(changes(cached.snapshots[0]), Changes{"added e1"});
    EXPECT_EQ(*cached.snapshots[0].documents[0].field("code"), DocumentValue(std::int64_t{5043}));
    ASSERT_EQ(cachedReasons.snapshots.size(), 1u);
    EXPECT_TRUE(cachedReasons.snapshots[0].metadata.isFromCache);
    EXPECT_TRUE(cachedReasons.snapshots[0].exists());
    EXPECT_TRUE(neverStored.snapshots.empty()) << "nothing cached, nothing served";
    EXPECT_TRUE(cached.errors.empty()) << "a network failure is not an error";
}

TEST_F(DocumentStoreTest, MetadataChangesFollowTheCacheFlagOnlyWhenAskedFor) {
    put("troubleshoot_mac/e1", {{"code", std::int64_t{1}}});
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> warmUp;
    auto first = store->addCollectionListener(path("troubleshoot_mac"), false, warmUp.handler());
    ASSERT_TRUE(pump([&] { return !warmUp.snapshots.empty(); }));
    first.remove();

    Received<QuerySnapshot> withMetadata;
    Received<QuerySnapshot> without;
    auto a = store->addCollectionListener(path("troubleshoot_mac"), true, withMetadata.handler());
    auto b = store->addCollectionListener(path("troubleshoot_mac"), false, without.handler());
    ASSERT_TRUE(pump([&] { return withMetadata.snapshots.size() == 2; }));
    settle();
    // The cache first; then the server, which holds the same: a change of the flag alone.
    ASSERT_EQ(withMetadata.snapshots.size(), 2u);
    EXPECT_TRUE(withMetadata.snapshots[0].metadata.isFromCache);
    EXPECT_FALSE(withMetadata.snapshots[1].metadata.isFromCache);
    EXPECT_TRUE(withMetadata.snapshots[1].documentChanges.empty());
    ASSERT_EQ(without.snapshots.size(), 1u);
    EXPECT_TRUE(without.snapshots[0].metadata.isFromCache);

    // A dropped connection: back to the cache's view, then the server's again.
    cloud().dropStreams();
    ASSERT_TRUE(pump([&] { return withMetadata.snapshots.size() == 4; }));
    EXPECT_TRUE(withMetadata.snapshots[2].metadata.isFromCache);
    EXPECT_FALSE(withMetadata.snapshots[3].metadata.isFromCache);
    EXPECT_EQ(without.snapshots.size(), 1u);
    a.remove();
    b.remove();
}

TEST_F(DocumentStoreTest, AReconnectionYieldsExactlyTheChangesMissed) {
    put("nc_mac/keep", {});
    put("nc_mac/change", {{"v", std::int64_t{1}}});
    put("nc_mac/drop", {});
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("nc_mac"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));
    const auto opened = cloud().streamsOpened();

    // Changes while no stream is open reach the client as one snapshot when it is back.
    service.setFault("GET", "/cloud/*", {.status = 503, .times = 2});
    cloud().dropStreams();
    executor->runUntil([] { return false; }, 200ms);
    put("nc_mac/change", {{"v", std::int64_t{2}}});
    cloud().removeDocument("nc_mac/drop");
    put("nc_mac/new", {});
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }));
    EXPECT_GT(cloud().streamsOpened(), opened);
    EXPECT_EQ(changes(received.snapshots[1]),
              (Changes{"removed drop", "modified change", "added new"}));
    EXPECT_TRUE(received.errors.empty());
    registration.remove();
}

TEST_F(DocumentStoreTest, AMalformedDocumentIsRefusedAndTheStoredOneKept) {
    put("nc_mac/a", {{"title", "good"}});
    put("nc_mac/b", {{"title", "B"}});
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("nc_mac"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));

    cloud().setRawDocument("nc_mac/a",
                           {{"name", "nc_mac/a"}, {"fields", {{"title", {{"string", 5}}}}}});
    cloud().setRawDocument("nc_mac/z", {{"name", "other/z"}, {"fields", nlohmann::json::object()}});
    put("nc_mac/b", {{"title", "B2"}});
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }));
    settle();
    ASSERT_EQ(received.snapshots.size(), 2u);
    EXPECT_EQ(changes(received.snapshots[1]), Changes{"modified b"});
    EXPECT_EQ(documentIDs(received.snapshots[1]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*received.snapshots[1].documents[0].field("title"), DocumentValue("good"));
    registration.remove();

    // The full state on a new connection refuses it too, and the cache kept the good one.
    Received<QuerySnapshot> again;
    auto second = store->addCollectionListener(path("nc_mac"), true, again.handler());
    ASSERT_TRUE(pump([&] { return again.snapshots.size() == 2; }));
    EXPECT_TRUE(again.snapshots[0].metadata.isFromCache);
    EXPECT_EQ(*again.snapshots[0].documents[0].field("title"), DocumentValue("good"));
    EXPECT_TRUE(again.snapshots[1].documentChanges.empty());
    second.remove();
}

TEST_F(DocumentStoreTest, ARemovedListenerIsQuietAndRemovingTwiceIsHarmless) {
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("nc_mac"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));
    ASSERT_TRUE(pump([&] { return cloud().openStreams() == 1; }));
    auto copy = registration;
    registration.remove();
    copy.remove();
    registration.remove();
    EXPECT_TRUE(copy.isRemoved());
    EXPECT_EQ(store->listenerCount(), 0u);
    put("nc_mac/late", {});
    settle();
    EXPECT_EQ(received.snapshots.size(), 1u);
    EXPECT_TRUE(pump([&] { return cloud().openStreams() == 0; })) << "the stream was closed";

    // Removed before it ever started: nothing at all.
    Received<QuerySnapshot> never;
    store->addCollectionListener(path("nc_mac"), false, never.handler()).remove();
    settle();
    EXPECT_TRUE(never.snapshots.empty());
}

TEST_F(DocumentStoreTest, ListeningWithoutASignInOrWithTheWrongPathKindEndsWithOneError) {
    Received<QuerySnapshot> unsigned_;
    auto a = store->addCollectionListener(path("nc_mac"), false, unsigned_.handler());
    Received<QuerySnapshot> wrongKind;
    auto b = store->addCollectionListener(path("nc_mac/doc"), false, wrongKind.handler());
    Received<DocumentSnapshot> wrongDocument;
    auto c = store->addDocumentListener(path("nc_mac"), false, wrongDocument.handler());
    EXPECT_TRUE(wrongKind.errors.empty()) << "errors come later, too";
    ASSERT_TRUE(pump([&] { return !unsigned_.errors.empty(); }));
    settle();
    ASSERT_EQ(unsigned_.errors.size(), 1u);
    EXPECT_EQ(unsigned_.errors[0].code, DocumentStoreError::unauthenticated);
    EXPECT_EQ(service.requests("GET", "/cloud/v1/projects/velmora-dev/listen/nc_mac").size(), 1u)
        << "no reconnection after a refusal";
    ASSERT_EQ(wrongKind.errors.size(), 1u);
    EXPECT_EQ(wrongKind.errors[0].code, DocumentStoreError::invalidArgument);
    ASSERT_EQ(wrongDocument.errors.size(), 1u);

    // A sign-in brings the refused listener back.
    ASSERT_FALSE(signIn());
    ASSERT_TRUE(pump([&] { return !unsigned_.snapshots.empty(); }));
    a.remove();
}

TEST_F(DocumentStoreTest, ListenersRecoverWhenTheServiceComesBackFromAnOutage) {
    struct Case {
        const char* name;
        bool tokenOutlivesTheRestart; // the logins' tokens do; a token the database issued not
    };
    for (const Case c : {Case{"token still accepted", true}, Case{"token forgotten", false}}) {
        SCOPED_TRACE(c.name);
        auto before = std::make_unique<devservice::DevService>();
        const int port = before->port();
        auto& firstCloud = before->state<devservice::CloudDocuments>();
        firstCloud.setDocument("nc_mac/before", DocumentWireFormat::encodeFields({}));
        auto outage = makeStore(before->url("/cloud"));
        outage->setPersistenceEnabled(false);
        const std::string token =
            c.tokenOutlivesTheRestart ? "demo-cloud-token" : firstCloud.issueCustomToken("u1");
        ASSERT_FALSE(signIn(outage, token));
        Received<QuerySnapshot> received;
        auto registration =
            outage->addCollectionListener(path("nc_mac"), false, received.handler());
        ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));

        // The service goes away mid-listen, and the listener keeps trying.
        before.reset();
        settle();
        devservice::DevService after({.port = port});
        after.state<devservice::CloudDocuments>().setDocument(
            "nc_mac/after", DocumentWireFormat::encodeFields({{"title", "back"}}));

        if (c.tokenOutlivesTheRestart) {
            // It forgot the session: the store signs in again and the listener resumes.
            ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }));
            EXPECT_EQ(changes(received.snapshots[1]), (Changes{"removed before", "added after"}));
            EXPECT_TRUE(received.errors.empty());
            EXPECT_EQ(after.requests("POST", "/cloud/v1/projects/velmora-dev/auth/signin").size(),
                      1u);
            // And it keeps delivering.
            after.state<devservice::CloudDocuments>().setDocument(
                "nc_mac/later", DocumentWireFormat::encodeFields({}));
            ASSERT_TRUE(pump([&] { return received.snapshots.size() == 3; }));
            EXPECT_EQ(changes(received.snapshots[2]), Changes{"added later"});
        } else {
            // Signing in again is refused: the listener ends with the error, once.
            ASSERT_TRUE(pump([&] { return !received.errors.empty(); }));
            settle();
            ASSERT_EQ(received.errors.size(), 1u);
            EXPECT_EQ(received.errors[0].code, DocumentStoreError::unauthenticated);
            EXPECT_EQ(received.snapshots.size(), 1u);
            EXPECT_EQ(after.requests("POST", "/cloud/v1/projects/velmora-dev/auth/signin").size(),
                      1u);
        }
        registration.remove();
        outage.reset();
    }
}

// A huge event (0.9 MB of 300,000 objects) is decoded off the main queue, which answers
// meanwhile, and its outcome comes back in the stream's order.
TEST_F(DocumentStoreTest, AHugeEventIsDecodedOffTheMainQueueInTheStreamsOrder) {
    auto decoder = std::make_shared<platform::SerialQueue>("test-decoder");
    auto decoding =
        makeStore(service.url("/cloud"), [&](auto& options) { options.decoder = decoder; });
    decoding->setPersistenceEnabled(false);
    ASSERT_FALSE(signIn(decoding));
    serveEvents("huge", [] {
        return event("state", R"({"documents": []})") +
               event("changes", documentsWith(R"({"name": "huge/a", "fields": {}})", 300000) +
                                    R"(, "removed": []})");
    });
    std::promise<void> gate;
    decoder->post([opened = gate.get_future().share()] { opened.wait(); });

    Received<QuerySnapshot> received;
    auto registration = decoding->addCollectionListener(path("huge"), false, received.handler());
    ASSERT_TRUE(pump([&] {
        return !service.requests("GET", "/cloud/v1/projects/velmora-dev/listen/huge").empty();
    }));
    // The main queue's clock stands still from here: no reconnection sends the events again.
    bool answered = false;
    executor->post([&] { answered = true; });
    EXPECT_TRUE(executor->runUntil([&] { return answered; }, 5s));
    executor->runUntil([] { return false; }, 500ms);
    EXPECT_TRUE(received.snapshots.empty()) << "the events wait for the decoder";

    gate.set_value();
    ASSERT_TRUE(executor->runUntil([&] { return received.snapshots.size() == 2; }, 120s))
        << "a generous bound, for the sanitizers' builds too";
    EXPECT_TRUE(changes(received.snapshots[0]).empty()) << "the state first";
    EXPECT_EQ(changes(received.snapshots[1]), Changes{"added a"});
    EXPECT_TRUE(received.errors.empty());
    registration.remove();
}

// A server that keeps sending what the listener refuses (here: it sends one such event and ends
// the stream, again and again) costs a line an event, and is asked less and less often until an
// event can be taken.
TEST_F(DocumentStoreTest, AStreamOfRefusedEventsBacksOffWithALineAnEvent) {
    struct Case {
        const char* name;
        std::string refused;
    };
    const std::vector<Case> cases = {
        {"ten thousand refused documents (30 KB)", documentsWith("", 10000) + "}"},
        {"an event that is not one", R"({"documents": 1})"},
    };
    // Reconnections as the application makes them: after up to a minute. Events are decoded on
    // the main queue here, so that none waits for another thread while its virtual clock runs.
    store = makeStore(service.url("/cloud"), [&](auto& options) {
        options.backoff.maximum = 60s;
        options.decoder = executor;
    });
    ASSERT_FALSE(signIn());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "flood" + std::to_string(&c - cases.data());
        const std::string listenPath = "/cloud/v1/projects/velmora-dev/listen/" + target;
        auto good = std::make_shared<std::atomic<bool>>(false);
        serveEvents(target, [good, refused = c.refused, target] {
            return event("state", *good ? R"({"documents": [{"name": ")" + target +
                                              R"(/ok", "fields": {}}]})"
                                        : refused);
        });
        testing::internal::CaptureStdout();
        Received<QuerySnapshot> received;
        auto registration = store->addCollectionListener(path(target), false, received.handler());
        runAMinute();
        const std::size_t connections = service.requests("GET", listenPath).size();
        std::istringstream log(testing::internal::GetCapturedStdout());
        std::size_t lines = 0;
        for (std::string line; std::getline(log, line);) {
            if (line.find(target) == std::string::npos)
                continue;
            ++lines;
            EXPECT_LT(line.size(), 300u) << line.substr(0, 300);
        }
        // The delay doubles from the server's 0.5 s: 0.5, 1, 2, 4 ... (every 0.5 s: 120).
        EXPECT_GE(connections, 3u);
        EXPECT_LE(connections, 10u);
        EXPECT_LE(lines, 2 * connections);
        EXPECT_TRUE(received.snapshots.empty());

        // Good content again: the next connection brings it, and the delay starts afresh.
        good->store(true);
        ASSERT_TRUE(pump([&] { return !received.snapshots.empty(); }, 150));
        const auto later = [&, before = service.requests("GET", listenPath).size()] {
            return service.requests("GET", listenPath).size() >= before + 4;
        };
        for (int step = 0; step < 20 && !later(); ++step) {
            executor->runUntil(later, 200ms);
            executor->advance(500ms);
        }
        EXPECT_TRUE(later()) << "four more connections within 10 s, not a minute";
        EXPECT_EQ(changes(received.snapshots[0]), Changes{"added ok"});
        registration.remove();
    }
}

// The same refused content, in 10 events or in 100,000, alone or followed by an event that is
// taken: in a simulated minute the many events cost no more lines and no more connections than
// the few, and the back-off keeps growing.
TEST_F(DocumentStoreTest, RefusedContentCostsTheSameHoweverItIsSplit) {
    store = makeStore(service.url("/cloud"), [&](auto& options) {
        options.backoff.maximum = 60s;
        options.decoder = executor;
    });
    ASSERT_FALSE(signIn());
    struct Cost {
        std::size_t connections = 0;
        std::size_t lines = 0;
    };
    const auto minuteOf = [&](const std::string& target, int events, bool thenTaken) {
        std::string text = "retry: 500\n\n";
        for (int i = 0; i < events; ++i)
            text += "event: state\ndata: {\"documents\": [{}]}\n\n";
        if (thenTaken)
            text += event("state",
                          R"({"documents": [{"name": ")" + target + R"(/ok", "fields": {}}]})");
        serveEvents(target, [text] { return text; });
        testing::internal::CaptureStdout();
        Received<QuerySnapshot> received;
        auto registration = store->addCollectionListener(path(target), false, received.handler());
        runAMinute();
        registration.remove();
        Cost cost;
        cost.connections =
            service.requests("GET", "/cloud/v1/projects/velmora-dev/listen/" + target).size();
        std::istringstream log(testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(log, line);)
            cost.lines += line.find(target + ":") != std::string::npos;
        EXPECT_EQ(received.snapshots.size(), thenTaken ? 1u : 0u) << target;
        return cost;
    };
    for (const bool thenTaken : {false, true}) {
        SCOPED_TRACE(thenTaken ? "then an event that is taken" : "refused events alone");
        const std::string suffix = thenTaken ? "-taken" : "";
        const Cost few = minuteOf("few" + suffix, 10, thenTaken);
        // (Fewer under a sanitizer, to keep within the time of a test.)
        const Cost many =
            minuteOf("many" + suffix, 100000 / testsupport::sanitizerSlowdown(), thenTaken);
        // The delay doubles from the server's 0.5 s: 0.5, 1, 2, 4 ... (every 0.5 s: 120).
        EXPECT_LE(few.connections, 10u);
        EXPECT_LE(few.lines, 2 * few.connections);
        EXPECT_LE(many.connections, few.connections);
        EXPECT_LE(many.lines, few.lines);
    }
}

// Events that wait together (here, held up by the decoder) make one snapshot of what they
// changed between them, and one cache write; the end of the stream, which turns the listener
// back to the cache, is a snapshot of its own after it.
TEST_F(DocumentStoreTest, EventsThatWaitTogetherMakeOneSnapshotOfTheirNetChanges) {
    auto decoder = std::make_shared<platform::SerialQueue>("test-decoder");
    auto cacheQueue = std::make_shared<platform::SerialQueue>("test-cache");
    auto batching = makeStore(service.url("/cloud"), [&](auto& options) {
        options.decoder = decoder;
        options.cacheQueue = cacheQueue;
    });
    ASSERT_FALSE(signIn(batching));
    const auto named = [](const std::string& id, const std::string& title) {
        return R"({"name": "batch/)" + id + R"(", "fields": {"title": {"string": ")" + title +
               R"("}}})";
    };
    const auto changed = [](const std::string& documents, const std::string& removed) {
        return R"({"documents": [)" + documents + R"(], "removed": [)" + removed + "]}";
    };
    serveEvents("batch", [=] {
        return event("state",
                     R"({"documents": [)" + named("a", "A") + "," + named("b", "B") + "]}") +
               event("changes", changed(named("c", "C"), "")) +
               event("changes", changed(named("a", "A2"), R"("batch/b")")) +
               event("changes", changed(named("d", "D"), "")) +
               event("changes", changed("", R"("batch/d")"));
    });
    std::promise<void> gate;
    decoder->post([opened = gate.get_future().share()] { opened.wait(); });
    Received<QuerySnapshot> received;
    auto registration = batching->addCollectionListener(path("batch"), true, received.handler());
    ASSERT_TRUE(pump([&] {
        return !service.requests("GET", "/cloud/v1/projects/velmora-dev/listen/batch").empty();
    }));
    // The clock stands still from here: the stream ends, and no reconnection comes.
    executor->runUntil([] { return false; }, 500ms);
    gate.set_value();
    decoder->sync([] {});
    ASSERT_TRUE(executor->runUntil([&] { return received.snapshots.size() == 2; }, 10s));
    executor->runUntil([] { return false; }, 300ms);
    ASSERT_EQ(received.snapshots.size(), 2u);
    EXPECT_FALSE(received.snapshots[0].metadata.isFromCache);
    EXPECT_EQ(changes(received.snapshots[0]), (Changes{"added a", "added c"}));
    EXPECT_EQ(*received.snapshots[0].documents[0].field("title"), DocumentValue("A2"));
    EXPECT_TRUE(received.snapshots[1].metadata.isFromCache);
    EXPECT_TRUE(received.snapshots[1].documentChanges.empty());
    registration.remove();

    cacheQueue->sync([] {});
    const auto cached =
        DocumentCache(home.path() / "data" / "cache" / "CloudDocuments.sqlite").load(path("batch"));
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->size(), 2u);
    EXPECT_EQ(*cached->at(0).field("title"), DocumentValue("A2"));
    EXPECT_EQ(cached->at(1).documentID(), "c");
}

// An event one byte over the cap is refused with a line, and the stream is opened again less
// and less often; one at the cap is taken.
TEST_F(DocumentStoreTest, AListenEventOverTheCapIsRefusedAndOneAtTheCapTaken) {
    // An event's size is that of its lines: "event: state" and "data: " with the data. The
    // padding is white space, which costs the JSON reader nothing.
    const auto eventOfSize = [](std::size_t size, const std::string& id) {
        const std::string head =
            R"({"documents": [{"name": "capped/)" + id + R"(", "fields": {}}])";
        const std::string tail = "}";
        const std::size_t lines = std::string("event: state").size() +
                                  std::string("data: ").size() + head.size() + tail.size();
        return "retry: 500\n\nevent: state\ndata: " + head + std::string(size - lines, ' ') + tail +
               "\n\n";
    };
    store = makeStore(service.url("/cloud"), [&](auto& options) {
        options.backoff.maximum = 60s;
        options.decoder = executor;
    });
    ASSERT_FALSE(signIn());
    auto over = std::make_shared<std::atomic<bool>>(true);
    const std::string overCap = eventOfSize(HttpDocumentStore::maxEventSize + 1, "over");
    const std::string atCap = eventOfSize(HttpDocumentStore::maxEventSize, "at");
    auto written = std::make_shared<std::atomic<std::size_t>>(0);
    serveEvents(
        "capped", [=] { return *over ? overCap : atCap; }, written);
    const auto opened = [&] {
        return service.requests("GET", "/cloud/v1/projects/velmora-dev/listen/capped").size();
    };
    testing::internal::CaptureStdout();
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("capped"), false, received.handler());
    // A simulated minute whose clock stands still while an event is on its way (8 MiB take a
    // while under a sanitizer), so that its delays are those between connections.
    for (int step = 0; step < 120; ++step) {
        executor->runUntil([&] { return *written == opened(); },
                           testsupport::scaledForSanitizer(5s));
        executor->runUntil([] { return false; }, 20ms);
        executor->advance(500ms);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    const auto connections = opened();
    const std::string line = "capped: refused an event over 32 MiB";
    std::size_t lines = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++lines;
    EXPECT_TRUE(received.snapshots.empty());
    EXPECT_GE(connections, 3u);
    EXPECT_LE(connections, 10u);
    // A line a connection (the last one's may still be on its way).
    EXPECT_LE(lines, connections);
    EXPECT_GE(lines + 1, connections);

    // The next connection, after the delay the refusals left, takes the event at the cap: the
    // clock again stands still while it is on its way and while it is decoded.
    over->store(false);
    const auto taken = [&] { return !received.snapshots.empty(); };
    for (std::size_t step = 0, seen = opened(); step < 240 && !taken(); ++step) {
        if (opened() > seen) {
            seen = opened();
            executor->runUntil([&] { return *written == opened(); },
                               testsupport::scaledForSanitizer(5s));
            executor->runUntil(taken, testsupport::scaledForSanitizer(30s));
            continue;
        }
        executor->runUntil(taken, 20ms);
        executor->advance(500ms);
    }
    ASSERT_TRUE(taken());
    EXPECT_EQ(changes(received.snapshots[0]), Changes{"added at"});
    registration.remove();
}

// A listener whose decoding falls behind holds its stream back: while the events it has read but
// not yet applied fill its bound, it reads no more, so the service can write no more than that
// and what the connection buffers; once decoding goes on, every event is taken.
TEST_F(DocumentStoreTest, AListenerThatFallsBehindHoldsItsStreamBackAndMissesNothing) {
    // What the connection buffers: the kernel grows the receiving socket's buffer and the sending
    // one's up to these limits (32 MiB to receive on a recent kernel), and a piece of an event is
    // on its way through the client.
    const auto receiveBuffer = testsupport::tcpBufferLimit("tcp_rmem");
    const auto sendBuffer = testsupport::tcpBufferLimit("tcp_wmem");
    ASSERT_TRUE(receiveBuffer && sendBuffer) << "the kernel's TCP buffer limits";
    const std::string pad(1 << 20, 'p');
    const std::size_t bound =
        HttpDocumentStore::maxUnhandledEventBytes + *receiveBuffer + *sendBuffer + 2 * pad.size();
    // Of 1 MiB each: well past what the listener and the connection may hold.
    const int count = int(bound / pad.size()) + 32;

    auto decoder = std::make_shared<platform::SerialQueue>("test-decoder");
    store = makeStore(service.url("/cloud"), [&](auto& options) { options.decoder = decoder; });
    ASSERT_FALSE(signIn());
    auto flood = std::make_shared<std::atomic<bool>>(false);
    auto written = std::make_shared<std::atomic<int>>(0);
    // Inside a write, or the last one failed (held back past the service's time-out).
    auto writing = std::make_shared<std::atomic<bool>>(false);
    service.addRoute(
        {.method = "GET",
         .path = std::string("/cloud/v1/projects/") + devservice::CloudDocuments::projectId +
                 "/listen/flood",
         .handler = [=](const devservice::Request&) {
             devservice::Response response;
             response.contentType = "text/event-stream";
             response.stream = [=](const devservice::StreamWriter& write) {
                 const int n = *written;
                 if (n == count)
                     return false;
                 if (n == 1 && !*flood) { // the first event alone, until the test says so
                     std::this_thread::sleep_for(10ms);
                     return true;
                 }
                 const std::string data = R"({"documents": [{"name": "flood/d", "fields": )"
                                          R"({"n": {"integer": )" +
                                          std::to_string(n) + R"(}}}], "pad": ")" + pad + "\"}";
                 *writing = true;
                 if (!write("retry: 60000\nevent: state\ndata: " + data + "\n\n"))
                     return false;
                 *writing = false;
                 ++*written;
                 return true;
             };
             return response;
         }});
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("flood"), false, received.handler());
    ASSERT_TRUE(pump([&] { return !received.snapshots.empty(); }, 600));

    // No assertion may end the row until decoding goes on again.
    std::promise<void> resume;
    decoder->post([held = resume.get_future().share()] { held.wait(); });
    *flood = true;
    // The service writes until the stream holds it back: it then waits inside a write for as
    // long as decoding stands still. (One that a busy machine merely keeps from running is not
    // inside a write.)
    const auto heldBack = [&] {
        const int before = *written;
        executor->runUntil([&] { return *written != before; }, 1s);
        return *written == count || (*written == before && *writing);
    };
    bool held = false;
    for (int second = 0; second < 120 && !held; ++second)
        held = heldBack();
    const int writtenWhileHeld = *written;
    resume.set_value();
    EXPECT_TRUE(held);
    EXPECT_LT(std::size_t(writtenWhileHeld - 1) * pad.size(), bound);

    const auto last = [&] {
        const auto& documents = received.snapshots.back().documents;
        return documents.empty() ? nullptr : documents[0].field("n");
    };
    // About 100 MiB to decode, on a machine that may be busy with much else. The service counts
    // an event once its write has returned, which may be after the listener has taken it.
    ASSERT_TRUE(
        pump([&] { return last() && *last() == DocumentValue(count - 1) && *written == count; },
             1200 * testsupport::sanitizerSlowdown()));
    EXPECT_TRUE(received.errors.empty());
    registration.remove();
}

// Events that come while a batch is with the decoder wait as their text, which takes less than
// their decoding: the decoder has one batch at a time, and every event is taken in order.
TEST_F(DocumentStoreTest, EventsWaitAsTextWhileTheDecoderHasABatch) {
    // The decoder, counting what is sent to it.
    struct Counting final : platform::Executor {
        std::shared_ptr<platform::SerialQueue> queue =
            std::make_shared<platform::SerialQueue>("test-decoder");
        std::atomic<int> posted = 0;
        void post(platform::Task task) override {
            ++posted;
            queue->post(std::move(task));
        }
        std::shared_ptr<platform::Timer> postAfter(platform::SteadyClock::duration delay,
                                                   platform::Task task) override {
            return queue->postAfter(delay, std::move(task));
        }
        std::shared_ptr<platform::Timer> scheduleRepeating(platform::SteadyClock::duration interval,
                                                           platform::Task task) override {
            return queue->scheduleRepeating(interval, std::move(task));
        }
        platform::SteadyClock::time_point now() const override { return queue->now(); }
        bool isCurrent() const override { return queue->isCurrent(); }
    };
    auto decoder = std::make_shared<Counting>();
    store = makeStore(service.url("/cloud"), [&](auto& options) { options.decoder = decoder; });
    store->setPersistenceEnabled(false);
    ASSERT_FALSE(signIn());
    constexpr int count = 3;
    auto go = std::make_shared<std::atomic<bool>>(false);
    auto written = std::make_shared<std::atomic<int>>(0);
    service.addRoute({.method = "GET",
                      .path = std::string("/cloud/v1/projects/") +
                              devservice::CloudDocuments::projectId + "/listen/batches",
                      .handler = [=](const devservice::Request&) {
                          devservice::Response response;
                          response.contentType = "text/event-stream";
                          // The state, then each change in a write of its own once the test says
                          // so.
                          response.stream = [=](const devservice::StreamWriter& write) {
                              const int n = *written;
                              std::this_thread::sleep_for(50ms);
                              if (n > count || (n == 1 && !*go))
                                  return n <= count;
                              const std::string text =
                                  n == 0 ? event("state", R"({"documents": []})")
                                         : event("changes",
                                                 R"({"documents": [{"name": "batches/c)" +
                                                     std::to_string(n) +
                                                     R"(", "fields": {}}], "removed": []})");
                              if (!write(text))
                                  return false;
                              ++*written;
                              return true;
                          };
                          return response;
                      }});
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("batches"), false, received.handler());
    ASSERT_TRUE(pump([&] { return !received.snapshots.empty(); }));

    std::promise<void> resume;
    decoder->queue->post([held = resume.get_future().share()] { held.wait(); });
    const int before = decoder->posted;
    *go = true;
    ASSERT_TRUE(executor->runUntil([&] { return *written == count + 1; }, 10s));
    executor->runUntil([] { return false; }, 300ms);
    EXPECT_EQ(decoder->posted - before, 1) << "the others wait as text";

    resume.set_value();
    ASSERT_TRUE(pump([&] { return received.snapshots.back().documents.size() == count; }));
    Changes taken;
    for (std::size_t i = 1; i < received.snapshots.size(); ++i)
        for (const auto& change : changes(received.snapshots[i]))
            taken.push_back(change);
    EXPECT_EQ(taken, (Changes{"added c1", "added c2", "added c3"}));
    EXPECT_TRUE(received.errors.empty());
    registration.remove();
}

// A listener that takes a flood of 200,000 empty states, or of 20,000 changes that add and
// remove one message in turn, ends in the latest state, and each snapshot's changes lead from
// the previous one to its documents. (How late the flood leaves the main queue is measured by
// bench_cloud_flood.)
TEST_F(DocumentStoreTest, AFloodOfEventsEndsInTheLatestStateWithEveryChangeInOrder) {
    const auto named = [](const std::string& target, const std::string& id) {
        return R"({"name": ")" + target + "/" + id +
               R"(", "fields": {"title": {"string": "Hello"}, "message": {"string": "A message"}}})";
    };
    std::string states = "retry: 500\n\n";
    for (int i = 0; i < 200000; ++i)
        states += "event: state\ndata: {\"documents\": []}\n\n";
    states += "event: state\ndata: {\"documents\": [" + named("states", "end") + "]}\n\n";
    std::string changes = "retry: 500\n\nevent: state\ndata: {\"documents\": []}\n\n";
    for (int i = 0; i < 20000; ++i)
        changes += i % 2 ? "event: changes\ndata: {\"documents\": [], \"removed\": "
                           "[\"changes/m\"]}\n\n"
                         : "event: changes\ndata: {\"documents\": [" + named("changes", "m") +
                               "], \"removed\": []}\n\n";
    changes += "event: changes\ndata: {\"documents\": [" + named("changes", "end") +
               "], \"removed\": []}\n\n";
    for (const auto& [target, text] :
         {std::pair{"states", states}, std::pair{"changes", changes}}) {
        SCOPED_TRACE(target);
        serveEvents(target, [text = text] { return text; });
        auto mainQueue = std::make_shared<platform::SerialQueue>("test-main");
        auto flooded =
            makeStore(service.url("/cloud"), [&](auto& options) { options.executor = mainQueue; });
        std::promise<std::optional<platform::Error>> signedIn;
        mainQueue->post([&] {
            flooded->signInWithCustomToken(cloud().issueCustomToken("u1"),
                                           [&](auto error) { signedIn.set_value(error); });
        });
        ASSERT_FALSE(signedIn.get_future().get());

        std::promise<void> ended;
        bool endSeen = false;
        std::set<std::string> held;
        ListenerRegistration registration;
        mainQueue->sync([&] {
            registration = flooded->addCollectionListener(
                path(target), false, [&](const auto& snapshot, const auto&) {
                    if (!snapshot)
                        return;
                    for (const auto& change : snapshot->documentChanges) {
                        const auto id = change.document.documentID();
                        const bool was = held.count(id);
                        EXPECT_EQ(was, change.type != DocumentChange::Type::Added) << id;
                        if (change.type == DocumentChange::Type::Removed)
                            held.erase(id);
                        else
                            held.insert(id);
                    }
                    const auto ids = documentIDs(*snapshot);
                    EXPECT_EQ(held, std::set<std::string>(ids.begin(), ids.end()));
                    if (held.count("end") && !std::exchange(endSeen, true))
                        ended.set_value();
                });
        });
        EXPECT_EQ(ended.get_future().wait_for(120s), std::future_status::ready);
        mainQueue->sync([&] {
            registration.remove();
            flooded.reset();
        });
        mainQueue->stop();
    }
}

// A cache that had to start afresh while the listener runs (its file was damaged) gets the
// listener's whole view with the next change, not that change alone.
TEST_F(DocumentStoreTest, ACacheStartedAfreshGetsTheWholeViewWithTheNextChange) {
    for (int i = 0; i < 300; ++i)
        put("troubleshoot_mac/e" + std::to_string(1000 + i), {{"message", std::string(40, 'm')}});
    auto cacheQueue = std::make_shared<platform::SerialQueue>("test-cache");
    store =
        makeStore(service.url("/cloud"), [&](auto& options) { options.cacheQueue = cacheQueue; });
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> received;
    auto registration =
        store->addCollectionListener(path("troubleshoot_mac"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));
    const auto file = home.path() / "data" / "cache" / "CloudDocuments.sqlite";
    cacheQueue->sync([&] { testsupport::garbleTable(file, "documents"); });

    testing::internal::CaptureStdout();
    for (const std::string id : {"e1000", "new"}) {
        const auto before = received.snapshots.size();
        put("troubleshoot_mac/" + id, {{"message", "changed"}});
        ASSERT_TRUE(pump([&] { return received.snapshots.size() == before + 1; }));
        cacheQueue->sync([] {});
    }
    testing::internal::GetCapturedStdout();
    registration.remove();
    EXPECT_EQ(testsupport::movedAside(file).size(), 1u);
    const auto cached = DocumentCache(file).load(path("troubleshoot_mac"));
    ASSERT_TRUE(cached) << "the change alone stored nothing";
    EXPECT_EQ(cached->size(), 301u);
}

// A quit while the cache is slow to write: the store's end waits for the write on its way and
// for every change flushed meanwhile, none of it left to a main queue that runs no more.
TEST_F(DocumentStoreTest, AQuitWaitsForEveryFlushedChange) {
    put("nc_mac/a", {{"title", "A"}});
    ASSERT_FALSE(signIn());
    Received<QuerySnapshot> received;
    auto registration = store->addCollectionListener(path("nc_mac"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));
    {
        testsupport::WriteLock slowDisk(cacheFile());
        put("nc_mac/b", {{"title", "B"}});
        ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }));
        cloud().removeDocument("nc_mac/a");
        put("nc_mac/c", {{"title", "C"}});
        ASSERT_TRUE(pump([&] {
            return documentIDs(received.snapshots.back()).front() == "b" &&
                   received.snapshots.back().documents.size() == 2;
        }));
    }
    store.reset(); // as at a quit: nothing runs on the main queue any more
    const auto cached = DocumentCache(cacheFile()).load(path("nc_mac"));
    ASSERT_TRUE(cached);
    std::vector<std::string> ids;
    for (const auto& document : *cached)
        ids.push_back(document.documentID());
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "c"}));
}

// An event that would take a listener's view past its bound, in documents or in what they take
// in memory, is refused whole and told as one too large; the listener goes on, and the next
// event taken brings a snapshot of its changes alone.
TEST_F(DocumentStoreTest, AnEventThatWouldTakeTheViewPastItsBoundIsRefusedAndTheListenerGoesOn) {
    const auto named = [](const std::string& target, const std::string& id,
                          const std::string& title) {
        return R"({"name": ")" + target + "/" + id + R"(", "fields": {"title": {"string": ")" +
               title + R"("}}})";
    };
    // `count` documents numbered from `first`, with titles of `length` characters.
    const auto documents = [&](const std::string& target, int first, int count,
                               std::size_t length) {
        std::string list;
        for (int i = first; i < first + count; ++i)
            list += (list.empty() ? "" : ",") +
                    named(target, "d" + std::to_string(i), std::string(length, 't'));
        return list;
    };
    const auto added = [](const std::string& list) {
        return event("changes", R"({"documents": [)" + list + R"(], "removed": []})");
    };
    struct Case {
        std::string target;
        std::string taken;   // the events within the bound
        std::string refused; // the one past it
        std::size_t documents;
        std::string refusedId; // one of its documents
    };
    const std::size_t most = HttpDocumentStore::maxCollectionDocuments;
    const Case cases[] = {
        {"many", event("state", R"({"documents": [)" + documents("many", 0, int(most), 1) + "]}"),
         added(named("many", "past", "t")), most, "past"},
        // Titles of 1 MiB: 30 in an event, 60 within the bound, 65 past it.
        {"large",
         event("state", R"({"documents": [)" + documents("large", 0, 30, 1 << 20) + "]}") +
             added(documents("large", 30, 30, 1 << 20)),
         added(documents("large", 60, 5, 1 << 20)), 60, "d60"},
    };
    testing::internal::CaptureStdout();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.target);
        // The last event, a change within the bound, comes once the refused one was told.
        auto last = std::make_shared<std::atomic<bool>>(false);
        service.addRoute({.method = "GET",
                          .path = std::string("/cloud/v1/projects/") +
                                  devservice::CloudDocuments::projectId + "/listen/" + test.target,
                          .handler = [&test, last, target = test.target,
                                      change = added(named(test.target, "d0", "changed"))](
                                         const devservice::Request&) {
                              devservice::Response response;
                              response.contentType = "text/event-stream";
                              response.stream = [&test, last, change,
                                                 sent = std::make_shared<bool>(false)](
                                                    const devservice::StreamWriter& write) {
                                  if (!*sent) {
                                      *sent = true;
                                      return write(test.taken) && write(test.refused);
                                  }
                                  if (!*last) {
                                      std::this_thread::sleep_for(10ms);
                                      return true;
                                  }
                                  write(change);
                                  return false;
                              };
                              return response;
                          }});
        Received<QuerySnapshot> received;
        auto registration =
            store->addCollectionListener(path(test.target), false, received.handler());
        // The clock stands still: no reconnection comes.
        ASSERT_TRUE(executor->runUntil([&] { return !received.errors.empty(); },
                                       testsupport::scaledForSanitizer(60s)));
        *last = true;
        ASSERT_TRUE(executor->runUntil(
            [&] {
                return !received.snapshots.empty() &&
                       changes(received.snapshots.back()) == Changes{"modified d0"};
            },
            testsupport::scaledForSanitizer(60s)));
        ASSERT_EQ(received.errors.size(), 1u);
        EXPECT_EQ(received.errors[0].code, DocumentStoreError::resourceExhausted);
        const auto& view = received.snapshots.back().documents;
        EXPECT_EQ(view.size(), test.documents);
        EXPECT_EQ(view.find(test.refusedId), nullptr);
        EXPECT_LE(view.footprint(), HttpDocumentStore::maxCollectionBytes);
        registration.remove();
    }
    const std::string log = testing::internal::GetCapturedStdout();
    for (const auto& line : {"many: refused an event: the view would hold 50001 documents",
                             "large: refused an event: the view would hold 65 documents"})
        EXPECT_NE(log.find(line), std::string::npos) << log;
}

// The cache records whether a target's listener ended with all it delivered written. After one
// that did, the server's state that changes nothing brings no snapshot (the replay stands);
// after one that did not (the cache left as a kill leaves it: its last write never made), it
// brings one without changes, so that the owner can take the view whole.
TEST_F(DocumentStoreTest, AfterAListenerThatDidNotEndCleanlyTheServersFirstStateIsDelivered) {
    put("nc_mac/a", {{"title", "A"}});
    ASSERT_FALSE(signIn());
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended cleanly");
        {
            auto cacheQueue = std::make_shared<platform::ManualExecutor>();
            auto first = makeStore(service.url("/cloud"),
                                   [&](auto& options) { options.cacheQueue = cacheQueue; });
            Received<QuerySnapshot> received;
            auto registration =
                first->addCollectionListener(path("nc_mac"), false, received.handler());
            ASSERT_TRUE(pump([&] {
                cacheQueue->runUntilIdle();
                return !received.snapshots.empty() && cloud().openStreams() == 1;
            }));
            registration.remove();
            if (killed)
                cacheQueue->shutdown(); // its last write is never made
            else
                cacheQueue->runUntilIdle();
        }
        ASSERT_TRUE(pump([&] { return cloud().openStreams() == 0; }));
        auto next = makeStore(service.url("/cloud"));
        Received<QuerySnapshot> received;
        auto registration = next->addCollectionListener(path("nc_mac"), false, received.handler());
        ASSERT_TRUE(pump([&] { return !received.snapshots.empty(); }));
        ASSERT_TRUE(pump([&] { return cloud().openStreams() == 1; }));
        settle();
        ASSERT_EQ(received.snapshots.size(), killed ? 2u : 1u);
        EXPECT_TRUE(received.snapshots[0].metadata.isFromCache);
        EXPECT_EQ(changes(received.snapshots[0]), Changes{"added a"});
        if (killed) {
            EXPECT_FALSE(received.snapshots[1].metadata.isFromCache);
            EXPECT_TRUE(received.snapshots[1].documentChanges.empty());
            EXPECT_EQ(received.snapshots[1].documents.size(), 1u);
        }
        registration.remove();
        next.reset(); // its last write made
    }
}
