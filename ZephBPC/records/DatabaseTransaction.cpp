/*
 * Forwards record writes to the object store's transaction and notes what each one touched. Both
 * add and load go through one helper that blanks the account passwords during the write and puts
 * them back afterwards. The notes are made before the store is called, so they are there even when
 * the call returns false.
 */
#include "ZephBPC/records/DatabaseTransaction.h"

#include "ZephBPC/records/DefaultAccountKeychain.h"
#include "ZephBPC/records/models/DefaultAccount.h"

#include "platform/objectstore/Record.h"

namespace zephbpc {

namespace os = platform::objectstore;

bool DatabaseTransaction::add(const os::RecordPtr& record) {
    return add(os::RecordList{record});
}

bool DatabaseTransaction::add(const os::RecordList& records) {
    added_.insert(added_.end(), records.begin(), records.end());
    return withSecretsHidden(records, [&] { return tx_.add(records); });
}

bool DatabaseTransaction::load(const os::RecordList& records) {
    emptied_ = true;
    return withSecretsHidden(records, [&] { return tx_.load(records); });
}

bool DatabaseTransaction::remove(const os::Record& record) {
    removed_.push_back(&record.recordClass());
    return tx_.remove(record);
}

template <class Write>
bool DatabaseTransaction::withSecretsHidden(const os::RecordList& records, const Write& write) {
    // The passwords are left out of the records while they are written; they go to the keychain
    // once the transaction has committed.
    std::vector<std::pair<DefaultAccount*, std::optional<std::string>>> hidden;
    for (DefaultAccount* account : DefaultAccountKeychain::accountsReachedFrom(records)) {
        // The copy has to come before the move below, or it would carry no password to the
        // keychain.
        secrets_.push_back(std::make_shared<DefaultAccount>(*account));
        hidden.emplace_back(account, std::move(account->vpn_password));
        account->vpn_password.reset();
    }
    const bool added = write();
    // Runs after a failed write too, so the caller's accounts get their passwords back either way.
    for (auto& [account, password] : hidden)
        account->vpn_password = std::move(password);
    return added;
}

} // namespace zephbpc
