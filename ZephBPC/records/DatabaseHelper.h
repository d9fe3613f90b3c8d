#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/records/BaseException.h"

#include "platform/dispatch/Executor.h"
#include "platform/objectstore/FaultInjector.h"
#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/Record.h"
#include "platform/objectstore/RecordClass.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

class Database;

// Owns the library's database file "default.realm" (schema version 3) in the library's data
// folder and its one open connection.
//
// Confinement: the connection may be used by one thread at a time. The library runs all its
// database work on its serial queue; once `configure` names that queue, the database is handed
// out only to code running on it (elsewhere `databaseInstance` answers nothing, as if no
// database could be opened). Without a queue the caller keeps to one thread at a time.
//
// Every operation is synchronous: it opens the database when needed and calls its completion,
// if it has one, exactly once before it returns.
class ZEPHBPC_EXPORT DatabaseHelper {
public:
    static constexpr const char* databaseFileName = "default.realm";
    static constexpr std::uint32_t schemaVersion = 3;

    struct Settings {
        // The folder of the database and its backup; empty: the application's data folder.
        std::filesystem::path directory;
        // The serial queue that owns the database; none: no check.
        std::shared_ptr<platform::Executor> queue;
        std::shared_ptr<platform::objectstore::FaultInjector> faults; // tests only
        // Puts what a fresh installation has at the database file's path, after a damaged file
        // was moved aside from it (the library installs its seed); none: an empty database.
        std::function<void(const std::filesystem::path& databaseFile)> freshFile{};
    };

    // Replaces the settings and closes the open database (the next use opens it anew).
    ZEPHBPC_INTERNAL static void configure(Settings settings);
    // Closes the database; it opens again on the next use.
    ZEPHBPC_INTERNAL static void closeDatabase();
    // When the database is kept to `queue` (its owner is going): closes it and keeps it to no
    // queue; the other settings stay. Called on that queue.
    ZEPHBPC_INTERNAL static void release(const std::shared_ptr<platform::Executor>& queue);
    // For tests: default settings, no open database, and the path printed again on next open.
    ZEPHBPC_INTERNAL static void resetForTesting();

    // The open database, opened now when needed, or nullptr when none can be opened or when
    // called off the database's queue. A file that SQLite finds damaged is moved aside (kept,
    // see DamagedDatabase) and replaced by the settings' fresh file; any other failure leaves
    // the file as it is. The file's path is printed once per process.
    static Database* databaseInstance();
    // The same under the names its callers know it by.
    static Database* sharedDatabase() { return databaseInstance(); }
    static Database* openDatabase() { return databaseInstance(); }
    // What a caller answers when databaseInstance gave nothing: BaseException 77310 "Database
    // File Not Exist", domain "RepositoryException", holding the reason.
    ZEPHBPC_INTERNAL static BaseExceptionPtr databaseUnavailable();

    // The folder of the database file (created 0700 when missing) and the file itself.
    static std::filesystem::path getDocumentsDirectory();
    ZEPHBPC_INTERNAL static std::filesystem::path databaseFilePath();

    // Every record class of the library: the database's schema.
    ZEPHBPC_INTERNAL static const std::vector<const platform::objectstore::RecordClass*>&
    recordClasses();

    // Stores the record (replacing a stored record with its primary key, and everything it
    // reaches) in one write transaction.
    static std::optional<platform::Error>
    addDataModelToDB(const platform::objectstore::RecordPtr& object);
    // Stores the records in one write transaction; `dbException` gets the outcome once, after
    // the commit.
    static void
    insert(const platform::objectstore::RecordList& objects,
           const std::function<void(const std::optional<platform::Error>&)>& dbException);
    // Every stored record of the class (or of T) matching the predicate (inactive ones
    // included), in the database's order; empty when the database cannot be read.
    static platform::objectstore::RecordList
    get(const platform::objectstore::RecordClass& recordClass,
        const platform::objectstore::Predicate& predicate = {});
    template <class T>
    static std::vector<std::shared_ptr<T>>
    get(const platform::objectstore::Predicate& predicate = {}) {
        std::vector<std::shared_ptr<T>> records;
        for (auto& record : get(T::descriptor(), predicate))
            records.push_back(std::static_pointer_cast<T>(std::move(record)));
        return records;
    }
    // Deletes one stored record, every record, or every record of the classes not listed, in
    // one write transaction each.
    static std::optional<platform::Error> deleteFromDb(const platform::objectstore::Record& object);
    static std::optional<platform::Error> deleteAll();
    static std::optional<platform::Error>
    deleteAllExcept(const std::vector<const platform::objectstore::RecordClass*>& types);

    // An unattached copy of a stored record, to change and store over it by primary key.
    template <class T> static std::shared_ptr<T> detachedCopy(const std::shared_ptr<T>& record) {
        return record ? std::make_shared<T>(*record) : nullptr;
    }
};

} // namespace zephbpc
