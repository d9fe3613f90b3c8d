#pragma once

#include <string>
#include <vector>

namespace platform::objectstore {
class RecordClass;
}

namespace platform::objectstore::internal {

// The SQL texts the store uses for one record class, made once from its descriptor: those of
// reads at once, those of writes (below addWrites) when a write first needs them.
struct ClassSql {
    explicit ClassSql(const RecordClass& cls);
    // Makes the texts of writes, once.
    void addWrites(const RecordClass& cls);

    // Field indexes stored as columns (plain fields and links), and the plain ones alone.
    std::vector<std::size_t> columns;
    std::vector<std::size_t> plainColumns;
    std::vector<std::size_t> links;
    std::vector<std::size_t> lists;

    // "SELECT __id, <columns> FROM <table> r" (the alias r is what predicates refer to).
    std::string select;
    // The same columns of one row id.
    std::string selectById;
    // Per list field (same order as `lists`): the elements' row ids in order.
    std::vector<std::string> listSelect;
    std::vector<std::string> listSelectAll; // (owner, target) of every owner, in order

    // Writes (made by addWrites).
    bool hasWrites = false;
    // By primary key ("... IS ?"), giving the row id.
    std::string findByKey;
    std::string rowExists;
    // Writes binding `columns` (or `plainColumns` for the *Plain forms) in order; update takes
    // the row id as its last parameter. (No RETURNING: SQLite buffers its rows in a temporary
    // table on every run, which costs more than the write itself.)
    std::string upsert, upsertPlain; // with a primary key: insert, or overwrite by key
    std::string insert, insertPlain;
    std::string update, updatePlain;
    // The bulk load's insert: the row id first, then `columns`.
    std::string insertWithId;
    // Per list field: its elements' removal and insertion.
    std::vector<std::string> listDelete;
    std::vector<std::string> listInsert;
    // Per link field (same order as `links`): sets the link of one row.
    std::vector<std::string> linkUpdate;
};

} // namespace platform::objectstore::internal
