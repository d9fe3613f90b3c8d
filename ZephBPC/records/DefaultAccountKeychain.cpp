/*
 * Stores, reads and deletes one keychain item per account, and finds the accounts in a record
 * graph by asking RecordReach. Nothing is cached here: each call asks the host services for the
 * store again, so a store installed later is used from the next call on.
 */
#include "ZephBPC/records/DefaultAccountKeychain.h"

#include "ZephBPC/records/HostServices.h"
#include "ZephBPC/records/RecordReach.h"
#include "ZephBPC/records/models/DefaultAccount.h"

#include "platform/keychain/KeychainWrapper.h"

namespace zephbpc {

namespace os = platform::objectstore;

namespace {

platform::KeychainWrapper keychain() {
    return platform::KeychainWrapper("ZephBPC.DefaultAccount", HostServices::current().keychain());
}

std::string itemKey(const DefaultAccount& account) {
    return account.id.value_or(std::string());
}

} // namespace

std::optional<std::string> DefaultAccountKeychain::password(const DefaultAccount& account) {
    return keychain().string(itemKey(account));
}

bool DefaultAccountKeychain::keep(const DefaultAccount& account) {
    // Having no password is a valid state: the item is deleted so that an earlier password is not
    // read back later.
    if (!account.vpn_password) {
        keychain().removeObject(itemKey(account));
        return true;
    }
    return keychain().set(*account.vpn_password, itemKey(account));
}

void DefaultAccountKeychain::forget(const DefaultAccount& account) {
    keychain().removeObject(itemKey(account));
}

bool DefaultAccountKeychain::reachable(const os::RecordClass& recordClass) {
    return RecordReach::reaches(recordClass, DefaultAccount::descriptor());
}

std::vector<DefaultAccount*>
DefaultAccountKeychain::accountsReachedFrom(const os::RecordList& records) {
    std::vector<DefaultAccount*> accounts;
    // The pointers do not own the accounts, so they are good only while the given records keep the
    // graph alive.
    for (os::Record* record : RecordReach::recordsOf(DefaultAccount::descriptor(), records))
        if (auto* account = dynamic_cast<DefaultAccount*>(record))
            accounts.push_back(account);
    return accounts;
}

} // namespace zephbpc
