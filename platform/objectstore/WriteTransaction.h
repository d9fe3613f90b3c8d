#pragma once

#include "platform/error/Error.h"
#include "platform/objectstore/Record.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::objectstore {

namespace internal {
class Engine;
}

// How add() treats the records that the added record's links and lists reach.
enum class AddPolicy {
    // Records read from this store (snapshots) are referenced as they are stored; every other
    // reachable record is written, inserted or overwriting the stored record with its primary
    // key. A snapshot whose stored record is gone is written again.
    ReferenceStored,
    // Every reachable record is written, snapshots included.
    OverwriteAll,
};

// The operations of one write transaction (see ObjectStore::write). The first failing operation
// dooms the transaction: later operations do nothing and return false, and the whole
// transaction is rolled back. Each operation returns true on success.
class WriteTransaction {
public:
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Stores the record: a record whose primary key is stored overwrites every field of the
    // stored record, which keeps its place in the store's order; any other record is appended.
    // An unstored record of a class without a primary key always becomes a new record (a
    // snapshot of one overwrites its own stored record). Lists are stored in their order and
    // replace the stored lists. The records that links and lists reach are stored too, by
    // `policy`; cycles are fine. Among records of one class with equal primary keys, the one
    // reached last (depth first, in field and list order) wins, except that a shallow snapshot
    // never wins over a full record. Empty list elements are skipped.
    bool add(const RecordPtr& record, AddPolicy policy = AddPolicy::ReferenceStored);
    bool add(const RecordList& records, AddPolicy policy = AddPolicy::ReferenceStored);
    template <class T>
    bool add(const std::vector<std::shared_ptr<T>>& records,
             AddPolicy policy = AddPolicy::ReferenceStored) {
        return add(RecordList(records.begin(), records.end()), policy);
    }

    // The bulk form of add for classes that hold no records yet (after removeAll), as a full
    // replacement of the data does: every reachable record is written (stored snapshots too),
    // records with equal primary keys merge as in add, each class is written with one
    // prepared insert and its lists row by row in order, and nothing is looked up first. Fails
    // with InvalidRecord, changing nothing, when a class it writes already holds records.
    bool load(const RecordList& records);
    template <class T> bool load(const std::vector<std::shared_ptr<T>>& records) {
        return load(RecordList(records.begin(), records.end()));
    }

    // Deletes the stored record (found by primary key, or for a class without one, by the
    // snapshot's stored row): it is removed from every list that holds it and every link to it
    // is cleared. The records it links are kept. A record that is not stored is no error.
    bool remove(const Record& record);
    // Deletes every record of the class, with the same clean-up.
    bool removeAll(const RecordClass& recordClass);
    template <class T> bool removeAll() { return removeAll(T::descriptor()); }
    // Deletes every record of every class the database has (ObjectStore::recordClassNames)
    // except the classes named in `keep`.
    bool removeAllExcept(const std::vector<std::string>& keep);

    // A text kept with the database (nothing removes it). Keys must not start with "__".
    bool setMetadata(const std::string& key, const std::optional<std::string>& value);

    // Dooms the transaction with this error (the first error is the one reported).
    void fail(Error error);

    bool failed() const { return error_.has_value(); }
    const std::optional<Error>& error() const { return error_; }

private:
    friend class ObjectStore;
    WriteTransaction(internal::Engine& engine, bool failFirstOperation)
        : engine_(engine), failFirstOperation_(failFirstOperation) {}
    template <class Op> bool run(const Op& op);

    internal::Engine& engine_;
    bool failFirstOperation_;
    bool changed_ = false;
    std::optional<Error> error_;
};

} // namespace platform::objectstore
