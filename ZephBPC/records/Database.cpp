#include "ZephBPC/records/Database.h"

#include "ZephBPC/records/models/DefaultAccount.h"

#include "platform/log/Log.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/TextCase.h"

#include <utility>

namespace zephbpc {

namespace os = platform::objectstore;

Database::Database(std::unique_ptr<os::ObjectStore> store,
                   std::shared_ptr<platform::Executor> queue)
    : store_(std::move(store)), queue_(std::move(queue)) {}

os::Result<os::RecordList> Database::objects(const os::RecordClass& recordClass,
                                             const os::Predicate& where) {
    auto found = store_->objects(recordClass, where);
    if (found && DefaultAccountKeychain::reachable(recordClass))
        revealSecrets(found.value());
    return found;
}

std::optional<platform::Error>
Database::write(const std::function<void(DatabaseTransaction&)>& body) {
    std::vector<std::shared_ptr<DefaultAccount>> secrets;
    os::RecordList added;
    std::vector<const os::RecordClass*> removed;
    bool emptied = false;
    struct Writing {
        bool& flag;
        bool outer;
        ~Writing() { flag = outer; }
    } writing{writing_, std::exchange(writing_, true)};
    auto error = store_->write([&](os::WriteTransaction& tx) {
        DatabaseTransaction transaction(tx);
        body(transaction);
        secrets = std::move(transaction.secrets_);
        added = std::move(transaction.added_);
        removed = std::move(transaction.removed_);
        emptied = transaction.emptied_;
    });
    if (error)
        ++failedWrites_;
    // A rolled-back transaction leaves the keychain (and the data the key index knows) as it was.
    if (!error) {
        if (batch_) {
            batchSecrets_.insert(batchSecrets_.end(), secrets.begin(), secrets.end());
            keyIndex_.written(added, removed, emptied);
        } else {
            keepSecrets(secrets);
        }
    }
    return error;
}

std::optional<platform::Error> Database::writeBatch(const std::function<void()>& body) {
    batch_ = true;
    batchSecrets_.clear();
    keyIndex_.clear();
    auto error = store_->writeBatch(body);
    batch_ = false;
    keyIndex_.clear();
    auto secrets = std::move(batchSecrets_);
    batchSecrets_.clear();
    if (error)
        ++failedWrites_;
    else
        keepSecrets(secrets);
    return error;
}

os::Result<std::optional<std::string>>
Database::storedKeyIgnoringCase(const os::RecordClass& recordClass, const std::string& key) {
    if (!recordClass.primaryKey())
        return std::optional<std::string>();
    const std::string keyName = recordClass.primaryKey()->name();
    // Outside a batch (or inside one of its writes, whose changes the index does not know yet)
    // the class is searched.
    if (!batch_ || writing_) {
        auto found =
            store_->values(recordClass, os::key(keyName).equalsIgnoringCase(key), {keyName});
        if (!found)
            return found.error();
        if (found.value().empty())
            return std::optional<std::string>();
        const auto* stored = std::get_if<std::string>(&found.value().front().front());
        return std::optional<std::string>(stored ? *stored : std::string());
    }
    const DatabaseKeyIndex::Keys* keys = keyIndex_.keys(recordClass);
    if (!keys) {
        auto all = store_->values(recordClass, {}, {keyName});
        if (!all)
            return all.error();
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

void Database::write(const std::function<void(DatabaseTransaction&)>& body,
                     const std::function<void(const std::optional<platform::Error>&)>& completion) {
    completion(write(body));
}

os::Result<std::shared_ptr<const LocationReadModel>> Database::locations() {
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

std::shared_ptr<const LocationReadModel> Database::currentLocations() {
    if (!locations_)
        return nullptr;
    auto stamp = store_->changeStamp();
    return stamp && stamp.value() == locationsStamp_ ? locations_ : nullptr;
}

void Database::refreshLocations() {
    if (locations_ && !locations())
        platform::printLine("The location lookups were not rebuilt; the next query tries again");
}

void Database::revealSecrets(const os::RecordList& records) {
    for (DefaultAccount* account : DefaultAccountKeychain::accountsReachedFrom(records))
        account->vpn_password = DefaultAccountKeychain::password(*account);
}

} // namespace zephbpc
