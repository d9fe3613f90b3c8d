#include "platform/dispatch/SerialQueue.h"
#include "tests/app/cloud/DocumentStoreTestSupport.h"
#include "tests/support/AllocationFailure.h"

#include <atomic>
#include <cstdio>

using namespace cloudtest;

// An event whose decoding runs out of memory is refused as too large, with a line that names the
// collection and the event's size; the listener hears of it, keeps its previous snapshot, goes
// on, and takes the event when it comes again.
TEST_F(DocumentStoreTest, ADecodeThatRunsOutOfMemoryRefusesTheEventAndTheListenerGoesOn) {
    auto decoder = std::make_shared<platform::SerialQueue>("test-decoder");
    auto decoding =
        makeStore(service.url("/cloud"), [&](auto& options) { options.decoder = decoder; });
    ASSERT_FALSE(signIn(decoding));
    const auto named = [](const std::string& id) {
        return R"({"name": "big/)" + id + R"(", "fields": {"title": {"string": "A message )" +
               std::string(40, 't') + R"("}}})";
    };
    // Second: a state with 3,000 documents (some 300 KB of text, more decoded).
    std::string wide = R"({"documents": [)" + named("a");
    for (int i = 0; i < 3000; ++i)
        wide += "," + named("b" + std::to_string(i));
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
    decoder->sync([] { testsupport::runOutOfMemoryAfter(64 << 10); });
    second->store(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(pump([&] { return received.snapshots.size() == 2; }, 150));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::failedAllocations(), failed + 1);
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MiB", double(wide.size()) / (1 << 20));
    EXPECT_NE(log.find(std::string("big: refused an event of ") + size +
                       ": too large to decode in the memory available"),
              std::string::npos)
        << log;
    ASSERT_EQ(received.errors.size(), 1u);
    EXPECT_EQ(received.errors[0].code, DocumentStoreError::resourceExhausted);
    // The refused event changed nothing: the next snapshot is the one that took it.
    EXPECT_EQ(changes(received.snapshots[1]).size(), 3000u);
    EXPECT_EQ(received.snapshots[1].documents.size(), 3001u);
    registration.remove();
}
