#pragma once

#include "platform/objectstore/WriteTransaction.h"
#include "platform/objectstore/internal/Engine.h"
#include "platform/objectstore/FlatIndex.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::objectstore::internal {

// Stores records and the graphs their links and lists reach, in three passes:
//   1. walk the graph depth-first in field order, deciding for each distinct record whether
//      it is written or only referenced (a stored snapshot under ReferenceStored), and merging
//      records of one class with equal primary keys (the one reached last supplies the data,
//      unless it is a shallow snapshot);
//   2. write the rows in that order (so new records enter the store's order as they were
//      reached): an update of the stored row, or an insert; with the links whose targets
//      already have a row;
//   3. set the remaining links and replace the lists, now that every record has its row.
// Cycles need no special care: a record is visited once.
//
// A bulk load (into classes that hold no records) walks the graph the same way, then gives each
// written record its row id up front, so that every row is one insert with its links and the
// lists follow in order, with nothing looked up.
class RecordWriter {
public:
    RecordWriter(Engine& engine, AddPolicy policy, bool bulk = false)
        : engine_(engine), policy_(policy), bulk_(bulk) {}

    void add(const RecordList& roots);

private:
    // A primary key read in place (a text key is not copied).
    using KeyView = std::variant<std::monostate, std::int64_t, std::string_view>;

    // The key is read from the record when needed: merged records have equal keys.
    struct Node {
        const Record* record; // the record whose data is written
        const RecordClass* cls;
        std::int64_t row = 0;
        std::size_t nextWithHash = noNode; // the next node whose key has the same hash
        bool write;
        bool referenced = false; // a link or list of another record reaches it
        bool keyed = false;      // its class has a primary key
    };
    static constexpr std::size_t noNode = FlatIndex::none;

    void discover(const Record* record, bool root, std::vector<const Record*>& pending);
    void writeRow(Node& node, std::size_t index);
    void loadRows();
    void writeRelations(const Node& node);
    std::int64_t rowOf(const Record* record) const;
    static KeyView keyViewOf(const Record& record);
    static std::uint64_t hashOf(const RecordClass* cls, const KeyView& key);
    std::optional<std::size_t> findByKey(const RecordClass* cls, const KeyView& key,
                                         std::uint64_t hash) const;
    // The connection's statement for one of the ClassSql texts, looked up by address.
    SqlStatement& statement(const std::string& text);
    void bindColumns(SqlStatement& statement, const Node& node,
                     const std::vector<std::size_t>& columns, std::vector<std::size_t>& unresolved,
                     int firstIndex = 1, bool emptyLinks = false);

    Engine& engine_;
    AddPolicy policy_;
    bool bulk_;
    std::vector<Node> nodes_;
    FlatIndex byRecord_; // record address to its node
    FlatIndex byKey_;    // key hash to the last such node
    std::vector<std::pair<std::size_t, std::size_t>> linkFixups_; // (node, field index)
    std::unordered_map<const std::string*, SqlStatement*> statements_;
};

} // namespace platform::objectstore::internal
