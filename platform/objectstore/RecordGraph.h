#pragma once

#include "platform/objectstore/Value.h"

namespace platform::objectstore {

// Empties every link and list of every record reachable from `root`, so that records built
// for a write that link each other in a cycle (protocols listing each other as switches) are
// freed with their last outside owner. Plain fields stay.
void unlinkGraph(const RecordPtr& root);

// Empties every link and list of each of `records` (no walk: the caller knows them all).
void unlinkRecords(const RecordList& records);

// Owns a record graph built for writing and unlinks it when it goes. A builder that made every
// record of the graph can hand them over (`records`), so that no walk is needed to find them.
class OwnedRecordGraph {
public:
    explicit OwnedRecordGraph(RecordPtr root) : root_(std::move(root)) {}
    OwnedRecordGraph(RecordPtr root, RecordList records)
        : root_(std::move(root)), records_(std::move(records)), known_(true) {}
    ~OwnedRecordGraph() {
        if (known_)
            unlinkRecords(records_);
        else
            unlinkGraph(root_);
    }
    OwnedRecordGraph(const OwnedRecordGraph&) = delete;
    OwnedRecordGraph& operator=(const OwnedRecordGraph&) = delete;

    const RecordPtr& root() const { return root_; }

private:
    RecordPtr root_;
    RecordList records_;
    bool known_ = false;
};

} // namespace platform::objectstore
