#pragma once

#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::objectstore {

class RecordClass;

namespace internal {
class Engine;
class SqlStatement;
} // namespace internal

// Stored rows as they are, for callers that build their own models straight from the tables:
// no record snapshots, one statement per table or list. Handed out by ObjectStore::readTables;
// every read through one reader sees the same committed state.
//
// Rows are named by row ids, which hold within that state: a link's value is its target's row
// id, and a list's elements are row ids of the list's class.
class TableReader {
public:
    class Row {
    public:
        std::int64_t id() const;
        // The stored value of a plain or link field (an index into the class's fields()), as a
        // record read would take it: std::monostate when the column holds nothing of the field's
        // kind (the record keeps its default then); a link as its target's row id. A list field
        // gives std::monostate (see listElements).
        Value value(std::size_t field) const;

    private:
        friend class TableReader;
        Row(const RecordClass& cls, const internal::SqlStatement& statement,
            const std::vector<int>& columns)
            : cls_(cls), statement_(statement), columns_(columns) {}

        const RecordClass& cls_;
        const internal::SqlStatement& statement_;
        const std::vector<int>& columns_; // by field index; -1 for a list
    };

    // Every row of the class matching `where`, in the store's order.
    void rows(const RecordClass& cls, const Predicate& where,
              const std::function<void(const Row&)>& each);
    // Every element of the class's list field (an index into fields()): the owner's row id and
    // the element's, by owner and in list order.
    void listElements(const RecordClass& cls, std::size_t field,
                      const std::function<void(std::int64_t owner, std::int64_t element)>& each);

private:
    friend class ObjectStore;
    explicit TableReader(internal::Engine& engine) : engine_(engine) {}

    internal::Engine& engine_;
};

} // namespace platform::objectstore
