/*
 * Guards the object store behind the inventory database: reads and writes go through it, and when
 * the store reports a damaged file, a callback supplies a replacement store. Damage met inside a
 * transaction is remembered in damage_ and dealt with after the outermost transaction has ended,
 * because replacing the file destroys the store. Default account passwords live in the keychain,
 * so they are filled in after reads and kept there once a write has succeeded. Two caches depend
 * on the stored data: a key index used within a batch, and location lookups that a change stamp
 * validates.
 */
#include "ZephBPC/records/Database.h"

#include "ZephBPC/records/models/DefaultAccount.h"

#include "platform/log/Log.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/TextCase.h"

#include <utility>

namespace zephbpc {

namespace os = platform::objectstore;

// The store must not be null, since path and schema version are read from it here. adopt() does
// not refresh either of them when it installs another store.
Database::Database(std::unique_ptr<os::ObjectStore> store,
                   std::shared_ptr<platform::Executor> queue, ReplaceDamaged replaceDamaged)
    : store_(std::move(store)), queue_(std::move(queue)),
      replaceDamaged_(std::move(replaceDamaged)), path_(store_->path()),
      schemaVersion_(store_->schemaVersion()) {}

os::Result<os::RecordList> Database::objects(const os::RecordClass& recordClass,
                                             const os::Predicate& where) {
    auto found = reading([&](os::ObjectStore& store) { return store.objects(recordClass, where); });
    // The walk over the records' graphs is skipped for classes that cannot lead to a default
    // account.
    if (found && DefaultAccountKeychain::reachable(recordClass))
        revealSecrets(found.value());
    return found;
}

std::optional<platform::Error>
Database::write(const std::function<void(DatabaseTransaction&)>& body) {
    // A refused write counts as failed although the body is not run.
    if (auto refused = refusal()) {
        ++failedWrites_;
        return refused;
    }
    std::vector<std::shared_ptr<DefaultAccount>> secrets;
    os::RecordList added;
    std::vector<const os::RecordClass*> removed;
    bool emptied = false;
    std::optional<platform::Error> error;
    {
        // Restores the previous flag instead of setting false, so a nested write leaves the outer
        // one marked as running. Being a destructor, it also does so if the body throws.
        struct Writing {
            bool& flag;
            bool outer;
            ~Writing() { flag = outer; }
        } writing{writing_, std::exchange(writing_, true)};
        error = store_->write([&](os::WriteTransaction& tx) {
            DatabaseTransaction transaction(tx);
            body(transaction);
            // The transaction object ends with this lambda, so what it collected is moved out for
            // use after the outcome is known.
            secrets = std::move(transaction.secrets_);
            added = std::move(transaction.added_);
            removed = std::move(transaction.removed_);
            emptied = transaction.emptied_;
        });
    }
    error = outcome(std::move(error));
    // A rolled-back transaction leaves the keychain (and the data the key index knows) as it was.
    if (!error) {
        // Inside a batch the write can still be undone with the batch, so its passwords wait in
        // batchSecrets_ until the batch succeeds. The key index must learn of the change at once,
        // because later lookups in the same batch read from it.
        if (batch_) {
            batchSecrets_.insert(batchSecrets_.end(), secrets.begin(), secrets.end());
            keyIndex_.written(added, removed, emptied);
        } else {
            keepSecrets(secrets);
        }
    }
    settleDamage();
    return error;
}

std::optional<platform::Error> Database::writeBatch(const std::function<void()>& body) {
    if (auto refused = refusal()) {
        ++failedWrites_;
        return refused;
    }
    // From here inTransaction() is true, so the writes the body makes leave damage pending instead
    // of closing the store that is running the batch.
    batch_ = true;
    batchSecrets_.clear();
    keyIndex_.clear();
    auto error = outcome(store_->writeBatch(body));
    batch_ = false;
    // The index is valid for one batch only: outside it, write() does not report changes to it.
    keyIndex_.clear();
    auto secrets = std::move(batchSecrets_);
    batchSecrets_.clear();
    if (!error)
        keepSecrets(secrets);
    settleDamage();
    return error;
}

// Decides the final result of a write or batch and counts failures. The first damage met is the
// one kept. Example: in a batch of two writes where the first meets damage, that write counts 1,
// the second is refused and counts 1, and the batch itself counts 1, so failedWrites_ rises by 3.
std::optional<platform::Error> Database::outcome(std::optional<platform::Error> error) {
    if (error) {
        if (os::isDamagedFile(*error) && !damage_)
            damage_ = *error;
    } else if (damage_) {
        // A read inside the transaction met damage: what it wrote went into the damaged file.
        error = damage_;
    }
    if (error)
        ++failedWrites_;
    return error;
}

void Database::settleDamage() {
    // The exchange clears damage_ before the replacement starts; left set, it would make refusal()
    // turn down writes to the new store.
    if (damage_ && !inTransaction())
        replaceDamagedFile(*std::exchange(damage_, std::nullopt));
}

// Answers why a write cannot start, or nothing when it can. Pending damage comes first, so no more
// work goes into a damaged file. With no store open, each call outside a transaction tries to open
// one again, passing no damage to the callback.
std::optional<platform::Error> Database::refusal() {
    if (damage_)
        return damage_;
    if (!store_ && !inTransaction() && replaceDamaged_)
        adopt(replaceDamaged_(std::nullopt));
    if (store_)
        return std::nullopt;
    return closedBecause_;
}

// True means that the damaged file was moved aside. Within a transaction the answer is false, and
// settleDamage() does the replacement later.
bool Database::metDamage(const platform::Error& failure) {
    if (!os::isDamagedFile(failure))
        return false;
    if (inTransaction()) {
        if (!damage_)
            damage_ = failure;
        return false;
    }
    return replaceDamagedFile(failure);
}

bool Database::inTransaction() const {
    return batch_ || writing_ || (store_ && store_->isInWriteTransaction());
}

bool Database::replaceDamagedFile(const platform::Error& damage) {
    if (!replaceDamaged_ || damageStays_)
        return false;
    // Reads of the damaged file are of no use any more.
    keyIndex_.clear();
    // The lookups may be large, so the queue frees them; without a queue they are freed here.
    if (auto replaced = std::exchange(locations_, nullptr); replaced && queue_)
        queue_->post([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    locationsStamp_ = {};
    store_.reset(); // closes the connection before the file moves
    Reopened reopened = replaceDamaged_(damage);
    // If the file could not be moved aside, further replacement attempts end at the check at the
    // top of this function.
    damageStays_ = !reopened.movedAside;
    adopt(std::move(reopened));
    return !damageStays_;
}

// The new store may be null; closedBecause_ then holds an error for refusal() to return, with a
// general one when the callback gave none.
void Database::adopt(Reopened reopened) {
    store_ = std::move(reopened.store);
    closedBecause_.reset();
    if (!store_)
        closedBecause_ = reopened.error.value_or(
            os::makeError(os::ObjectStoreError::OpenFailed, "the inventory database is not open"));
}

std::vector<std::string> Database::recordClassNames() const {
    return store_ ? store_->recordClassNames() : std::vector<std::string>();
}

os::Result<std::optional<std::string>> Database::metadata(const std::string& key) {
    return reading([&](os::ObjectStore& store) { return store.metadata(key); });
}

os::Result<os::ObjectStore::FileInformation> Database::fileInformation() {
    return reading([](os::ObjectStore& store) { return store.fileInformation(); });
}

// A failing backup or restore may concern the other file: its errors are answered as they are.
std::optional<platform::Error> Database::backupTo(const std::filesystem::path& file) {
    if (auto refused = refusal())
        return refused;
    return store_->backupTo(file);
}

std::optional<platform::Error> Database::restoreFrom(const std::filesystem::path& file) {
    if (auto refused = refusal())
        return refused;
    // Keys indexed from the old content would be wrong after the restore.
    keyIndex_.clear();
    return store_->restoreFrom(file);
}

// Gives the key as stored, so asking for "aBC" finds "Abc" when that is the row's key. Nothing is
// returned for a class without a primary key or when no row matches.
os::Result<std::optional<std::string>>
Database::storedKeyIgnoringCase(const os::RecordClass& recordClass, const std::string& key) {
    if (!recordClass.primaryKey())
        return std::optional<std::string>();
    const std::string keyName = recordClass.primaryKey()->name();
    // Outside a batch (or inside one of its writes, whose changes the index does not know yet)
    // the class is searched.
    if (!batch_ || writing_) {
        auto found = values(recordClass, os::key(keyName).equalsIgnoringCase(key), {keyName});
        if (!found)
            return found.error();
        if (found.value().empty())
            return std::optional<std::string>();
        const auto* stored = std::get_if<std::string>(&found.value().front().front());
        return std::optional<std::string>(stored ? *stored : std::string());
    }
    const DatabaseKeyIndex::Keys* keys = keyIndex_.keys(recordClass);
    if (!keys) {
        auto all = values(recordClass, {}, {keyName});
        if (!all)
            return all.error();
        // The first lookup of a class in a batch reads all its keys; later ones use the index,
        // which write() keeps up to date.
        keys = &keyIndex_.build(recordClass, all.value());
    }
    const auto found = keys->find(os::uppercasedText(key));
    return found == keys->end() ? std::nullopt : std::optional<std::string>(found->second);
}

void Database::keepSecrets(const std::vector<std::shared_ptr<DefaultAccount>>& accounts) {
    for (const auto& account : accounts)
        if (!DefaultAccountKeychain::keep(*account))
            platform::printLine("The keychain did not take a default account's VPN password; "
                                "it is not stored");
}

// The completion runs on the calling thread before this function returns.
void Database::write(const std::function<void(DatabaseTransaction&)>& body,
                     const std::function<void(const std::optional<platform::Error>&)>& completion) {
    completion(write(body));
}

os::Result<std::shared_ptr<const LocationReadModel>> Database::locations() {
    return reading([this](os::ObjectStore&) { return locationsOnce(); });
}

// The stamp is taken before building, so a change made during the build leaves an older stamp and
// causes a rebuild on the next call. If a build fails, the previous lookups and their stamp stay
// in place.
os::Result<std::shared_ptr<const LocationReadModel>> Database::locationsOnce() {
    auto stamp = store_->changeStamp();
    if (!stamp)
        return stamp.error();
    if (locations_ && stamp.value() == locationsStamp_)
        return locations_;
    auto built = LocationReadModel::build(*store_);
    if (!built)
        return built.error();
    auto replaced = std::exchange(locations_, std::move(built).value());
    locationsStamp_ = stamp.value();
    // Freeing the replaced models (about 100,000 on a large inventory) is no part of the
    // rebuild that a store's completion and its delegate call wait for: it runs after this task.
    if (replaced && queue_)
        queue_->post([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    return locations_;
}

// Never builds: null means that the lookups are missing, out of date or cannot be checked, and
// locations() has to be called.
std::shared_ptr<const LocationReadModel> Database::currentLocations() {
    if (!locations_ || !store_)
        return nullptr;
    auto stamp = store_->changeStamp();
    return stamp && stamp.value() == locationsStamp_ ? locations_ : nullptr;
}

void Database::refreshLocations() {
    // Lookups that nobody has asked for yet are not built here.
    if (locations_ && !locations())
        platform::printLine("The location lookups were not rebuilt; the next query tries again");
}

void Database::revealSecrets(const os::RecordList& records) {
    for (DefaultAccount* account : DefaultAccountKeychain::accountsReachedFrom(records))
        account->vpn_password = DefaultAccountKeychain::password(*account);
}

} // namespace zephbpc
