#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::objectstore {

// Where an injected fault strikes.
enum class FaultPoint {
    Write,   // the first operation of the write transaction fails (or its commit, when it has none)
    Commit,  // every operation succeeds, then the commit fails and everything is rolled back
    Backup,  // the copy is made, then fails before it replaces the backup file
    Restore, // the copy into the database fails part-way and is rolled back
    BatchCommit, // the commit of a batch (ObjectStore::writeBatch) fails; nothing of it is kept
};

// A test hook that makes chosen write transactions, backups or restores fail. Give one to
// ObjectStore::Config (every store opened with it shares it, so a test can reach the stores
// that the code under test opens); production code leaves it out. Safe from any thread.
class FaultInjector {
public:
    // The `nth` write transaction (Write, Commit), batch, backup or restore from now on fails at
    // `point`; 1 is the next one. Several faults can be pending at once.
    void failAt(FaultPoint point, int nth = 1);
    void clear();

    struct TransactionFaults {
        bool write = false;
        bool commit = false;
    };
    // Called by the store as each transaction, backup or restore begins.
    TransactionFaults beginTransaction();
    bool beginBackup();
    bool beginRestore();
    bool beginBatch();

private:
    struct Pending {
        FaultPoint point;
        std::uint64_t at;
    };
    bool take(FaultPoint point, std::uint64_t count);

    std::mutex mutex_;
    std::uint64_t transactions_ = 0;
    std::uint64_t backups_ = 0;
    std::uint64_t restores_ = 0;
    std::uint64_t batches_ = 0;
    std::vector<Pending> pending_;
};

} // namespace platform::objectstore
