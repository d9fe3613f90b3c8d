#pragma once

#include "platform/objectstore/ObjectStore.h"
#include "platform/objectstore/internal/Catalog.h"
#include "platform/objectstore/internal/ClassSql.h"
#include "platform/objectstore/internal/SqlConnection.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace platform::objectstore::internal {

class RecordLoader;

// A primary-key value: absent (an optional text key may be), an integer or a text.
using KeyValue = std::variant<std::monostate, std::int64_t, std::string>;

// The implementation behind ObjectStore and WriteTransaction. Its operations throw SqlError or
// StoreFailure; the public classes turn them into error values.
class Engine {
public:
    explicit Engine(ObjectStore::Config config);

    const ObjectStore::Config& config() const { return config_; }
    const std::filesystem::path& path() const { return path_; }
    SqlConnection& db() { return *db_; }
    // What the file holds (read on first use after opening, or after another connection changed
    // the schema).
    const Catalog& catalog();
    std::uint64_t fileId() const { return fileId_; }

    // Throws UnknownClass for a class that is not declared in the configuration.
    void requireDeclared(const RecordClass& cls) const;
    const ClassSql& sql(const RecordClass& cls);
    // The same with the texts of writes made.
    const ClassSql& writeSql(const RecordClass& cls);

    // Runs `read` in a read transaction (or in the open write transaction), so that everything
    // it reads belongs to one committed state.
    template <class F> auto read(const F& f) {
        if (writing_)
            return f();
        db_->exec("BEGIN");
        struct End {
            SqlConnection& db;
            ~End() {
                try {
                    db.exec("COMMIT");
                } catch (...) {
                }
            }
        } end{*db_};
        syncWithFile();
        return f();
    }

    RecordList query(const RecordClass& cls, const Predicate& where, bool firstOnly);
    // The same with each record's plain fields alone (shallow snapshots).
    RecordList queryShallow(const RecordClass& cls, const Predicate& where, bool firstOnly);
    struct Query {
        const RecordClass* cls;
        Predicate where;
    };
    // The queries answered from one committed state and one loader (shared records), the tables
    // they reach read whole.
    std::vector<RecordList> queryTogether(const std::vector<Query>& queries);
    std::vector<std::vector<Value>> values(const RecordClass& cls, const Predicate& where,
                                           const std::vector<std::string>& keyPaths);

    // Write transactions.
    bool writing() const { return writing_; }
    // A batch: one transaction whose writes are savepoints.
    bool inBatch() const { return batch_; }
    void setBatch(bool batch) { batch_ = batch; }
    bool inSavepoint() const { return savepoint_; }
    void beginSavepoint();
    void releaseSavepoint();
    void rollbackSavepoint() noexcept;
    std::int64_t commits() const { return commits_; }
    // SQLite's count of commits made by other connections.
    std::int64_t dataVersion();
    void begin();
    void commit();
    void rollback() noexcept;

    // Inside a write transaction.
    void add(const RecordList& records, AddPolicy policy);
    void load(const RecordList& records);
    // The first row id a bulk load gives a record of the class; throws InvalidRecord when the
    // class holds records.
    std::int64_t firstLoadRow(const RecordClass& cls);
    void remove(const Record& record);
    void removeAll(const std::string& className);
    void setMetadata(const std::string& key, const std::optional<std::string>& value);
    void touch(); // records that data changed now

    std::optional<std::string> metadata(const std::string& key);
    // When the file was created, and when records last changed (none before the first change).
    std::optional<Date> created();
    std::optional<Date> lastModified();

    // The primary key of a record (for a class that has one).
    static KeyValue keyOf(const Record& record);
    void bindKey(SqlStatement& statement, int index, const KeyValue& key);
    // The row of the stored record with that key, or nothing.
    std::optional<std::int64_t> findRow(const RecordClass& cls, const KeyValue& key);
    // The row a snapshot of a class without primary key came from, when it is still stored.
    std::optional<std::int64_t> snapshotRow(const RecordClass& cls, const Record& record);

    // After the content of the file was replaced: brings it up to the declared classes, gives
    // it a new identity (older snapshots no longer count as stored) and reloads the catalog.
    void adoptNewContent();

private:
    RecordList select(RecordLoader& loader, const RecordClass& cls, const Predicate& where,
                      bool firstOnly, bool preloaded);
    std::optional<std::int64_t> metaInteger(const std::string& key);
    void setMetaInteger(const std::string& key, std::int64_t value);
    // Inside a transaction: takes up what another connection changed in the file (a restore
    // gives the content a new identity and may bring other classes).
    void syncWithFile();
    void migrate(bool newIdentity);
    bool openWithoutWrite();
    void deleteRow(const std::string& className, std::int64_t row);
    // Runs one of our fixed statements through the statement cache.
    void run(const char* sql);
    // The page cache for a write transaction, or the smaller one for reads.
    void useWriteCache(bool writing) noexcept;

    ObjectStore::Config config_;
    std::filesystem::path path_;
    std::unique_ptr<SqlConnection> db_;
    std::optional<Catalog> catalog_;
    std::uint64_t fileId_ = 0;
    std::int64_t schemaCookie_ = -1;
    bool writing_ = false;
    std::int64_t commits_ = 0;
    bool batch_ = false;
    bool savepoint_ = false;
    // Data changed in the open savepoint, or in a released savepoint of the open batch.
    bool savepointTouched_ = false;
    bool batchTouched_ = false;
    std::unordered_set<const RecordClass*> declared_;
    std::unordered_map<const RecordClass*, std::unique_ptr<ClassSql>> sql_;
};

std::int64_t toMicros(Date date);
Date fromMicros(std::int64_t micros);

} // namespace platform::objectstore::internal
