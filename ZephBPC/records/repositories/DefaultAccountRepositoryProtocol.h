#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct DefaultAccount;

class DefaultAccountRepositoryProtocol {
public:
    virtual ~DefaultAccountRepositoryProtocol() = default;
    // The first account with that user name (no name: the empty name), its password read from
    // the keychain.
    virtual std::shared_ptr<DefaultAccount>
    findDefaultAccount(const std::optional<std::string>& username) = 0;
    virtual void insertDefaultAccount(const std::shared_ptr<DefaultAccount>& record,
                                      const DatabaseCompletion& completion) = 0;
    // Deletes the account and its password; true once committed.
    virtual bool deleteDefaultAccount(const DefaultAccount& record) = 0;
};

} // namespace zephbpc
