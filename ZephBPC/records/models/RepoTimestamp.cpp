/*
 * Describes a record of one number that is also its key, so a different time stamp makes a
 * different record.
 */
#include "ZephBPC/records/models/RepoTimestamp.h"

namespace zephbpc {

const platform::objectstore::RecordClass& RepoTimestamp::descriptor() {
    static const platform::objectstore::RecordClass cls =
        describe("RepoTimestamp")
            .field("localTimeStamp", &RepoTimestamp::localTimeStamp)
            .primaryKey("localTimeStamp")
            .build();
    return cls;
}

} // namespace zephbpc
