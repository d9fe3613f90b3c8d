#include "platform/dispatch/SerialQueue.h"
#include "tests/app/cloud/DocumentStoreTestSupport.h"
#include "tests/support/AllocationFailure.h"

#include <atomic>

using namespace cloudtest;

// An event whose decoding runs out of memory is refused with a line; the listener keeps its
// previous snapshot and takes the event when it comes again.
TEST_F(DocumentStoreTest, ADecodeThatRunsOutOfMemoryRefusesTheEventAndTheListenerGoesOn) {
    auto decoder = std::make_shared<platform::SerialQueue>("test-decoder");
    auto decoding =
        makeStore(service.url("/cloud"), [&](auto& options) { options.decoder = decoder; });
    ASSERT_FALSE(signIn(decoding));
    const auto named = [](const std::string& id) {
        return R"({"name": "big/)" + id + R"(", "fields": {}})";
    };
    // Second: a state with another document and 100,000 empty objects (a few MB decoded).
    std::string wide = R"({"documents": [)" + named("a") + "," + named("b") + R"(], "pad": [{})";
    for (int i = 0; i < 100000; ++i)
        wide += ",{}";
    wide += "]}";
    auto second = std::make_shared<std::atomic<bool>>(false);
    serveEvents("big", [=] {
        return "retry: 500\nevent: state\ndata: " +
               (*second ? wide : R"({"documents": [)" + named("a") + "]}") + "\n\n";
    });
    Received<QuerySnapshot> received;
    auto registration =
        decoding->addCollectionListener(*DocumentPath::parse("big"), false, received.handler());
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 1; }));

    const auto failed = testsupport::failedAllocations();
    decoder->sync([] { testsupport::runOutOfMemoryAfter(1 << 20); });
    second->store(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }, 150));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::failedAllocations(), failed + 1);
    EXPECT_NE(log.find("big: ignored an event: event: not JSON: too large to parse in the memory "
                       "available"),
              std::string::npos)
        << log;
    // The refused event changed nothing: the next snapshot is the one that took it.
    EXPECT_EQ(changes(received.snapshots[1]), std::vector<std::string>{"added b"});
    EXPECT_TRUE(received.errors.empty());
    registration.remove();
}
