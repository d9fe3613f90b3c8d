#pragma once

#include "platform/objectstore/Record.h"

namespace platform::objectstore::internal {

// The store's access to the stored-row marker of a record snapshot.
struct RecordIdentity {
    static std::uint64_t store(const Record& r) { return r.storeId_; }
    static std::int64_t row(const Record& r) { return r.storedRow_; }
    static void mark(Record& r, std::uint64_t store, std::int64_t row, bool shallow) {
        r.storeId_ = store;
        r.storedRow_ = row;
        r.shallow_ = shallow;
    }
};

} // namespace platform::objectstore::internal
