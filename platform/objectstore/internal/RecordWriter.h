#pragma once

#include "platform/objectstore/WriteTransaction.h"
#include "platform/objectstore/internal/Engine.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace platform::objectstore::internal {

// Stores records and the graphs their links and lists reach, in three passes:
//   1. walk the graph depth-first in field order, deciding for each distinct record whether
//      it is written or only referenced (a stored snapshot under ReferenceStored), and merging
//      records of one class with equal primary keys (the one reached last supplies the data,
//      unless it is a shallow snapshot);
//   2. write the rows in that order (so new records enter the store's order as they were
//      reached), with the links whose targets already have a row;
//   3. set the remaining links and replace the lists, now that every record has its row.
// Cycles need no special care: a record is visited once.
class RecordWriter {
public:
    RecordWriter(Engine& engine, AddPolicy policy) : engine_(engine), policy_(policy) {}

    void add(const RecordList& roots);

private:
    struct Node {
        const Record* record; // the record whose data is written
        const RecordClass* cls;
        bool write;
        std::int64_t row = 0;
    };

    void discover(const Record* record, bool root, std::vector<const Record*>& pending);
    void writeRow(Node& node);
    void writeRelations(const Node& node);
    std::int64_t rowOf(const Record* record) const;
    void bindColumns(SqlStatement& statement, const Node& node,
                     const std::vector<std::size_t>& columns, std::vector<std::size_t>& unresolved);

    Engine& engine_;
    AddPolicy policy_;
    std::vector<Node> nodes_;
    std::unordered_map<const Record*, std::size_t> byRecord_;
    std::map<std::pair<const RecordClass*, KeyValue>, std::size_t> byKey_;
    std::vector<std::pair<std::size_t, std::size_t>> linkFixups_; // (node, field index)
};

} // namespace platform::objectstore::internal
