#pragma once

#include "ZephBPC/records/repositories/DefaultAccountRepositoryProtocol.h"
#include "ZephBPC/services/DefaultAccountServiceProtocol.h"

#include <memory>
#include <vector>

namespace zephbpc {

// The default VPN accounts, found by user name (absent: the empty name). Passwords go to the
// keychain through the repository.
//
//   added:             a stored account takes the entry's name and password and is active
//                      (its id stays); otherwise a new account with a new UUID as id
//   deleted:           the stored account is deleted (also when "updated" is set)
//   updated:           as an added entry for a stored account
// Changes of an account that is not stored, and entries without a flag, do nothing and count
// nothing.
class DefaultAccountService : public DefaultAccountServiceProtocol {
public:
    explicit DefaultAccountService(std::shared_ptr<DefaultAccountRepositoryProtocol> repository);

    const std::vector<std::shared_ptr<DefaultAccount>>& allUpdateobjects() const {
        return allUpdateobjects_;
    }

    void applyDefaultAccount(const DefaultAccountModel& entry, int& processedCount) override;

    // A detached copy of the stored account (a new one without), with the entry's name and
    // password (empty when absent), active.
    std::shared_ptr<DefaultAccount> updatedCopy(const std::shared_ptr<DefaultAccount>& stored,
                                                const DefaultAccountModel& entry);

private:
    void addDefaultAccount(const std::shared_ptr<DefaultAccount>& stored,
                           const DefaultAccountModel& entry, int& processedCount);
    void write(const std::shared_ptr<DefaultAccount>& record, int& processedCount);

    const std::shared_ptr<DefaultAccountRepositoryProtocol> repository_;
    std::vector<std::shared_ptr<DefaultAccount>> allUpdateobjects_;
};

} // namespace zephbpc
