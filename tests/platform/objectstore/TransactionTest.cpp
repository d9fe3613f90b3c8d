/*
 * Checks when a write of the object store takes effect, when it is undone and how its outcome is
 * reported. Most cases arm the shared fault injector, run a write or a batch, then compare the
 * returned error with what the store holds afterwards. A second store opened on the same file
 * shows what is committed, while reads through the writing store also see changes still pending.
 * Fault counts start when failAt() is called, so the order of arming and writing decides which
 * transaction is struck.
 */
#include "tests/platform/objectstore/ToyRecords.h"

#include <gmock/gmock.h>

using namespace toy;
using os::FaultPoint;
using os::ObjectStoreError;
using os::WriteTransaction;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using TransactionTest = StoreTest;

TEST_F(TransactionTest, TheCompletionRunsOnceAfterTheCommit) {
    auto reader = openStore(); // a second connection sees only committed data
    int calls = 0;
    store->write([](WriteTransaction& tx) { tx.add(site("A")); },
                 [&](const std::optional<platform::Error>& error) {
                     ++calls;
                     EXPECT_FALSE(error);
                     // The second connection already finds the record here, which proves that the
                     // commit comes before the completion.
                     EXPECT_EQ(reader->objects<Site>().value().size(), 1u);
                 });
    // Checked right after write() returns: the completion has run by then, with no waiting.
    EXPECT_EQ(calls, 1);
}

TEST_F(TransactionTest, AFailedCommitIsReportedOnceAndWritesNothing) {
    add(site("A"));
    faults->failAt(FaultPoint::Commit);
    int calls = 0;
    std::optional<platform::Error> outcome;
    store->write(
        [](WriteTransaction& tx) {
            // The operations themselves succeed, since the armed fault waits for the commit. The
            // add, the removal and the metadata must then all be undone together.
            EXPECT_TRUE(tx.add(site("B")));
            EXPECT_TRUE(tx.remove(*site("A")));
            EXPECT_TRUE(tx.setMetadata("remote", "x"));
        },
        [&](const std::optional<platform::Error>& error) {
            ++calls;
            outcome = error;
        });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(os::isError(*outcome, ObjectStoreError::CommitFailed));
    EXPECT_THAT(names(all<Site>()), ElementsAre("A"));
    EXPECT_EQ(store->metadata("remote").value(), std::nullopt);

    add(site("B")); // the fault struck once
    EXPECT_THAT(names(all<Site>()), ElementsAre("A", "B"));
}

TEST_F(TransactionTest, AWriteFaultStrikesTheNthTransactionAtItsFirstOperation) {
    // The count includes successful transactions: adding A is the first, the write of B is the
    // second and is struck, and D comes third and goes through.
    faults->failAt(FaultPoint::Write, 2);
    add(site("A"));
    const auto error = store->write([](WriteTransaction& tx) {
        EXPECT_FALSE(tx.add(site("B")));
        EXPECT_TRUE(tx.failed());
        // After the first failure the transaction refuses further operations, although the fault
        // itself has been used up.
        EXPECT_FALSE(tx.add(site("C")));
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(os::isError(*error, ObjectStoreError::WriteFailed));
    add(site("D"));
    EXPECT_THAT(names(all<Site>()), ElementsAre("A", "D"));

    // With no operation to strike, the commit fails.
    faults->failAt(FaultPoint::Write);
    // A true result is an error here, because write() returns an empty optional on success.
    EXPECT_TRUE(store->write([](WriteTransaction&) {}));
}

TEST_F(TransactionTest, FaultsAreSharedByEveryStoreOpenedWithTheInjector) {
    auto other = openStore();
    // The commit through store counts as one and the commit through other as two, so the second
    // store is struck although it has made no commit before.
    faults->failAt(FaultPoint::Commit, 2);
    EXPECT_FALSE(store->write([](WriteTransaction& tx) { tx.add(site("A")); }));
    EXPECT_TRUE(other->write([](WriteTransaction& tx) { tx.add(site("B")); }));
    EXPECT_THAT(names(all<Site>()), ElementsAre("A"));
}

TEST_F(TransactionTest, TheBodyCanFailTheTransactionAndReadsItsOwnWrites) {
    const auto error = store->write([&](WriteTransaction& tx) {
        tx.add(site("A"));
        // Reads through the same store while the transaction is open, so the uncommitted record is
        // counted.
        EXPECT_EQ(all<Site>().size(), 1u);
        // No operation has failed, yet the transaction rolls back and write() returns this very
        // error, with code 7.
        tx.fail(platform::Error("Test", 7, "changed my mind"));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 7);
    EXPECT_THAT(all<Site>(), IsEmpty());
    EXPECT_FALSE(store->isInWriteTransaction());
}

TEST_F(TransactionTest, AWriteInsideAWriteFailsWithoutHarmingTheOuterOne) {
    write([&](WriteTransaction& tx) {
        tx.add(site("A"));
        // The inner write is turned away with an error of its own. The outer transaction does not
        // take it over, so A is still committed.
        const auto inner = store->write([](WriteTransaction& t) { t.add(site("B")); });
        ASSERT_TRUE(inner);
        EXPECT_TRUE(os::isError(*inner, ObjectStoreError::NestedWrite));
    });
    EXPECT_THAT(names(all<Site>()), ElementsAre("A"));
}

TEST_F(TransactionTest, AnExceptionFromTheBodyRollsBack) {
    // The exception reaches the caller after the rollback. The store must not stay in its write
    // state, or the later add of B would fail as a nested write.
    EXPECT_THROW(store->write([](WriteTransaction& tx) {
        tx.add(site("A"));
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store->isInWriteTransaction());
    EXPECT_THAT(all<Site>(), IsEmpty());
    add(site("B"));
    EXPECT_THAT(names(all<Site>()), ElementsAre("B"));
}

// A batch: one transaction in which each write is a savepoint.
TEST_F(TransactionTest, ABatchCommitsItsWritesTogetherAndRollsBackAFailedOneAlone) {
    add(site("A"));
    auto reader = openStore();
    faults->failAt(FaultPoint::Commit, 2); // the batch's second write
    std::vector<bool> failed;
    const auto error = store->writeBatch([&] {
        const auto write = [&](const std::function<void(WriteTransaction&)>& body) {
            // Records true for a write that failed, so the expected false, true, false means that
            // only the second was rolled back.
            failed.push_back(store->write(body).has_value());
        };
        write([](WriteTransaction& tx) { tx.add(site("B")); });
        // This write is undone as a whole: C disappears and the removed A returns, while B from
        // the write before stays.
        write([](WriteTransaction& tx) {
            tx.add(site("C"));
            tx.remove(*site("A"));
        });
        write([&](WriteTransaction& tx) {
            tx.add(site("D"));
            // Being in a batch does not permit nesting: a write within one of its writes is
            // refused, and D is still kept.
            const auto inner = store->write([](WriteTransaction& t) { t.add(site("E")); });
            ASSERT_TRUE(inner);
            EXPECT_TRUE(os::isError(*inner, ObjectStoreError::NestedWrite));
        });
        EXPECT_THAT(names(reader->objects<Site>().value()), ElementsAre("A"))
            << "nothing is visible before the batch commits";
    });
    // One failed write does not fail the batch, so callers must look at the result of each write.
    EXPECT_FALSE(error);
    EXPECT_THAT(failed, ElementsAre(false, true, false));
    EXPECT_THAT(names(reader->objects<Site>().value()), ElementsAre("A", "B", "D"));
}

TEST_F(TransactionTest, ABatchThatFailsOrThrowsKeepsNothing) {
    add(site("A"));
    const auto replaceA = [&] {
        // The write reports success inside the batch. That is provisional, as the batch can still
        // drop it.
        EXPECT_FALSE(store->write([](WriteTransaction& tx) {
            tx.add(site("B"));
            tx.remove(*site("A"));
            tx.setMetadata("remote", "x");
        }));
    };
    faults->failAt(FaultPoint::BatchCommit);
    const auto error = store->writeBatch(replaceA);
    ASSERT_TRUE(error);
    EXPECT_TRUE(os::isError(*error, ObjectStoreError::CommitFailed));
    EXPECT_THAT(names(all<Site>()), ElementsAre("A"));
    EXPECT_EQ(store->metadata("remote").value(), std::nullopt);

    // The fault was used up by the first batch, so only the exception undoes this one.
    EXPECT_THROW(store->writeBatch([&] {
        replaceA();
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store->isInWriteTransaction());
    EXPECT_THAT(names(all<Site>()), ElementsAre("A"));

    // Afterwards writes are transactions of their own again.
    add(site("C"));
    // Read through a newly opened store, so C is known to be committed and not merely pending in a
    // batch left open.
    EXPECT_THAT(names(openStore()->objects<Site>().value()), ElementsAre("A", "C"));
}

TEST_F(TransactionTest, LastModifiedMovesWithEveryCommittedChangeOfRecords) {
    auto info = store->fileInformation().value();
    EXPECT_GT(info.size, 0);
    ASSERT_TRUE(info.created);
    EXPECT_FALSE(info.lastModified); // nothing written yet

    const auto before = std::chrono::system_clock::now();
    add(site("A"));
    const auto after = std::chrono::system_clock::now();
    info = store->fileInformation().value();
    ASSERT_TRUE(info.lastModified);
    // The microsecond of slack admits a stored time cut to whole microseconds. The upper bound has
    // none, so a time rounded up past the clock would fail.
    EXPECT_GE(*info.lastModified, before - std::chrono::microseconds(1));
    EXPECT_LE(*info.lastModified, after);

    const auto modified = *info.lastModified;
    faults->failAt(FaultPoint::Commit);
    // Neither a failed commit nor a write of metadata alone moves the time; the removal below
    // does.
    EXPECT_TRUE(store->write([](WriteTransaction& tx) { tx.add(site("B")); }));
    write([](WriteTransaction& tx) { tx.setMetadata("etag", "abc"); });
    EXPECT_EQ(store->fileInformation().value().lastModified, modified);
    EXPECT_EQ(store->metadata("etag").value(), "abc");

    write([](WriteTransaction& tx) { tx.remove(*site("A")); });
    EXPECT_GT(*store->fileInformation().value().lastModified, modified);
}

TEST_F(TransactionTest, MetadataKeysOfTheStoreItselfAreRefused) {
    const auto error = store->write(
        [](WriteTransaction& tx) { EXPECT_FALSE(tx.setMetadata("__lastModified", "0")); });
    EXPECT_TRUE(error);
    write([](WriteTransaction& tx) {
        tx.setMetadata("k", "v");
        // Setting nullopt clears the key, even one set earlier in the same transaction.
        tx.setMetadata("k", std::nullopt);
    });
    EXPECT_EQ(store->metadata("k").value(), std::nullopt);
}

} // namespace
