/*
 * Stands in for the default-account repository with one working lookup, whose username may be left
 * unset; a delete succeeds without changing the inventory.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/DefaultAccountRepositoryProtocol.h"

namespace zephbpc {

// Answers the default-account lookup from the mock inventory.
class DefaultAccountRepositoryMock : public RepositoryMock,
                                     public DefaultAccountRepositoryProtocol {
public:
    std::shared_ptr<DefaultAccount>
    findDefaultAccount(const std::optional<std::string>& username) override;
    // Neither stores the account nor calls the completion, so a later findDefaultAccount is
    // unaffected.
    void insertDefaultAccount(const std::shared_ptr<DefaultAccount>&,
                              const DatabaseCompletion&) override {}
    bool deleteDefaultAccount(const DefaultAccount&) override { return true; }
};

} // namespace zephbpc
