#pragma once

#include "platform/objectstore/Value.h"

namespace platform::objectstore {

// Empties every link and list of every record reachable from `root`, so that records built
// for a write that link each other in a cycle (protocols listing each other as switches) are
// freed with their last outside owner. Plain fields stay.
void unlinkGraph(const RecordPtr& root);

// Owns a record graph built for writing and unlinks it when it goes.
class OwnedRecordGraph {
public:
    explicit OwnedRecordGraph(RecordPtr root) : root_(std::move(root)) {}
    ~OwnedRecordGraph() { unlinkGraph(root_); }
    OwnedRecordGraph(const OwnedRecordGraph&) = delete;
    OwnedRecordGraph& operator=(const OwnedRecordGraph&) = delete;

    const RecordPtr& root() const { return root_; }

private:
    RecordPtr root_;
};

} // namespace platform::objectstore
