/*
 * Counts transactions, batches, backups and restores as they begin and tells the caller whether
 * the one just begun is to fail. failAt turns a relative position into an absolute count, which
 * the begin methods match against their own counters; one mutex guards it all.
 */
#include "platform/objectstore/FaultInjector.h"

#include <algorithm>

namespace platform::objectstore {

void FaultInjector::failAt(FaultPoint point, int nth) {
    std::lock_guard lock(mutex_);
    // Zero and negative values count as 1. With 5 transactions begun, nth = 2 stores 7, which
    // matches when the counter reaches 7.
    const std::uint64_t ahead = static_cast<std::uint64_t>(std::max(nth, 1));
    std::uint64_t done = 0;
    switch (point) {
    case FaultPoint::Write:
    case FaultPoint::Commit:
        done = transactions_;
        break;
    case FaultPoint::Backup:
        done = backups_;
        break;
    case FaultPoint::Restore:
        done = restores_;
        break;
    case FaultPoint::BatchCommit:
        done = batches_;
        break;
    }
    pending_.push_back({point, done + ahead});
}

void FaultInjector::clear() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

// The caller must hold mutex_. A match is erased, so a fault strikes once.
bool FaultInjector::take(FaultPoint point, std::uint64_t count) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return p.point == point && p.at == count; });
    if (it == pending_.end())
        return false;
    pending_.erase(it);
    return true;
}

FaultInjector::TransactionFaults FaultInjector::beginTransaction() {
    std::lock_guard lock(mutex_);
    ++transactions_;
    TransactionFaults faults;
    // Write and Commit share one counter, so a single transaction can receive both faults.
    faults.write = take(FaultPoint::Write, transactions_);
    faults.commit = take(FaultPoint::Commit, transactions_);
    return faults;
}

bool FaultInjector::beginBackup() {
    std::lock_guard lock(mutex_);
    return take(FaultPoint::Backup, ++backups_);
}

bool FaultInjector::beginBatch() {
    std::lock_guard lock(mutex_);
    return take(FaultPoint::BatchCommit, ++batches_);
}

bool FaultInjector::beginRestore() {
    std::lock_guard lock(mutex_);
    return take(FaultPoint::Restore, ++restores_);
}

} // namespace platform::objectstore
