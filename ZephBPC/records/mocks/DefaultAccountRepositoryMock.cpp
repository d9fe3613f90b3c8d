/*
 * Finds a default account in the mock inventory by its vpn_username.
 */
#include "ZephBPC/records/mocks/DefaultAccountRepositoryMock.h"

#include "ZephBPC/records/models/DefaultAccount.h"

namespace zephbpc {

std::shared_ptr<DefaultAccount>
DefaultAccountRepositoryMock::findDefaultAccount(const std::optional<std::string>& username) {
    // A missing username is searched as a default-constructed string. The key therefore always
    // holds a value, so two absent names are not treated as equal.
    const std::optional<std::string> name = username.value_or(std::string());
    return firstRecord<DefaultAccount>(
        kept(mockData()->default_account,
             [&](const zephcore::ZephDefaultAccount& a) { return a.vpn_username == name; }));
}

} // namespace zephbpc
