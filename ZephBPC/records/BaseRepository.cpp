/*
 * Keeps the inventory store and its backup file consistent while the inventory is replaced, and
 * offers shared read, insert and delete steps. backupDatabase copies the store, clears it and sets
 * a mark in its metadata; write stores the new records and removes the mark; restoreBackup brings
 * the copy back if the mark is still there. The mark thus decides whether the backup file is still
 * needed or stale. Failures are wrapped in library errors, printed, or both, depending on the
 * method.
 */
#include "ZephBPC/records/BaseRepository.h"

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/PendingUpdateTypes.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/log/Log.h"

#include <system_error>

namespace zephbpc {

namespace fs = std::filesystem;
namespace os = platform::objectstore;

namespace {

// The checks below ask only whether a state is stored, not which of the two it is.
constexpr const char* pendingState = "pending";
constexpr const char* restoredState = "restored";

// Keeps the platform error's own code and message, so the library's code table is not consulted.
BaseExceptionPtr backupFailure(const platform::Error& error) {
    return std::make_shared<BaseException>(error.code, error.message, repositoryExceptionDomain,
                                           error);
}

void printFailure(const std::string& what, const platform::Error& error) {
    platform::printLine(what + ": " + error.message);
}

// The error_code overload does not throw on file system errors; a path that cannot be examined
// counts as absent, and so does a directory.
bool fileExists(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// A failed metadata read gives nothing, just like a missing entry.
std::optional<std::string> backupState(Database& database) {
    auto state = database.metadata(BaseRepository::backupStateKey);
    return state ? state.value() : std::nullopt;
}

} // namespace

fs::path BaseRepository::backupFilePath() const {
    return DatabaseHelper::getDocumentsDirectory() / backupFileName;
}

bool BaseRepository::backupFileExists() const {
    return fileExists(backupFilePath());
}

bool BaseRepository::databaseFileExists() {
    return fileExists(DatabaseHelper::databaseFilePath());
}

// Null means success and also that there was nothing to back up.
BaseExceptionPtr BaseRepository::backupDatabase() const {
    if (!databaseFileExists())
        return nullptr;
    Database* database = DatabaseHelper::databaseInstance();
    if (!database)
        return DatabaseHelper::databaseUnavailable();
    if (backupFileExists() && backupState(*database))
        return nullptr; // that backup still holds what a failed store must bring back
    // The copy must succeed before anything is cleared; on failure the store keeps its records.
    if (auto error = database->backupTo(backupFilePath()))
        return backupFailure(*error);
    // Clearing and marking share one transaction, so a cleared store carries the mark that makes
    // restoreBackup use the file. Extras are kept through the change of inventory.
    auto error = database->write([](DatabaseTransaction& tx) {
        tx.removeAllExcept({"Extras"});
        tx.setMetadata(backupStateKey, std::string(pendingState));
    });
    if (error) {
        printFailure("The inventory was not cleared for the new one", *error);
        return backupFailure(*error);
    }
    return nullptr;
}

BaseExceptionPtr BaseRepository::restoreBackup() const {
    if (!backupFileExists())
        return nullptr;
    // Read before databaseInstance(), so that it tells whether the file existed before the store
    // was opened.
    const bool hadDatabase = databaseFileExists();
    Database* database = DatabaseHelper::databaseInstance();
    if (!database)
        return DatabaseHelper::databaseUnavailable();
    // A store without the mark has had a completed write since the backup. If there was no
    // database file, there is no newer data to protect and the backup is restored whatever the
    // mark.
    if (hadDatabase && !backupState(*database)) {
        // The database holds newer data than that backup.
        platform::printLine("A stale inventory backup was dropped");
        return removeBackupFile();
    }
    if (auto error = database->restoreFrom(backupFilePath())) {
        printFailure("The inventory backup was not restored", *error);
        return backupFailure(*error);
    }
    // With the mark set, a later backupDatabase keeps this file and a later restoreBackup can use
    // it again. A failure here is only printed, because the records are already back.
    if (auto error = database->write([](DatabaseTransaction& tx) {
            tx.setMetadata(backupStateKey, std::string(restoredState));
        }))
        printFailure("The restored inventory was not marked", *error);
    return nullptr;
}

BaseExceptionPtr BaseRepository::removeBackupFile() const {
    std::error_code error;
    // A file that does not exist is not an error for this call, so removing the backup twice still
    // returns null.
    fs::remove(backupFilePath(), error);
    if (error)
        return backupFailure(platform::Error("File", error.value(), error.message()));
    return nullptr;
}

void BaseRepository::removeDatabaseFile() {
    if (!databaseFileExists())
        return;
    // The store is closed first, so that its files are not deleted under an open connection.
    DatabaseHelper::closeDatabase();
    const fs::path file = DatabaseHelper::databaseFilePath();
    // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes;
    // a leftover log must not meet a new database of the same name. A failed removal is printed
    // and the loop goes on.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        fs::remove(fs::path(file.string() + suffix), error);
        if (error)
            printFailure("The inventory database was not removed",
                         platform::Error("File", error.value(), error.message()));
    }
}

// Calls completion once, with null on success or with 77303 wrapping the platform error. It is
// called unchecked, so it must not be empty.
void BaseRepository::finishWrite(const std::optional<platform::Error>& error,
                                 const ExceptionCompletion& completion) {
    if (error)
        completion(std::make_shared<BaseException>(77303, repositoryExceptionDomain, *error));
    else
        completion(nullptr);
}

void BaseRepository::ignoreWriteResult(const std::optional<platform::Error>& error) {
    if (error)
        printFailure("Inventory insertion failed", *error);
}

// Only true narrows the query; false and unset both return the predicate unchanged, so false does
// not select inactive records.
os::Predicate BaseRepository::activePredicate(os::Predicate predicate, std::optional<bool> active) {
    if (active == true)
        return std::move(predicate) && os::key("active") == true;
    return predicate;
}

void BaseRepository::convertToRecord(
    const std::vector<std::shared_ptr<zephcore::ZephLocalDataModel>>& models,
    const ExceptionCompletion& completion) {
    // The lambda captures completion by reference, so it must run before this method returns.
    convertToRecord<zephcore::ZephLocalDataModel, RepositoryLocalDataModel>(
        models, [&](auto records, BaseExceptionPtr error) { write(records, error, completion); });
}

void BaseRepository::write(
    const std::optional<std::vector<std::shared_ptr<RepositoryLocalDataModel>>>& records,
    const BaseExceptionPtr& error, const ExceptionCompletion& completion) {
    // Returning here leaves the mark in place, so restoreBackup can still bring the old inventory
    // back after a failed conversion.
    if (error) {
        completion(std::make_shared<BaseException>(77308, repositoryExceptionDomain, error));
        return;
    }
    Database* database = DatabaseHelper::databaseInstance();
    if (!database) {
        completion(DatabaseHelper::databaseUnavailable());
        return;
    }
    database->write(
        [&](DatabaseTransaction& tx) {
            if (records)
                tx.add(*records);
            // Removing the mark in the same transaction as the records ties the two together: once
            // the new data is stored, the backup counts as stale. This happens even when records
            // is unset.
            tx.setMetadata(backupStateKey, std::nullopt);
        },
        [&](const std::optional<platform::Error>& failure) { finishWrite(failure, completion); });
}

// On failure it returns null and sets error; on success error is left as it was, so callers should
// pass it in as null.
std::shared_ptr<const LocationReadModel> BaseRepository::locations(BaseExceptionPtr& error) {
    Database* database = DatabaseHelper::databaseInstance();
    if (!database) {
        error = DatabaseHelper::databaseUnavailable();
        return nullptr;
    }
    auto model = database->locations();
    if (!model) {
        error = readFailure(model.error());
        return nullptr;
    }
    return model.value();
}

std::shared_ptr<const LocationReadModel> BaseRepository::currentLocations() {
    Database* database = DatabaseHelper::databaseInstance();
    return database ? database->currentLocations() : nullptr;
}

// Nothing can mean no match, no database or a failed read; only the failed read is printed.
std::optional<std::string> BaseRepository::findStoredKey(const os::RecordClass& recordClass,
                                                         const std::string& key) {
    Database* database = DatabaseHelper::databaseInstance();
    if (!database)
        return std::nullopt;
    auto found = database->storedKeyIgnoringCase(recordClass, key);
    if (!found) {
        printReadFailure(found.error());
        return std::nullopt;
    }
    return std::move(found).value();
}

os::Predicate BaseRepository::protocolLinkPredicate(os::Predicate owner,
                                                    const std::string& protocol) {
    return std::move(owner) && os::key("protocols.protocol").equalsIgnoringCase(protocol);
}

// The caller picks the DatabaseError that completion receives; the platform error behind it is
// only printed. Unlike finishWrite, this method accepts an empty completion.
void BaseRepository::insertRecords(const os::RecordList& records, DatabaseError failure,
                                   std::optional<InventoryUpdateTypes> update,
                                   const DatabaseCompletion& completion) {
    Database* database = DatabaseHelper::databaseInstance();
    if (!database) {
        if (completion)
            completion(failure);
        return;
    }
    database->write([&](DatabaseTransaction& tx) { tx.add(records); },
                    [&](const std::optional<platform::Error>& error) {
                        // finishWrite passes an exception exactly when error is set, which is why
                        // *error can be read inside. The update type is recorded only after a
                        // successful write, and before completion runs, so completion already sees
                        // it.
                        finishWrite(error, [&](const BaseExceptionPtr& exception) {
                            if (exception)
                                printFailure("Inventory insertion failed", *error);
                            else if (update)
                                pendingUpdateTypes().append(*update);
                            if (completion)
                                completion(exception ? std::optional(failure) : std::nullopt);
                        });
                    });
}

bool BaseRepository::deleteRecord(const os::Record& record,
                                  std::optional<InventoryUpdateTypes> update) {
    Database* database = DatabaseHelper::databaseInstance();
    if (!database) {
        platform::printLine("Inventory delete failed: no database");
        return false;
    }
    if (auto error = database->write([&](DatabaseTransaction& tx) { tx.remove(record); })) {
        printFailure("Inventory delete failed", *error);
        return false;
    }
    // Reached only after the deletion succeeded, so a failed one leaves no pending update behind.
    if (update)
        pendingUpdateTypes().append(*update);
    return true;
}

// If the conversion throws a standard exception, the result is JSON null and error holds 77309; on
// success error is untouched.
platform::json::Json BaseRepository::dictionaryForm(const BaseRepositoryModel& record,
                                                    BaseExceptionPtr& error) {
    try {
        return record.toDictionary();
    } catch (const std::exception& cause) {
        error = conversionFailure(77309, cause);
        return nullptr;
    }
}

// A standard exception has a text but no code, so the wrapped platform error gets code 0 and the
// library code tells which conversion failed.
BaseExceptionPtr BaseRepository::conversionFailure(std::int64_t code, const std::exception& cause) {
    return std::make_shared<BaseException>(code, repositoryExceptionDomain,
                                           platform::Error("JSON", 0, cause.what()));
}

// For callers that hand the error on; printReadFailure serves those that can only report it.
BaseExceptionPtr BaseRepository::readFailure(const platform::Error& error) {
    return std::make_shared<BaseException>(77301, repositoryExceptionDomain, error);
}

void BaseRepository::printReadFailure(const platform::Error& error) {
    printFailure("Get inventory failed", error);
}

} // namespace zephbpc
