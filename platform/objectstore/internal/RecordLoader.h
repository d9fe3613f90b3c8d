#pragma once

#include "platform/objectstore/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform::objectstore::internal {

class Engine;
class SqlStatement;

// A stored column as a value of the field's kind (a link as its row id); std::monostate when it
// holds nothing usable.
Value columnValue(FieldKind kind, const SqlStatement& statement, int column);

// Turns stored rows into record snapshots with the graphs their links and lists reach. Rows
// read once are kept for the life of the loader (one query), so shared records cost one read.
//
// Each top-level record gets a graph of its own: within it a record reached twice is one
// object, and a record reached again through a cycle (while its own links are still being
// loaded) becomes a shallow snapshot with empty links and lists, so no cycle of shared
// pointers is made. Loading is iterative: deep graphs do not deepen the call stack.
class RecordLoader {
public:
    explicit RecordLoader(Engine& engine) : engine_(engine) {}

    // Keeps the row that `statement` (positioned on a row of ClassSql::select) holds; answers
    // its row id.
    std::int64_t readRow(const RecordClass& cls, SqlStatement& statement);
    RecordPtr build(const RecordClass& cls, std::int64_t row);

    // Reads the whole tables of the classes and of every class their links and lists reach, one
    // statement per table and per list, so that building their graphs reads nothing more.
    void preload(const std::vector<const RecordClass*>& classes);
    // From now on, a record whose graph does not depend on where it is reached (no cycle below
    // it was cut above it) is one object in every graph this loader builds.
    void shareAcrossGraphs() { shareStandalone_ = true; }
    // From now on, build() gives the record's plain fields alone: a shallow snapshot.
    void plainFieldsOnly() { plainOnly_ = true; }

private:
    static constexpr std::size_t notOnPath = static_cast<std::size_t>(-1);
    struct Row {
        // The row's plain fields as a record, with empty links and lists: the first create()
        // hands it out, later ones copy it.
        RecordPtr record;
        bool handedOut = false;
        // The row ids of its links (ClassSql::links order); nothing for an empty link.
        std::vector<std::optional<std::int64_t>> links;
        // By list field in ClassSql::lists order; each read when first needed.
        std::vector<std::optional<std::vector<std::int64_t>>> lists;
        // While build() makes a graph: the record made of this row in it, or its depth on the
        // path while its own links and lists are being loaded.
        RecordPtr built;
        std::size_t depth = notOnPath;
    };
    using Key = std::pair<const RecordClass*, std::int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<const void*>()(key.first) ^
                   (std::hash<std::int64_t>()(key.second) * 0x9e3779b97f4a7c15ull);
        }
    };

    Row* row(const RecordClass& cls, std::int64_t id);
    const std::vector<std::int64_t>& listOf(const RecordClass& cls, std::int64_t id, Row& row,
                                            std::size_t field);
    RecordPtr create(const RecordClass& cls, std::int64_t id, Row& row, bool shallow);
    // The connection's statement for a row of the class (`which` -1) or one of its lists (the
    // list's place in ClassSql::lists), found once per loader and reset for use.
    SqlStatement& statement(const RecordClass& cls, std::int64_t which, const std::string& sql);

    Engine& engine_;
    std::unordered_map<Key, Row, KeyHash> rows_;
    std::unordered_set<Key, KeyHash> missing_;
    std::unordered_set<const RecordClass*> preloaded_;
    bool shareStandalone_ = false;
    bool plainOnly_ = false;
    std::unordered_map<Key, RecordPtr, KeyHash> standalone_;
    std::unordered_map<Key, SqlStatement*, KeyHash> statements_;
};

} // namespace platform::objectstore::internal
