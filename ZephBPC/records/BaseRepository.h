#pragma once

#include "ZephBPC/records/BaseException.h"
#include "ZephBPC/records/BaseRepositoryModel.h"
#include "ZephBPC/records/CoreRecordMapping.h"
#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/InventoryUpdateTypes.h"
#include "ZephBPC/records/RecordMapper.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include "platform/json/Json.h"
#include "platform/objectstore/Predicate.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephLocalDataModel;
}

namespace zephbpc {

struct RepositoryLocalDataModel;
class LocationReadModel;

// The answer of one core-model read: the list (present on success) or the error.
template <class M> struct CoreModels {
    std::optional<std::vector<std::shared_ptr<M>>> models;
    BaseExceptionPtr error;
};

// Base of every repository: the backup of the database around a full inventory store, the
// generic reads into core models and conversions from them, and the record lookups, writes
// and deletes that the repositories share. Every operation is synchronous and calls its
// completion exactly once, after the commit of its write, before it returns.
class BaseRepository {
public:
    BaseRepository() = default;
    virtual ~BaseRepository() = default;

    const std::string backupFileName = "default-backup.realm";

    // Backup states kept with the database, under this metadata key: "pending" while the
    // database is cleared for a full store that has not committed yet, "restored" after the
    // backup was copied back; none once a full store committed (a backup file left then is
    // stale: it is never restored over the newer data).
    static constexpr const char* backupStateKey = "backupState";

    std::filesystem::path backupFilePath() const;
    virtual bool backupFileExists() const;
    static bool databaseFileExists();

    // Before a full store: copies the database to the backup file (SQLite's backup API, the
    // copy renamed into place) and then clears every record except the Extras. Does nothing
    // when there is no database file, or when a backup still waits to be restored or was
    // restored. A stale backup is replaced. Nothing is cleared when the copy fails.
    BaseExceptionPtr backupDatabase() const;
    // After a failed full store: copies the backup back into the database in one transaction
    // (a failure leaves the database as it was). A stale backup is not restored but removed.
    // The backup file stays otherwise; removeBackupFile drops it.
    BaseExceptionPtr restoreBackup() const;
    BaseExceptionPtr removeBackupFile() const;
    // Closes the database and deletes its file.
    static void removeDatabaseFile();

    // Hands a write's outcome on: nothing, or BaseException 77303 "Inventory insertion failed"
    // (domain "RepositoryException") holding the database's error.
    static void finishWrite(const std::optional<platform::Error>& error,
                            const ExceptionCompletion& completion);
    // The end of a write whose outcome nobody waits for: a failure is printed.
    static void ignoreWriteResult(const std::optional<platform::Error>& error);

    // The predicate with "active == true" joined after it when `active` is true; otherwise the
    // predicate unchanged (false does not select inactive records).
    static platform::objectstore::Predicate
    activePredicate(platform::objectstore::Predicate predicate, std::optional<bool> active);

    // Reads the records of R matching the predicate (and active ones only, when asked), in the
    // database's order, each turned into a core model M through its dictionary form. The
    // completion gets the list, or at the first record that does not convert nothing and
    // BaseException 77301 holding 77309 (no dictionary form) or 77306 (not decodable as M).
    template <class R, class M>
    static void fetchCoreModels(const platform::objectstore::Predicate& predicate,
                                std::optional<bool> active,
                                const CoreModelsCompletion<M>& completion) {
        Database* database = DatabaseHelper::databaseInstance();
        if (!database) {
            completion(std::nullopt, DatabaseHelper::databaseUnavailable());
            return;
        }
        auto records = database->objects<R>(activePredicate(predicate, active));
        if (!records) {
            completion(std::nullopt, readFailure(records.error()));
            return;
        }
        std::vector<std::shared_ptr<M>> models;
        models.reserve(records.value().size());
        for (const auto& record : records.value()) {
            BaseExceptionPtr error;
            auto json = dictionaryForm(*record, error);
            if (!error) {
                try {
                    models.push_back(M::fromJson(json));
                } catch (const std::exception& decoding) {
                    error = conversionFailure(77306, decoding);
                }
            }
            if (error) {
                completion(std::nullopt, std::make_shared<BaseException>(
                                             77301, repositoryExceptionDomain, error));
                return;
            }
        }
        completion(std::move(models), nullptr);
    }

    // fetchCoreModels of the active records, answered as a value.
    template <class R, class M>
    static CoreModels<M> fetchActive(const platform::objectstore::Predicate& predicate = {}) {
        CoreModels<M> answer;
        fetchCoreModels<R, M>(
            predicate, true,
            [&](std::optional<std::vector<std::shared_ptr<M>>> models, BaseExceptionPtr error) {
                answer.models = std::move(models);
                answer.error = std::move(error);
            });
        return answer;
    }

    // The first active record of R matching the predicate as a core model, or nothing.
    template <class R, class M>
    static void fetchFirst(const platform::objectstore::Predicate& predicate,
                           const CoreModelCompletion<M>& completion) {
        auto answer = fetchActive<R, M>(predicate);
        if (answer.error)
            completion(nullptr, answer.error);
        else
            completion(answer.models->empty() ? nullptr : answer.models->front(), nullptr);
    }

    // Turns core models into new, unstored records of R through the models' JSON and R's
    // mapping, in order. On a model that does not encode to a JSON object the completion gets
    // nothing and BaseException 77308 "Database mapping to DB model failed".
    template <class M, class R>
    static void convertToRecord(const std::vector<std::shared_ptr<M>>& models,
                                const RecordsCompletion<R>& completion) {
        std::vector<std::shared_ptr<R>> records;
        records.reserve(models.size());
        for (const auto& model : models) {
            try {
                if (!model)
                    throw platform::json::DecodeError("", "no model");
                platform::json::Json json = model->toJson();
                if (!json.is_object())
                    throw platform::json::DecodeError("", "the model is not a JSON object");
                records.push_back(recordMapper().make<R>(json));
            } catch (const std::exception& encoding) {
                completion(std::nullopt, conversionFailure(77308, encoding));
                return;
            }
        }
        completion(std::move(records), nullptr);
    }

    // Stores whole inventories: each local data model converted into a root record, then
    // written by `write` with the same completion.
    static void
    convertToRecord(const std::vector<std::shared_ptr<zephcore::ZephLocalDataModel>>& models,
                    const ExceptionCompletion& completion);

    // Stores whole inventories converted from core models in one write transaction: a
    // conversion error becomes BaseException 77308 holding it and nothing is written; a failed
    // write becomes 77303. A committed write ends the pending backup state.
    static void
    write(const std::optional<std::vector<std::shared_ptr<RepositoryLocalDataModel>>>& records,
          const BaseExceptionPtr& error, const ExceptionCompletion& completion);

protected:
    // The location lookups of the current data, or nothing and the read's failure (77301).
    static std::shared_ptr<const LocationReadModel> locations(BaseExceptionPtr& error);
    // The lookups when they are already built and current, or nothing.
    static std::shared_ptr<const LocationReadModel> currentLocations();
    // The first active record of R matching the predicate, read as M field by field (no JSON),
    // or nothing; a failed read is 77301.
    template <class R, class M>
    static std::shared_ptr<M> readFirst(const platform::objectstore::Predicate& predicate,
                                        BaseExceptionPtr& error) {
        Database* database = DatabaseHelper::databaseInstance();
        if (!database) {
            error = DatabaseHelper::databaseUnavailable();
            return nullptr;
        }
        auto found = database->first<R>(activePredicate(predicate, true));
        if (!found) {
            error = readFailure(found.error());
            return nullptr;
        }
        return found.value() ? CoreRecordMapping::Reader().read<M>(*found.value()) : nullptr;
    }

    // The parts every protocol-DNS link lookup shares: the owner's key and the linked protocol's
    // name, compared ignoring letter case (Unicode).
    static platform::objectstore::Predicate
    protocolLinkPredicate(platform::objectstore::Predicate owner, const std::string& protocol);

    // The first stored record of T matching the predicate (no active filter), or nullptr.
    template <class T>
    static std::shared_ptr<T> findFirst(const platform::objectstore::Predicate& predicate) {
        return readFirst<T>([&](Database& database) { return database.first<T>(predicate); });
    }
    // The same, with the record's plain fields alone (a shallow record: storing it, or a copy,
    // changes those fields and keeps its stored lists).
    template <class T>
    static std::shared_ptr<T> findFirstShallow(const platform::objectstore::Predicate& predicate) {
        return readFirst<T>(
            [&](Database& database) { return database.firstShallow<T>(predicate); });
    }
    // The stored primary key (a text) of the first record of the class whose key equals `key`
    // ignoring letter case, or nothing (see Database::storedKeyIgnoringCase).
    static std::optional<std::string>
    findStoredKey(const platform::objectstore::RecordClass& recordClass, const std::string& key);
    // Every stored record of T matching the predicate, in the database's order.
    template <class T>
    static std::vector<std::shared_ptr<T>>
    findAll(const platform::objectstore::Predicate& predicate) {
        Database* database = DatabaseHelper::databaseInstance();
        if (!database)
            return {};
        auto found = database->objects<T>(predicate);
        if (!found) {
            printReadFailure(found.error());
            return {};
        }
        return std::move(found).value();
    }

    // Adds the records in one write transaction. After a commit the update kind, if any, is
    // appended to the pending update kinds and the completion gets nothing; after a failure it
    // gets `failure` and the failure is printed.
    static void insertRecords(const platform::objectstore::RecordList& records,
                              DatabaseError failure, std::optional<InventoryUpdateTypes> update,
                              const DatabaseCompletion& completion);
    template <class T>
    static void insertRecords(const std::vector<std::shared_ptr<T>>& records, DatabaseError failure,
                              std::optional<InventoryUpdateTypes> update,
                              const DatabaseCompletion& completion) {
        insertRecords(platform::objectstore::RecordList(records.begin(), records.end()), failure,
                      update, completion);
    }
    // Deletes one stored record in one write transaction; after a commit the update kind, if
    // any, is appended. A failure is printed. True after a commit.
    static bool deleteRecord(const platform::objectstore::Record& record,
                             std::optional<InventoryUpdateTypes> update);

private:
    template <class T, class Read> static std::shared_ptr<T> readFirst(const Read& read) {
        Database* database = DatabaseHelper::databaseInstance();
        if (!database)
            return nullptr;
        auto found = read(*database);
        if (!found) {
            printReadFailure(found.error());
            return nullptr;
        }
        return std::move(found).value();
    }

    static platform::json::Json dictionaryForm(const BaseRepositoryModel& record,
                                               BaseExceptionPtr& error);
    static BaseExceptionPtr conversionFailure(std::int64_t code, const std::exception& cause);
    static BaseExceptionPtr readFailure(const platform::Error& error);
    static void printReadFailure(const platform::Error& error);
};

} // namespace zephbpc
