#pragma once

#include "platform/error/Error.h"
#include "platform/objectstore/Result.h"

#include <cstdint>
#include <filesystem>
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
// its values as bound parameters.
class ManagedObjectContext {
public:
    using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
    using Row = std::vector<Value>;
    template <class T> using Result = platform::objectstore::Result<T>;

    // Without a connection the context has no store: every statement fails.
    explicit ManagedObjectContext(
        std::unique_ptr<platform::objectstore::internal::SqlConnection> store);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    bool hasStore() const { return store_ != nullptr; }
    bool hasChanges() const { return hasChanges_; }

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
    // Drops the pending changes.
    void rollback();

private:
    std::unique_ptr<platform::objectstore::internal::SqlConnection> store_;
    bool hasChanges_ = false;
};

// The application's local message store: an SQLite file "Velmora.sqlite" in the Application
// Support folder, brought to the newest version of its numbered migrations when first opened,
// with one main-queue context. Opened on first use; a store that cannot be opened is reported
// and printed once, and the context then has no store.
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

    std::filesystem::path storeFile_;
    std::vector<CoreDataMigration> migrations_;
    std::unique_ptr<ManagedObjectContext> context_;
};
