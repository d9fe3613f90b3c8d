/*
 * Looks up, stores and deletes default accounts by handing predicates and records to the helpers
 * inherited from BaseRepository. Deleting goes one step further and also clears the keychain
 * entry.
 */
#include "ZephBPC/records/repositories/DefaultAccountRepository.h"

#include "ZephBPC/records/DefaultAccountKeychain.h"
#include "ZephBPC/records/models/DefaultAccount.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<DefaultAccount>
DefaultAccountRepository::findDefaultAccount(const std::optional<std::string>& username) {
    return findFirst<DefaultAccount>(os::key("vpn_username") == username.value_or(std::string()));
}

void DefaultAccountRepository::insertDefaultAccount(const std::shared_ptr<DefaultAccount>& record,
                                                    const DatabaseCompletion& completion) {
    // The helper takes a list, so the single record travels as a one-element vector.
    insertRecords(std::vector{record}, DatabaseError::DefaultAccount, std::nullopt, completion);
}

bool DefaultAccountRepository::deleteDefaultAccount(const DefaultAccount& record) {
    if (!deleteRecord(record, std::nullopt))
        return false;
    // Reached only after deleteRecord succeeds, so a failed delete leaves the keychain entry in
    // place.
    DefaultAccountKeychain::forget(record);
    return true;
}

} // namespace zephbpc
