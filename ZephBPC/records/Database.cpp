#include "ZephBPC/records/Database.h"

#include "ZephBPC/records/models/DefaultAccount.h"

namespace zephbpc {

namespace os = platform::objectstore;

Database::Database(std::unique_ptr<os::ObjectStore> store) : store_(std::move(store)) {}

os::Result<os::RecordList> Database::objects(const os::RecordClass& recordClass,
                                             const os::Predicate& where) {
    auto found = store_->objects(recordClass, where);
    if (found && DefaultAccountKeychain::reachable(recordClass))
        revealSecrets(found.value());
    return found;
}

std::optional<platform::Error>
Database::write(const std::function<void(DatabaseTransaction&)>& body) {
    return store_->write([&](os::WriteTransaction& tx) {
        DatabaseTransaction transaction(tx);
        body(transaction);
    });
}

void Database::write(const std::function<void(DatabaseTransaction&)>& body,
                     const std::function<void(const std::optional<platform::Error>&)>& completion) {
    completion(write(body));
}

void Database::revealSecrets(const os::RecordList& records) {
    for (DefaultAccount* account : DefaultAccountKeychain::accountsReachedFrom(records))
        account->vpn_password = DefaultAccountKeychain::password(*account);
}

} // namespace zephbpc
