#pragma once

#include "platform/error/Error.h"
#include "platform/objectstore/FaultInjector.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/Record.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/Result.h"
#include "platform/objectstore/TableReader.h"
#include "platform/objectstore/WriteTransaction.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::objectstore {

namespace internal {
class Engine;
}

// An object database in one SQLite file: records of the declared classes, stored by primary
// key, with links and ordered lists, queried by typed predicates.
//
// One ObjectStore is one connection and must be used by one thread at a time (confine it to a
// serial queue, or open one per thread: any number of stores may share a file; readers see the
// last committed state and never block the writer). Reads answer snapshots in the store's own
// order: the order in which records were first stored. Every call reports failures as values.
class ObjectStore {
public:
    struct Config {
        std::filesystem::path directory; // created (0700) when missing
        std::string fileName;            // for example "default.realm"
        // Kept in the file's user_version. A file with a newer version does not open; an older
        // one is brought up to the declared classes (added classes and fields; removed ones
        // stay in the file, unused).
        std::uint32_t schemaVersion = 0;
        // Every record class the store holds, including every class their links and lists
        // reach.
        std::vector<const RecordClass*> classes;
        std::shared_ptr<FaultInjector> faults; // tests only
    };

    // The facts the refresh logic compares, kept inside the database (the main file's own
    // modification time does not move with writes under write-ahead logging).
    struct FileInformation {
        std::filesystem::path path;
        std::int64_t size = 0;            // bytes of data, committed pages included
        std::optional<Date> created;      // when the file was created
        std::optional<Date> lastModified; // the last committed change of records; none yet
    };

    // Opens the file, creating it (mode 0600, write-ahead logging, synchronous NORMAL) when
    // missing. A file that is not a database, or holds another schema, is left untouched and
    // reported (OpenFailed, SchemaVersionTooNew, SchemaMismatch).
    static Result<std::unique_ptr<ObjectStore>> open(Config config);
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    const std::filesystem::path& path() const;
    std::uint32_t schemaVersion() const;

    // Every record of the class matching `where`, in the store's order, each with the graph its
    // links and lists reach (see Record::isShallow for cycles).
    template <class T>
    Result<std::vector<std::shared_ptr<T>>> objects(const Predicate& where = {}) {
        Result<RecordList> found = objects(T::descriptor(), where);
        if (!found)
            return found.error();
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(found.value().size());
        for (RecordPtr& r : found.value())
            typed.push_back(std::static_pointer_cast<T>(std::move(r)));
        return typed;
    }
    // The first such record, or an empty pointer.
    template <class T> Result<std::shared_ptr<T>> first(const Predicate& where = {}) {
        return typed<T>(first(T::descriptor(), where));
    }
    Result<RecordList> objects(const RecordClass& recordClass, const Predicate& where = {});
    Result<RecordPtr> first(const RecordClass& recordClass, const Predicate& where = {});

    // The first record matching `where` with its plain fields alone, for finding and changing a
    // record by key without reading its graph: a shallow snapshot (Record::isShallow), its links
    // and lists empty. Adding it, or a copy of it, writes its plain fields and keeps its stored
    // links and lists; removing it removes the stored record.
    template <class T> Result<std::shared_ptr<T>> firstShallow(const Predicate& where = {}) {
        return typed<T>(firstShallow(T::descriptor(), where));
    }
    Result<RecordPtr> firstShallow(const RecordClass& recordClass, const Predicate& where = {});

    // Several reads answered from one committed state, for reads that take much of the store:
    // the tables the answers reach are read whole (one statement per table and per list), and
    // a record that several answers reach is one object. Each answer is in the store's order,
    // with its graphs as objects() gives them.
    struct Query {
        const RecordClass* recordClass;
        Predicate where;
    };
    Result<std::vector<RecordList>> objectsTogether(const std::vector<Query>& queries);

    // Plain values of the records of the class matching `where`, in the store's order, without
    // building records: per record, the value at each key path (a field, or a path through
    // links to a plain field, such as "protocols.protocol"); a path through an empty link
    // gives std::monostate. A path through a list, or to a link or list, is InvalidPredicate.
    Result<std::vector<std::vector<Value>>> values(const RecordClass& recordClass,
                                                   const Predicate& where,
                                                   const std::vector<std::string>& keyPaths);

    // Runs `body` with a reader of stored rows (see TableReader) inside one read transaction,
    // so that everything it reads belongs to one committed state. Answers the first failure of
    // a read (the body's later reads are not made), or nothing.
    std::optional<Error> readTables(const std::function<void(TableReader&)>& body);

    // Changes whenever committed data of the file changes, by this store or by another
    // connection: compare two stamps to know whether reads made in between are still current.
    struct ChangeStamp {
        std::int64_t own = 0;
        std::int64_t others = 0;
        bool operator==(const ChangeStamp&) const = default;
    };
    Result<ChangeStamp> changeStamp();

    // The record classes the database has, in the order they were first stored: the declared
    // classes and any class an earlier schema stored.
    std::vector<std::string> recordClassNames() const;

    // Runs `body` in one write transaction and commits it. Answers the outcome once the commit
    // is done: nothing on success, otherwise the error (the first failed operation, the body's
    // own fail(), or the commit), in which case nothing of the transaction was written. Reads
    // inside the body see its writes. A write inside a write fails with NestedWrite.
    std::optional<Error> write(const std::function<void(WriteTransaction&)>& body);
    // The same, handing the outcome to `completion` (called exactly once, after the commit or
    // rollback, before write returns).
    void write(const std::function<void(WriteTransaction&)>& body,
               const std::function<void(const std::optional<Error>&)>& completion);
    bool isInWriteTransaction() const;

    // Runs `body` in one write transaction in which every write() it makes is a savepoint: a
    // write that fails is rolled back alone and reported as before, the others go on, and all
    // that succeeded is committed together at the end. Nothing is visible to other connections
    // before that commit, and when it fails nothing of the batch is kept (the error is
    // answered). A write made inside one of the batch's writes still fails with NestedWrite.
    std::optional<Error> writeBatch(const std::function<void()>& body);

    Result<FileInformation> fileInformation();
    // A text stored by WriteTransaction::setMetadata, or nothing.
    Result<std::optional<std::string>> metadata(const std::string& key);

    // Copies the whole database into `file` (mode 0600, a self-contained file without a
    // write-ahead log). The copy is written to a temporary file beside it and renamed over
    // `file`, so a failure leaves any earlier `file` as it was.
    std::optional<Error> backupTo(const std::filesystem::path& file);
    // Replaces the whole content of the database by that of `file` (a backup made by backupTo),
    // in one transaction: when the copy fails, the database keeps its content. The restored
    // content is brought up to the declared classes. Snapshots read before stay snapshots of
    // the old content.
    std::optional<Error> restoreFrom(const std::filesystem::path& file);

private:
    explicit ObjectStore(std::unique_ptr<internal::Engine> engine);

    // A found record as its class.
    template <class T> static Result<std::shared_ptr<T>> typed(Result<RecordPtr> found) {
        if (!found)
            return found.error();
        return std::static_pointer_cast<T>(std::move(found).value());
    }

    std::unique_ptr<internal::Engine> engine_;
};

} // namespace platform::objectstore
