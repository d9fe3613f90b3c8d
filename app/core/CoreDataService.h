#pragma once

#include "platform/error/Error.h"
#include "platform/objectstore/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::objectstore::internal {
class SqlConnection;
}

// Thrown by entity code when the store has no entity (table) of the requested name.
class CoreDataServiceErrors : public std::runtime_error {
public:
    enum class Case { EntityDescriptionIsNil };
    explicit CoreDataServiceErrors(Case kind)
        : std::runtime_error("EntityDescriptionIsNil"), kind_(kind) {}
    Case kind() const { return kind_; }

private:
    Case kind_;
};

// One numbered step of the message store's schema: SQL run once, in order, for a store whose
// version (PRAGMA user_version) is below `version`.
struct CoreDataMigration {
    int version;
    std::string sql;
};

// The unit of work of the message store, used on the main queue only. Changes go into one
// pending transaction that save() commits; reads see the pending changes. Every statement takes
// its values as bound parameters. When the store's file fails under a statement (SQLite finds it
// damaged, or it cannot be written: a full disk), the store that `replaceFailedStore` gives takes
// its place, the pending changes are carried over, and the statement runs once more there.
class ManagedObjectContext {
public:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
    using Row = std::vector<Value>;
    template <class T> using Result = platform::objectstore::Result<T>;
    using Store = std::unique_ptr<platform::objectstore::internal::SqlConnection>;
    // Gets the failing store (its transaction rolled back) and the failure; answers the store to
    // go on with (the failing one again when there is no other), or nothing.
    using StoreFailureHandler = std::function<Store(Store failing, const platform::Error& failure)>;

    // Without a connection the context has no store: every statement fails.
    explicit ManagedObjectContext(Store store, StoreFailureHandler replaceFailedStore = {});
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    bool hasStore() const { return store_ != nullptr; }
    bool hasChanges() const { return !pending_.empty(); }

    // Whether the store has an entity (a table) of that name.
    bool hasEntity(std::string_view name) const;
    // Throws CoreDataServiceErrors(EntityDescriptionIsNil) when it has not.
    void requireEntity(std::string_view name) const;

    // An insert, update or delete, kept pending until save().
    std::optional<platform::Error> execute(const std::string& sql,
                                           const std::vector<Value>& bindings = {});
    // The row key the last successful insert gave.
    std::int64_t lastInsertRowid() const;
    Result<std::vector<Row>> fetch(const std::string& sql,
                                   const std::vector<Value>& bindings = {}) const;

    // Commits the pending changes. On failure they stay pending.
    std::optional<platform::Error> save();
    // The saves that committed changes so far.
    std::uint64_t saveCount() const { return saveCount_; }
    // Drops the pending changes.
    void rollback();

private:
    struct Statement {
        std::string sql;
        std::vector<Value> bindings;
    };

    // Runs `body` on the store; when the file fails under it (damage; for `writing`, also a
    // file that cannot be written), replaces the store and runs it once more.
    template <class Body>
    std::optional<platform::Error> attempt(bool writing, const Body& body) const;
    bool replaceStore(const platform::Error& failure) const;

    // A read may meet a failing file and replace the store, hence mutable.
    mutable Store store_;
    // The changes since the last commit, to carry over to a store that takes this one's place.
    mutable std::vector<Statement> pending_;
    StoreFailureHandler replaceFailedStore_;
    std::uint64_t saveCount_ = 0;
};

// The application's local message store: an SQLite file "Velmora.sqlite" in the Application
// Support folder, checked and brought to the newest version of its numbered migrations when
// first opened, with one main-queue context. Opened on first use; a store that cannot be opened
// is reported and printed once, and the context then has no store. A damaged file is moved aside
// (kept): at open a fresh file takes its place; found later, the run goes on with a store in
// memory and the next start begins a fresh file. A file that cannot take a write (a full disk) is
// left as it is and the run goes on with a copy of it in memory (reported and printed once).
class CoreDataService {
public:
    static CoreDataService& shared();
    // Tests put a store of their own in place of the shared one; nullptr restores it.
    static void setSharedForTesting(std::shared_ptr<CoreDataService> service);

    CoreDataService(std::filesystem::path storeFile, std::vector<CoreDataMigration> migrations);
    ~CoreDataService();

    // The application's schema, in version order, as the program installs it before the first
    // use of the shared store (the cloud-content subsystem's entities); empty until then.
    static const std::vector<CoreDataMigration>& model();
    static void installModel(std::vector<CoreDataMigration> migrations);

    const std::filesystem::path& storeURL() const { return storeFile_; }
    ManagedObjectContext& managedObjectContext();
    // Saves the context when it has changes; a failure is reported and printed, the changes
    // stay pending.
    void saveContext();

private:
    std::unique_ptr<platform::objectstore::internal::SqlConnection> openStore() const;
    ManagedObjectContext::Store replaceFailedStore(ManagedObjectContext::Store failing,
                                                   const platform::Error& failure) const;

    std::filesystem::path storeFile_;
    std::vector<CoreDataMigration> migrations_;
    std::unique_ptr<ManagedObjectContext> context_;
};
