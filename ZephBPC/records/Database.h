#pragma once

#include "ZephBPC/records/DatabaseKeyIndex.h"
#include "ZephBPC/records/DatabaseTransaction.h"
#include "ZephBPC/records/DefaultAccountKeychain.h"
#include "ZephBPC/records/LocationReadModel.h"

#include "platform/dispatch/Executor.h"
#include "platform/error/Error.h"
#include "platform/objectstore/ObjectStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephbpc {

// The library's open database ("default.realm"): the object store with the library's record
// classes, whose default accounts keep their VPN passwords in the keychain rather than in the
// file (reads fill them in again). One connection: DatabaseHelper hands it out only on the
// queue it is confined to.
//
// Damage that a statement meets (SQLite finds the file corrupt or no database) has the file
// replaced in place, on the calling thread: the connection is closed and `replaceDamaged` moves
// the file aside and opens a fresh one, which this object then uses (callers keep their
// pointer). A read that met the damage runs once more on the fresh file; a write answers the
// damage as its error. Inside a write transaction (or a batch) the replacement waits for the
// transaction to end, and until then every read and write of it fails with that damage, so
// nothing more is done on the damaged file. Other failures (busy, read-only, a full disk) leave
// the file alone.
class Database {
public:
    // What `replaceDamaged` did.
    struct Reopened {
        std::unique_ptr<platform::objectstore::ObjectStore> store; // none: `error` says why
        std::optional<platform::Error> error;
        bool movedAside = false; // false: the damaged file stays in place (and is used again)
    };
    // With the damage met: moves the closed file aside, puts a fresh one in its place and opens
    // it. Without: opens the file again (after a fresh one did not open).
    using ReplaceDamaged = std::function<Reopened(const std::optional<platform::Error>& damage)>;

    // `queue`: the serial queue the database is confined to, if any; replaced location lookups
    // are released there after the task that replaced them. Without `replaceDamaged` damage is
    // only answered.
    explicit Database(std::unique_ptr<platform::objectstore::ObjectStore> store,
                      std::shared_ptr<platform::Executor> queue = nullptr,
                      ReplaceDamaged replaceDamaged = {});

    template <class T>
    platform::objectstore::Result<std::vector<std::shared_ptr<T>>>
    objects(const platform::objectstore::Predicate& where = {}) {
        auto found = reading(
            [&](platform::objectstore::ObjectStore& store) { return store.objects<T>(where); });
        if (found && DefaultAccountKeychain::reachable(T::descriptor()))
            revealSecrets(
                platform::objectstore::RecordList(found.value().begin(), found.value().end()));
        return found;
    }
    template <class T>
    platform::objectstore::Result<std::shared_ptr<T>>
    first(const platform::objectstore::Predicate& where = {}) {
        return revealed(reading(
            [&](platform::objectstore::ObjectStore& store) { return store.first<T>(where); }));
    }
    // The record's plain fields alone (see ObjectStore::firstShallow).
    template <class T>
    platform::objectstore::Result<std::shared_ptr<T>>
    firstShallow(const platform::objectstore::Predicate& where = {}) {
        return revealed(reading([&](platform::objectstore::ObjectStore& store) {
            return store.firstShallow<T>(where);
        }));
    }

    platform::objectstore::Result<platform::objectstore::RecordList>
    objects(const platform::objectstore::RecordClass& recordClass,
            const platform::objectstore::Predicate& where = {});

    // Plain values by key path, without building records (see ObjectStore::values).
    platform::objectstore::Result<std::vector<std::vector<platform::objectstore::Value>>>
    values(const platform::objectstore::RecordClass& recordClass,
           const platform::objectstore::Predicate& where,
           const std::vector<std::string>& keyPaths) {
        return reading([&](platform::objectstore::ObjectStore& store) {
            return store.values(recordClass, where, keyPaths);
        });
    }

    // The stored primary key (a text) of the class's first record, in the database's order,
    // whose key equals `key` ignoring letter case (Unicode), or nothing (also for a class
    // without a primary key). Inside a batch the class's keys are read once and kept up to date
    // by the batch's own writes.
    platform::objectstore::Result<std::optional<std::string>>
    storedKeyIgnoringCase(const platform::objectstore::RecordClass& recordClass,
                          const std::string& key);

    // One write transaction: the outcome once the commit is done (nothing on success).
    std::optional<platform::Error> write(const std::function<void(DatabaseTransaction&)>& body);
    // The same, handing the outcome to `completion`, called exactly once, after the commit or
    // rollback and before write returns.
    void write(const std::function<void(DatabaseTransaction&)>& body,
               const std::function<void(const std::optional<platform::Error>&)>& completion);

    // The location lookups of the data as it is now: built on first use and again once the
    // data changed (by this connection or another).
    platform::objectstore::Result<std::shared_ptr<const LocationReadModel>> locations();
    // The lookups when they are built and still current; nothing otherwise (nothing is built).
    std::shared_ptr<const LocationReadModel> currentLocations();
    // After a committed store or delta: rebuilds the lookups when they were in use (built
    // before), so that the next query finds them current; nothing otherwise.
    void refreshLocations();

    // Runs `body` as one transaction in which every write() is a savepoint (see
    // ObjectStore::writeBatch): a failed write is rolled back alone and counted as before; the
    // rest commits together at the end, or nothing when that commit fails (the error answered,
    // and counted as a write that did not commit).
    std::optional<platform::Error> writeBatch(const std::function<void()>& body);

    // How many write transactions did not commit since the database was opened.
    std::uint64_t failedWriteCount() const { return failedWrites_; }

    std::vector<std::string> recordClassNames() const;
    platform::objectstore::Result<std::optional<std::string>> metadata(const std::string& key);
    platform::objectstore::Result<platform::objectstore::ObjectStore::FileInformation>
    fileInformation();
    std::optional<platform::Error> backupTo(const std::filesystem::path& file);
    std::optional<platform::Error> restoreFrom(const std::filesystem::path& file);
    const std::filesystem::path& path() const { return path_; }
    std::uint32_t schemaVersion() const { return schemaVersion_; }

private:
    // Runs a read of the store; when it meets damage outside a write transaction, replaces the
    // file and runs it once more on the fresh one.
    template <class Read>
    auto reading(const Read& read)
        -> decltype(read(std::declval<platform::objectstore::ObjectStore&>())) {
        using Answer = decltype(read(std::declval<platform::objectstore::ObjectStore&>()));
        if (auto refused = refusal())
            return Answer(*refused);
        Answer answer = read(*store_);
        if (!answer && metDamage(answer.error())) {
            if (auto refused = refusal())
                return Answer(*refused);
            answer = read(*store_);
        }
        return answer;
    }
    // Why the store cannot be used now: damage met earlier in the open write transaction, or no
    // store (a fresh file that did not open; opened again here when no transaction is open).
    std::optional<platform::Error> refusal();
    // Notes a failure: true when it was damage and the file has been replaced (a fresh store
    // in use, or none when it did not open), so that a read may run again.
    bool metDamage(const platform::Error& failure);
    bool inTransaction() const;
    // The outcome of a write or batch as answered (and counted): damage met inside it fails it.
    std::optional<platform::Error> outcome(std::optional<platform::Error> error);
    // Once no transaction is open: replaces the file when the one that ended met damage.
    void settleDamage();
    // Closes the store and has the damaged file replaced; true when it was moved aside.
    bool replaceDamagedFile(const platform::Error& damage);
    void adopt(Reopened reopened);
    platform::objectstore::Result<std::shared_ptr<const LocationReadModel>> locationsOnce();

    static void keepSecrets(const std::vector<std::shared_ptr<DefaultAccount>>& accounts);
    // Fills in the default accounts' passwords from the keychain.
    static void revealSecrets(const platform::objectstore::RecordList& records);
    // A found record with its secrets read from the keychain.
    template <class T>
    static platform::objectstore::Result<std::shared_ptr<T>>
    revealed(platform::objectstore::Result<std::shared_ptr<T>> found) {
        if (found && found.value() && DefaultAccountKeychain::reachable(T::descriptor()))
            revealSecrets({found.value()});
        return found;
    }

    std::unique_ptr<platform::objectstore::ObjectStore> store_;
    std::shared_ptr<platform::Executor> queue_;
    ReplaceDamaged replaceDamaged_;
    std::filesystem::path path_;
    std::uint32_t schemaVersion_ = 0;
    // Damage met inside the open write transaction, handled when it ends.
    std::optional<platform::Error> damage_;
    // Why there is no store (a fresh file did not open).
    std::optional<platform::Error> closedBecause_;
    // A damaged file could not be moved aside: later damage is only answered.
    bool damageStays_ = false;
    std::uint64_t failedWrites_ = 0;
    bool batch_ = false;
    // Inside write(): the index does not know the open transaction's changes yet.
    bool writing_ = false;
    // The keys that lookups ignoring case found during the open batch.
    DatabaseKeyIndex keyIndex_;
    // The default accounts a batch wrote, for the keychain once it commits.
    std::vector<std::shared_ptr<DefaultAccount>> batchSecrets_;
    std::shared_ptr<const LocationReadModel> locations_;
    platform::objectstore::ObjectStore::ChangeStamp locationsStamp_;
};

} // namespace zephbpc
