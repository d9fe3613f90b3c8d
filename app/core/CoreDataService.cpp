/*
 * Keeps messages in an SQLite file and carries on when that file fails. CoreDataService opens,
 * checks and migrates the file on first use and hands out one context, which gathers writes in an
 * open transaction until save() commits them. Reads, writes and commits run through attempt(),
 * which on a failing file asks the service for another store, replays the pending changes there
 * and runs the work again. The model must be installed before shared() first builds the service.
 */
#include "app/core/CoreDataService.h"

#include "app/core/ErrorSender.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/objectstore/internal/SqlConnection.h"
#include "platform/objectstore/internal/SqlError.h"
#include "platform/paths/DamagedDatabase.h"
#include "platform/paths/Paths.h"

#include <algorithm>
#include <sqlite3.h>

namespace fs = std::filesystem;
using platform::objectstore::internal::SqlConnection;
using platform::objectstore::internal::SqlError;
using platform::objectstore::internal::SqlStatement;
using platform::objectstore::internal::StoreFailure;

namespace {

// Core Data's code for a store that this model cannot open.
constexpr std::int64_t incompatibleStoreCode = 134100;

// SQLite numbers parameters from 1, so bindings[0] goes to ?1 and bindings[2] to ?3. The last
// branch takes the string, so a new alternative in Value needs its own branch here.
void bind(SqlStatement& statement, const std::vector<ManagedObjectContext::Value>& bindings) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const int index = int(i + 1);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    statement.bindNull(index);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    statement.bindInt64(index, value);
                else if constexpr (std::is_same_v<T, double>)
                    statement.bindDouble(index, value);
                else
                    statement.bindText(index, value);
            },
            bindings[i]);
    }
}

// Goes by the type of the value in this row, so one column may give different alternatives in
// different rows. Value has no blob alternative; the default branch reads a blob as text.
ManagedObjectContext::Value column(const SqlStatement& statement, int index) {
    switch (statement.type(index)) {
    case SQLITE_INTEGER:
        return statement.int64(index);
    case SQLITE_FLOAT:
        return statement.real(index);
    case SQLITE_NULL:
        return std::monostate{};
    default:
        return statement.text(index);
    }
}

platform::Error noStore() {
    return platform::Error("CoreDataService", incompatibleStoreCode,
                           "The message store is not available.");
}

// Whether SQLite could not write the file (a full disk, a read-only file, a failing device): the
// file itself is not damaged.
bool cannotWrite(int sqliteResultCode) {
    // Extended codes keep the primary code in their low eight bits: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, SQLITE_IOERR.
    const int primary = sqliteResultCode & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY;
}

// Throws when SQLite finds the file damaged inside (or cannot read it to check).
void checkFile(SqlConnection& store) {
    std::string problem;
    // The code travels in the SqlError, where openStore reads it to tell damage from other
    // failures.
    if (const int rc = platform::DamagedDatabase::check(store.handle(), problem); rc != SQLITE_OK)
        throw SqlError(rc, problem);
}

// Runs the migrations above the store's version, each in a transaction of its own.
void migrate(SqlConnection& store, std::vector<CoreDataMigration> migrations) {
    // Sorting makes the last entry the model's version, whatever order the list came in.
    std::sort(migrations.begin(), migrations.end(),
              [](const auto& a, const auto& b) { return a.version < b.version; });
    auto& query = store.statement("PRAGMA user_version");
    query.step();
    const std::int64_t current = query.int64(0);
    // Ends the read; a statement left on its row would keep a read transaction open under the
    // migrations.
    query.reset();
    const int latest = migrations.empty() ? 0 : migrations.back().version;
    // A store at version 5 with migrations up to 3 is refused before any step runs.
    if (current > latest)
        throw StoreFailure(platform::Error("CoreDataService", incompatibleStoreCode,
                                           "The store's version " + std::to_string(current) +
                                               " is newer than this build's model (" +
                                               std::to_string(latest) + ")."));
    for (const auto& migration : migrations) {
        // With the store at version 2 and migrations 1, 2 and 3, only 3 runs.
        if (migration.version <= current)
            continue;
        store.exec("BEGIN IMMEDIATE");
        try {
            store.exec(migration.sql);
            store.exec("PRAGMA user_version = " + std::to_string(migration.version));
            store.exec("COMMIT");
        } catch (const SqlError&) {
            store.exec("ROLLBACK");
            throw;
        }
    }
}

} // namespace

// ManagedObjectContext

ManagedObjectContext::ManagedObjectContext(Store store, StoreFailureHandler replaceFailedStore)
    : store_(std::move(store)), replaceFailedStore_(std::move(replaceFailedStore)) {}

// Defined here because destroying the store needs the complete SqlConnection, which the header
// only declares.
ManagedObjectContext::~ManagedObjectContext() = default;

// The body receives the store as an argument because its second run may be on another connection.
// It can run twice, so it must not keep results of a run that failed halfway.
template <class Body>
std::optional<platform::Error> ManagedObjectContext::attempt(bool writing, const Body& body) const {
    for (const bool firstAttempt : {true, false}) {
        if (!store_)
            return noStore();
        try {
            body(*store_);
            return std::nullopt;
        } catch (const SqlError& e) {
            const int code = e.code();
            const bool storeFailed =
                platform::DamagedDatabase::isDamage(code) || (writing && cannotWrite(code));
            // The conditions are ordered so that the store is replaced only on a first failure of
            // the file itself. A constraint violation, for example, goes straight back to the
            // caller with the store left in place.
            if (!firstAttempt || !storeFailed || !replaceStore(e.toError()))
                return e.toError();
        }
    }
    return noStore();
}

bool ManagedObjectContext::replaceStore(const platform::Error& failure) const {
    if (!replaceFailedStore_)
        return false;
    // SQLite does not back up a connection that is in a write transaction, and the handler may
    // want a copy. Nothing is lost, since pending_ still lists the changes.
    store_->rollbackQuietly();
    store_ = replaceFailedStore_(std::move(store_), failure);
    if (!store_) {
        // No store is left to take the changes, so hasChanges() must turn false.
        pending_.clear();
        return false;
    }
    if (pending_.empty())
        return true;
    try {
        // The replay leaves this transaction open, so the changes remain uncommitted until save(),
        // as they were in the old store.
        store_->exec("BEGIN IMMEDIATE");
        for (const auto& change : pending_) {
            auto& statement = store_->statement(change.sql);
            bind(statement, change.bindings);
            statement.run();
        }
    } catch (const SqlError& e) {
        platform::printLine("The message store's unsaved changes are lost: " +
                            std::string(e.what()));
        // The replay is all or nothing: a partial one is undone and the list emptied to match.
        store_->rollbackQuietly();
        pending_.clear();
    }
    return true;
}

bool ManagedObjectContext::hasEntity(std::string_view name) const {
    // A failed read counts as a missing table, so requireEntity also throws when there is no
    // store.
    const auto rows = fetch("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                            {std::string(name)});
    return rows.ok() && !rows.value().empty();
}

void ManagedObjectContext::requireEntity(std::string_view name) const {
    if (!hasEntity(name))
        throw CoreDataServiceErrors(CoreDataServiceErrors::Case::EntityDescriptionIsNil);
}

std::optional<platform::Error> ManagedObjectContext::execute(const std::string& sql,
                                                             const std::vector<Value>& bindings) {
    return attempt(true, [&](SqlConnection& store) {
        // The first change after a commit opens the transaction. IMMEDIATE takes the write lock
        // now, so a conflict with another connection shows before any change is made.
        if (!store.inTransaction())
            store.exec("BEGIN IMMEDIATE");
        auto& statement = store.statement(sql);
        bind(statement, bindings);
        statement.run();
        // Recorded only after the run succeeded. Recorded earlier, a failing insert would be
        // replayed into the new store and then run again by attempt(), giving two rows.
        pending_.push_back({sql, bindings});
    });
}

ManagedObjectContext::Result<std::vector<ManagedObjectContext::Row>>
ManagedObjectContext::fetch(const std::string& sql, const std::vector<Value>& bindings) const {
    std::vector<Row> rows;
    if (auto error = attempt(false, [&](SqlConnection& store) {
            // A second run must not add to the rows read before the failure.
            rows.clear();
            auto& statement = store.statement(sql);
            bind(statement, bindings);
            while (statement.step()) {
                Row row;
                for (int i = 0, n = statement.columnCount(); i < n; ++i)
                    row.push_back(column(statement, i));
                rows.push_back(std::move(row));
            }
        }))
        return *error;
    return rows;
}

std::int64_t ManagedObjectContext::lastInsertRowid() const {
    return store_ ? store_->lastInsertRowid() : 0;
}

std::optional<platform::Error> ManagedObjectContext::save() {
    if (pending_.empty())
        return std::nullopt;
    // If COMMIT fails on a full disk, attempt() moves the pending changes to the replacement
    // store, and the second run commits them there.
    return attempt(true, [&](SqlConnection& store) {
        store.exec("COMMIT");
        // Cleared only after COMMIT, because a failed commit still needs the list for the replay.
        pending_.clear();
        ++saveCount_;
    });
}

void ManagedObjectContext::rollback() {
    // SQLite ends the transaction itself after some errors, and ROLLBACK without one is an error,
    // so the store is asked first.
    if (store_ && store_->inTransaction())
        store_->exec("ROLLBACK");
    pending_.clear();
}

// CoreDataService

namespace {
std::shared_ptr<CoreDataService> sharedOverride;

std::vector<CoreDataMigration>& installedModel() {
    static std::vector<CoreDataMigration> migrations;
    return migrations;
}
} // namespace

CoreDataService& CoreDataService::shared() {
    if (sharedOverride)
        return *sharedOverride;
    if (model().empty())
        platform::printLine("velmora: the message store is opened without a schema installed");
    // Built once with a copy of the model as it is now; a later installModel does not reach this
    // service.
    static CoreDataService service(
        platform::Bundle::main()->applicationSupportURL() / "Velmora.sqlite", model());
    return service;
}

void CoreDataService::setSharedForTesting(std::shared_ptr<CoreDataService> service) {
    sharedOverride = std::move(service);
}

CoreDataService::CoreDataService(fs::path storeFile, std::vector<CoreDataMigration> migrations)
    : storeFile_(std::move(storeFile)), migrations_(std::move(migrations)) {}

CoreDataService::~CoreDataService() = default;

const std::vector<CoreDataMigration>& CoreDataService::model() {
    return installedModel();
}

void CoreDataService::installModel(std::vector<CoreDataMigration> migrations) {
    installedModel() = std::move(migrations);
}

std::unique_ptr<SqlConnection> CoreDataService::openStore() const {
    // The folder of a fresh installation does not exist yet.
    platform::Paths::ensurePrivateDirectory(storeFile_.parent_path());
    platform::Error error;
    for (const bool firstAttempt : {true, false}) {
        try {
            auto store = std::make_unique<SqlConnection>(storeFile_, true);
            // Checked before migrating, so that no step writes to a damaged file.
            checkFile(*store);
            // The setting belongs to the connection and has no effect inside a transaction, so it
            // comes before the migrations.
            store->exec("PRAGMA foreign_keys = ON");
            migrate(*store, migrations_);
            return store;
        } catch (const SqlError& e) {
            error = e.toError();
            // A damaged store starts afresh, as on a new installation; the old file is kept.
            if (firstAttempt && platform::DamagedDatabase::isDamage(e.code()) &&
                platform::DamagedDatabase::moveAside(storeFile_, "The message store", e.what()))
                continue;
        } catch (const StoreFailure& e) {
            // A store newer than the model is not damaged: the file stays in place and there is no
            // second attempt.
            error = e.error();
        }
        break;
    }
    ErrorSender().capture(error);
    platform::printLine("Error in adding persistance store: " + error.message);
    return nullptr;
}

namespace {

// A store in memory: a copy of `source`, or with `source` null a fresh one; brought to the
// newest version. Nothing when SQLite cannot make it.
std::unique_ptr<SqlConnection> storeInMemory(SqlConnection* source,
                                             const std::vector<CoreDataMigration>& migrations) {
    try {
        auto store = std::make_unique<SqlConnection>(":memory:", true);
        if (source) {
            sqlite3_backup* copy =
                sqlite3_backup_init(store->handle(), "main", source->handle(), "main");
            // -1 copies all pages in one step, and success is SQLITE_DONE, not SQLITE_OK. When
            // init gives null, the reason is on the destination connection, and finish accepts the
            // null.
            const int rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(store->handle());
            sqlite3_backup_finish(copy);
            if (rc != SQLITE_DONE)
                throw SqlError(rc, sqlite3_errstr(rc));
        }
        store->exec("PRAGMA foreign_keys = ON");
        // A copy brings its user_version along, so only steps it lacks run; a fresh store runs
        // them all.
        migrate(*store, migrations);
        return store;
    } catch (const SqlError& e) {
        platform::printLine("The message store cannot be kept in memory: " + std::string(e.what()));
    } catch (const StoreFailure& e) {
        platform::printLine("The message store cannot be kept in memory: " + e.error().message);
    }
    return nullptr;
}

} // namespace

ManagedObjectContext::Store
CoreDataService::replaceFailedStore(ManagedObjectContext::Store failing,
                                    const platform::Error& failure) const {
    constexpr const char* inMemory = "messages are kept until the program ends, not saved";
    if (platform::DamagedDatabase::isDamage(static_cast<int>(failure.code))) {
        // Closes the connection before the file is moved.
        failing.reset();
        platform::DamagedDatabase::moveAside(storeFile_, "The message store", failure.message,
                                             inMemory);
        return storeInMemory(nullptr, migrations_);
    }
    // The file is whole: it stays as it is, and a copy of it serves the rest of the run.
    auto copy = storeInMemory(failing.get(), migrations_);
    // Going on with the failing store keeps its messages readable; the repeated write reports its
    // own error if it fails again.
    if (!copy)
        return failing;
    ErrorSender().capture(failure);
    platform::printLine("The message store " + storeFile_.string() + " cannot be written (" +
                        failure.message + "); " + inMemory);
    return copy;
}

ManagedObjectContext& CoreDataService::managedObjectContext() {
    // The context is kept even without a store, so opening is tried and reported once. The handler
    // may hold this because the service owns the context.
    if (!context_)
        context_ = std::make_unique<ManagedObjectContext>(
            openStore(),
            [this](ManagedObjectContext::Store failing, const platform::Error& failure) {
                return replaceFailedStore(std::move(failing), failure);
            });
    return *context_;
}

void CoreDataService::saveContext() {
    auto& context = managedObjectContext();
    if (!context.hasChanges())
        return;
    if (auto error = context.save()) {
        ErrorSender().capture(*error);
        platform::printLine("Error in saving managed object: " + error->message);
    }
}
