/*
 * Checks that readers never see part of a transaction while another thread commits. The threads
 * share only two atomics: done, which ends the readers, and failures, which counts problems until
 * the main thread checks it after the joins.
 */
#include "tests/platform/objectstore/ToyRecords.h"

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

using namespace toy;

namespace {

using ThreadingTest = StoreTest;

// One writer and two readers, each with its own store on the file. Every transaction adds two
// resolvers, so a reader that ever saw half a transaction would see an odd count.
TEST_F(ThreadingTest, ReadersOnTwoThreadsSeeWholeTransactionsWhileOneThreadWrites) {
    constexpr int transactions = 150;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};

    auto reader = [&] {
        auto own = openStore();
        std::size_t last = 0;
        int reads = 0;
        // A reader goes on until the writer has finished and it has made five successful reads
        // itself, so one that starts late still checks something.
        while (!done.load() || reads < 5) {
            const auto found = own->objects<Resolver>();
            if (!found.ok()) {
                ++failures;
                continue;
            }
            const auto& resolvers = found.value();
            bool whole = resolvers.size() % 2 == 0 && resolvers.size() >= last;
            // Transaction i adds 2i and 2i + 1, so two transactions must read as 0, 1, 2, 3
            // without a gap.
            for (std::size_t i = 0; i < resolvers.size(); ++i)
                whole = whole && resolvers[i]->resolverId == static_cast<std::int64_t>(i);
            if (!whole)
                ++failures;
            last = resolvers.size();
            ++reads;
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    std::thread writer([&] {
        auto own = openStore();
        for (int i = 0; i < transactions; ++i) {
            const auto error = own->write([&](os::WriteTransaction& tx) {
                tx.add(resolver(2 * i));
                tx.add(resolver(2 * i + 1));
            });
            if (error)
                ++failures;
        }
        // Set even after failed writes; otherwise the readers would never end.
        done = true;
    });
    writer.join();
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(all<Resolver>().size(), 2u * transactions);
}

} // namespace
