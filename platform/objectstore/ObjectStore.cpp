/*
 * Puts a value-returning interface over an engine that reports failures by throwing. Reads go
 * through attempt(), which turns the engine's exceptions into an Error, and answer either the data
 * or that Error. Writes open a transaction, or a savepoint inside a batch, run the caller's body,
 * then commit or undo everything the body did. Backup and restore use SQLite's online backup
 * interface directly, with the engine's connection as source or destination, and are refused while
 * a write is open. The engine holds the shared state: the connection, the configuration and the
 * flags that say whether a write, batch or savepoint is open.
 */
#include "platform/objectstore/ObjectStore.h"

#include "platform/log/LogText.h"
#include "platform/objectstore/internal/Engine.h"
#include "platform/objectstore/internal/SqlError.h"
#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace platform::objectstore {

using internal::SqlError;
using internal::StoreFailure;

namespace {

// Runs `f`, turning the implementation's failures into an error value under `code`.
template <class F> std::optional<Error> attempt(ObjectStoreError code, const F& f) {
    // A StoreFailure already carries a finished error and passes through unchanged, so `code`
    // applies only to a SqlError, which becomes the underlying error. Other exceptions are not
    // caught and reach the caller.
    try {
        f();
        return std::nullopt;
    } catch (const StoreFailure& e) {
        return e.error();
    } catch (const SqlError& e) {
        return makeError(code, e.what(), std::make_shared<Error>(e.toError()));
    }
}

// `db` may be null because sqlite3_open_v2 can fail without giving a connection; the generic text
// for `rc` is used then. `rc` itself becomes the error's code, which isDamagedFile() later
// examines.
Error sqliteError(sqlite3* db, int rc) {
    return Error("SQLite", rc, db ? platform::excerpt(sqlite3_errmsg(db)) : sqlite3_errstr(rc));
}

// Makes the file's content reach the disk, then the directory entry that names it.
bool syncFile(const std::filesystem::path& file) {
    // Read-only access is enough for fsync and also works on a directory, which backupTo() relies
    // on to make its rename durable.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The empty suffix stands for the file itself. Companions that do not exist are passed over, since
// the error_code overload of remove does not throw.
void removeFileAndCompanions(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix, ignored);
}

} // namespace

ObjectStore::ObjectStore(std::unique_ptr<internal::Engine> engine) : engine_(std::move(engine)) {}

ObjectStore::~ObjectStore() = default;

Result<std::unique_ptr<ObjectStore>> ObjectStore::open(Config config) {
    std::unique_ptr<internal::Engine> engine;
    // The engine's constructor does the opening, so a failure there leaves no store behind.
    // `config` is moved into the engine, which is where later calls read it.
    if (auto error = attempt(ObjectStoreError::OpenFailed, [&] {
            engine = std::make_unique<internal::Engine>(std::move(config));
        }))
        return *error;
    return std::unique_ptr<ObjectStore>(new ObjectStore(std::move(engine)));
}

const std::filesystem::path& ObjectStore::path() const {
    return engine_->path();
}

std::uint32_t ObjectStore::schemaVersion() const {
    return engine_->config().schemaVersion;
}

// The `false` is what differs from first(), which passes `true` and uses only the front record.
Result<RecordList> ObjectStore::objects(const RecordClass& recordClass, const Predicate& where) {
    RecordList records;
    if (auto error = attempt(ObjectStoreError::ReadFailed,
                             [&] { records = engine_->query(recordClass, where, false); }))
        return *error;
    return records;
}

Result<RecordPtr> ObjectStore::first(const RecordClass& recordClass, const Predicate& where) {
    RecordList records;
    if (auto error = attempt(ObjectStoreError::ReadFailed,
                             [&] { records = engine_->query(recordClass, where, true); }))
        return *error;
    // Finding no match is a success holding an empty pointer; only a failed read gives an error.
    return records.empty() ? RecordPtr() : records.front();
}

Result<RecordPtr> ObjectStore::firstShallow(const RecordClass& recordClass,
                                            const Predicate& where) {
    RecordList records;
    if (auto error = attempt(ObjectStoreError::ReadFailed,
                             [&] { records = engine_->queryShallow(recordClass, where, true); }))
        return *error;
    return records.empty() ? RecordPtr() : records.front();
}

Result<std::vector<RecordList>> ObjectStore::objectsTogether(const std::vector<Query>& queries) {
    std::vector<internal::Engine::Query> internalQueries;
    // The public queries are rewritten in the engine's own type, in the same order.
    for (const Query& query : queries)
        internalQueries.push_back({query.recordClass, query.where});
    std::vector<RecordList> answers;
    if (auto error = attempt(ObjectStoreError::ReadFailed,
                             [&] { answers = engine_->queryTogether(internalQueries); }))
        return *error;
    return answers;
}

Result<std::vector<std::vector<Value>>>
ObjectStore::values(const RecordClass& recordClass, const Predicate& where,
                    const std::vector<std::string>& keyPaths) {
    std::vector<std::vector<Value>> rows;
    if (auto error = attempt(ObjectStoreError::ReadFailed,
                             [&] { rows = engine_->values(recordClass, where, keyPaths); }))
        return *error;
    return rows;
}

// The reader refers to the engine and lives only as long as this call, so `body` must not keep it.
// The surrounding engine read is what holds all its reads to one committed state.
std::optional<Error> ObjectStore::readTables(const std::function<void(TableReader&)>& body) {
    return attempt(ObjectStoreError::ReadFailed, [&] {
        engine_->read([&] {
            TableReader reader(*engine_);
            body(reader);
        });
    });
}

// Two counters are needed because the store's own commits and those of other connections are
// counted apart. Stamps are equal only when both match: {4, 7} and {4, 8} differ although this
// store wrote nothing in between.
Result<ObjectStore::ChangeStamp> ObjectStore::changeStamp() {
    ChangeStamp stamp;
    if (auto error = attempt(ObjectStoreError::ReadFailed, [&] {
            stamp.own = engine_->commits();
            stamp.others = engine_->dataVersion();
        }))
        return *error;
    return stamp;
}

std::vector<std::string> ObjectStore::recordClassNames() const {
    std::vector<std::string> names;
    for (const internal::StoredClass& cls : engine_->catalog().classes())
        names.push_back(cls.name);
    return names;
}

std::optional<Error> ObjectStore::write(const std::function<void(WriteTransaction&)>& body) {
    // Inside a batch a write is a savepoint of the batch's transaction.
    const bool savepoint = engine_->inBatch();
    // Three cases get past this test or stop at it: with no write open it goes on to begin a
    // transaction; in a batch with no savepoint open it goes on to begin a savepoint; with a plain
    // write or a savepoint already open it answers NestedWrite.
    if (engine_->writing() && (!savepoint || engine_->inSavepoint()))
        return makeError(ObjectStoreError::NestedWrite,
                         "a write transaction is already open on this store");
    // The injector is asked only after the nesting test, so a refused write does not reach it.
    // Without an injector the default values stay.
    FaultInjector::TransactionFaults faults;
    if (engine_->config().faults)
        faults = engine_->config().faults->beginTransaction();
    // A failed begin returns before the guard below exists, so no rollback is tried for something
    // that never started.
    if (auto error = attempt(ObjectStoreError::WriteFailed, [&] {
            if (savepoint)
                engine_->beginSavepoint();
            else
                engine_->begin();
        }))
        return error;

    const auto undo = [this, savepoint] {
        if (savepoint)
            engine_->rollbackSavepoint();
        else
            engine_->rollback();
    };
    // `body` runs outside attempt(), so an exception from it leaves this function; the destructor
    // then undoes the work on the way out. Outside a batch, writing() keeps it from rolling back a
    // transaction that has already ended.
    struct RollbackUnlessCommitted {
        internal::Engine& engine;
        bool savepoint;
        ~RollbackUnlessCommitted() {
            if (savepoint)
                engine.rollbackSavepoint();
            else if (engine.writing())
                engine.rollback();
        }
    } guard{*engine_, savepoint};

    WriteTransaction transaction(*engine_, faults.write);
    body(transaction);
    // Catches an injected write fault that has not made the body fail, for example when the body
    // made no operation at all.
    if (!transaction.failed() && transaction.failFirstOperation_)
        transaction.fail(makeError(ObjectStoreError::CommitFailed, "injected write fault"));
    if (!transaction.failed() && faults.commit)
        transaction.fail(makeError(ObjectStoreError::CommitFailed, "injected commit fault"));
    // A body can return normally and still have failed, because operations record their error in
    // the transaction. The undo comes before the error is answered, so the caller finds the write
    // closed.
    if (transaction.failed()) {
        undo();
        return transaction.error();
    }
    // touch() must come before the commit or release, so that what it stores is kept or undone
    // together with the records. A body that changed nothing skips it.
    if (auto error = attempt(ObjectStoreError::CommitFailed, [&] {
            if (transaction.changed_)
                engine_->touch();
            if (savepoint)
                engine_->releaseSavepoint();
            else
                engine_->commit();
        })) {
        // SQLite can leave a transaction open when its commit fails, for instance on SQLITE_BUSY,
        // so it has to be ended explicitly before the next write can begin.
        undo();
        return error;
    }
    return std::nullopt;
}

// The outer transaction is opened here and the writes made by `body` become savepoints in it.
// Their failures are not collected: this answers only a failure to begin or to commit the batch.
std::optional<Error> ObjectStore::writeBatch(const std::function<void()>& body) {
    if (engine_->writing())
        return makeError(ObjectStoreError::NestedWrite,
                         "a write transaction is already open on this store");
    const bool fault = engine_->config().faults && engine_->config().faults->beginBatch();
    if (auto error = attempt(ObjectStoreError::WriteFailed, [&] { engine_->begin(); }))
        return error;
    struct RollbackUnlessCommitted {
        internal::Engine& engine;
        ~RollbackUnlessCommitted() {
            if (engine.writing())
                engine.rollback();
        }
    } guard{*engine_};
    // write() reads this flag through inBatch() to choose a savepoint over NestedWrite, so it must
    // be set for exactly the time `body` runs.
    engine_->setBatch(true);
    body();
    engine_->setBatch(false);
    // Fails after the body, when its writes may already have reported success; the rollback takes
    // those back too.
    if (fault) {
        engine_->rollback();
        return makeError(ObjectStoreError::CommitFailed, "injected batch commit fault");
    }
    if (auto error = attempt(ObjectStoreError::CommitFailed, [&] { engine_->commit(); })) {
        engine_->rollback();
        return error;
    }
    return std::nullopt;
}

// The write has ended by the time `completion` runs, so isInWriteTransaction() no longer counts
// it. An empty `completion` is allowed.
void ObjectStore::write(const std::function<void(WriteTransaction&)>& body,
                        const std::function<void(const std::optional<Error>&)>& completion) {
    const std::optional<Error> outcome = write(body);
    if (completion)
        completion(outcome);
}

bool ObjectStore::isInWriteTransaction() const {
    return engine_->writing();
}

Result<ObjectStore::FileInformation> ObjectStore::fileInformation() {
    FileInformation info;
    info.path = engine_->path();
    if (auto error = attempt(ObjectStoreError::ReadFailed, [&] {
            // One read covers the size and both dates, so they describe the same state. The size
            // is pages times page size: 10 pages of 4096 bytes give 40960.
            engine_->read([&] {
                auto& pages = engine_->db().statement(
                    "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
                pages.step();
                info.size = pages.int64(0);
                // A statement left on its row would keep SQLite's read open, so it is reset as
                // soon as the value is taken.
                pages.reset();
                info.created = engine_->created();
                info.lastModified = engine_->lastModified();
                return 0;
            });
        }))
        return *error;
    return info;
}

// An unknown key is a success with an empty inner optional, distinct from the error of a failed
// read.
Result<std::optional<std::string>> ObjectStore::metadata(const std::string& key) {
    std::optional<std::string> value;
    if (auto error = attempt(ObjectStoreError::ReadFailed, [&] {
            value = engine_->read([&] { return engine_->metadata(key); });
        }))
        return *error;
    return value;
}

std::optional<Error> ObjectStore::backupTo(const std::filesystem::path& file) {
    // The copy is read through this store's own connection, which sees its own uncommitted
    // changes; with a write open they would end up in the backup.
    if (engine_->writing())
        return makeError(ObjectStoreError::BackupFailed,
                         "a backup cannot be taken inside a write transaction");
    const bool injected = engine_->config().faults && engine_->config().faults->beginBackup();
    // A bare name such as "copy.db" has no parent path, and the directory is needed below both for
    // the temporary file and for the final sync.
    const std::filesystem::path directory =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (!Paths::ensurePrivateDirectory(directory))
        return makeError(ObjectStoreError::BackupFailed, "cannot create " + directory.string());
    std::random_device random;
    // The temporary file shares the target's directory because rename replaces a file atomically
    // only within one file system. "/b/copy.db" gives a name like "/b/.copy.db.tmp-123".
    const std::filesystem::path temporary =
        directory / ("." + file.filename().string() + ".tmp-" + std::to_string(random()));
    // Created here rather than by SQLite so that the mode is 0600 from the start; the rename
    // carries it over. O_EXCL refuses a name that already exists.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return makeError(ObjectStoreError::BackupFailed,
                         "cannot create " + temporary.string() + ": " + std::strerror(errno));
    ::close(fd);

    auto failed = [&](Error error) {
        removeFileAndCompanions(temporary);
        return std::optional<Error>(std::move(error));
    };
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", engine_->db().handle(), "main");
        // sqlite3_backup_init leaves its error on the destination connection, here `copy`.
        if (!backup) {
            rc = sqlite3_errcode(copy);
        } else {
            // -1 copies all pages in a single step, so no other writer can change the source
            // between steps and force a restart.
            rc = sqlite3_backup_step(backup, -1);
            const int finish = sqlite3_backup_finish(backup);
            // SQLITE_DONE means every page was copied, but it is not SQLITE_OK, so the result of
            // finishing takes its place. An earlier step failure is kept.
            rc = rc == SQLITE_DONE ? finish : rc;
        }
    }
    // A self-contained file: no write-ahead log beside it.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(copy, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built before the close because its message is read from the connection.
        Error error = makeError(ObjectStoreError::BackupFailed,
                                "cannot copy the database to " + file.string(),
                                std::make_shared<Error>(sqliteError(copy, rc)));
        sqlite3_close_v2(copy);
        return failed(std::move(error));
    }
    sqlite3_close_v2(copy);
    if (injected)
        return failed(makeError(ObjectStoreError::BackupFailed, "injected backup fault"));
    // The content must be on disk before the rename; otherwise a crash could leave `file` naming
    // an incomplete copy in place of the earlier backup.
    if (!syncFile(temporary) || ::rename(temporary.c_str(), file.c_str()) != 0)
        return failed(makeError(ObjectStoreError::BackupFailed,
                                "cannot write " + file.string() + ": " + std::strerror(errno)));
    // Makes the rename itself durable. The new file is already in place, so the outcome does not
    // change the answer.
    syncFile(directory);
    return std::nullopt;
}

std::optional<Error> ObjectStore::restoreFrom(const std::filesystem::path& file) {
    if (engine_->writing())
        return makeError(ObjectStoreError::RestoreFailed,
                         "a restore cannot run inside a write transaction");
    const bool injected = engine_->config().faults && engine_->config().faults->beginRestore();
    std::error_code ignored;
    // Also turns away directories. Checking first gives a missing backup its own message instead
    // of a general SQLite failure.
    if (!std::filesystem::is_regular_file(file, ignored))
        return makeError(ObjectStoreError::RestoreFailed, "no backup at " + file.string());

    // The backup must be one of ours, of a schema this store can read.
    std::optional<Error> error;
    sqlite3* source = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(source,
                                "SELECT (SELECT user_version FROM pragma_user_version),"
                                " (SELECT count(*) FROM sqlite_master"
                                "  WHERE name = '__objectstore_classes')",
                                -1, &check, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(check) == SQLITE_ROW) {
            // Column 1 counts the store's class table and column 0 is the schema version. With
            // schemaVersion 5, backups of version 3 or 5 pass and one of version 6 is refused,
            // before the database is touched.
            if (sqlite3_column_int(check, 1) != 1)
                error = makeError(ObjectStoreError::RestoreFailed,
                                  file.string() + " is not an object store");
            else if (sqlite3_column_int64(check, 0) > engine_->config().schemaVersion)
                error = makeError(ObjectStoreError::RestoreFailed,
                                  file.string() + " has a newer schema version");
        } else if (rc == SQLITE_OK) {
            rc = sqlite3_errcode(source);
        }
        sqlite3_finalize(check);
    }
    if (!error && rc == SQLITE_OK) {
        // The copy runs in one write transaction on the database: a failure part-way rolls it
        // back and the database keeps its content.
        engine_->db().clearStatements();
        sqlite3_backup* backup =
            sqlite3_backup_init(engine_->db().handle(), "main", source, "main");
        if (!backup) {
            // The destination is this store's connection, so the error is read there and not from
            // `source`.
            rc = sqlite3_errcode(engine_->db().handle());
        } else {
            do {
                // A positive count returns SQLITE_OK while pages remain. The loop ends on
                // SQLITE_DONE or on an error, a busy database included. An injected fault copies a
                // single page first, so the rollback has something to undo.
                rc = sqlite3_backup_step(backup, injected ? 1 : 256);
                if (injected && rc == SQLITE_OK)
                    rc = SQLITE_IOERR; // part of the pages are copied by now
            } while (rc == SQLITE_OK);
            // Finishing is required after a failed step as well: it releases the backup and rolls
            // back an incomplete copy.
            const int finish = sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = finish;
        }
        if (rc != SQLITE_OK)
            error = makeError(ObjectStoreError::RestoreFailed,
                              injected ? "injected restore fault"
                                       : "cannot copy the backup " + file.string(),
                              std::make_shared<Error>(sqliteError(engine_->db().handle(), rc)));
    } else if (!error) {
        error = makeError(ObjectStoreError::RestoreFailed, "cannot read " + file.string(),
                          std::make_shared<Error>(sqliteError(source, rc)));
    }
    sqlite3_close_v2(source);
    if (error)
        return error;
    // The engine now holds content it did not write, so it has to take over the restored schema
    // and data before the next call uses them.
    return attempt(ObjectStoreError::RestoreFailed, [&] { engine_->adoptNewContent(); });
}

} // namespace platform::objectstore
