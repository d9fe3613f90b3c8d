#include "ZephBPC/records/DatabaseTransaction.h"

#include "ZephBPC/records/DefaultAccountKeychain.h"
#include "ZephBPC/records/models/DefaultAccount.h"

#include "platform/log/Log.h"

namespace zephbpc {

namespace os = platform::objectstore;

bool DatabaseTransaction::add(const os::RecordPtr& record) {
    return add(os::RecordList{record});
}

bool DatabaseTransaction::add(const os::RecordList& records) {
    // The passwords go to the keychain and are left out of the records while they are written.
    std::vector<std::pair<DefaultAccount*, std::optional<std::string>>> hidden;
    for (DefaultAccount* account : DefaultAccountKeychain::accountsReachedFrom(records)) {
        if (!DefaultAccountKeychain::keep(*account))
            platform::printLine("The keychain did not take a default account's VPN password; it "
                                "is not stored");
        hidden.emplace_back(account, std::move(account->vpn_password));
        account->vpn_password.reset();
    }
    const bool added = tx_.add(records);
    for (auto& [account, password] : hidden)
        account->vpn_password = std::move(password);
    return added;
}

} // namespace zephbpc
