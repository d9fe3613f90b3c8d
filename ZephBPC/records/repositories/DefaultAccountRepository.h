/*
 * Joins the default account interface to BaseRepository: callers can work through
 * DefaultAccountRepositoryProtocol, while the inherited helpers do the storage work behind the
 * three overrides.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/DefaultAccountRepositoryProtocol.h"

namespace zephbpc {

class DefaultAccountRepository : public BaseRepository, public DefaultAccountRepositoryProtocol {
public:
    std::shared_ptr<DefaultAccount>
    findDefaultAccount(const std::optional<std::string>& username) override;
    void insertDefaultAccount(const std::shared_ptr<DefaultAccount>& record,
                              const DatabaseCompletion& completion) override;
    bool deleteDefaultAccount(const DefaultAccount& record) override;
};

} // namespace zephbpc
