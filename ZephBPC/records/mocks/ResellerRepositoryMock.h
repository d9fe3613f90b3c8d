#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/ResellerRepositoryProtocol.h"

namespace zephbpc {

// Answers the reseller record from the mock inventory.
class ResellerRepositoryMock : public RepositoryMock, public ResellerRepositoryProtocol {
public:
    std::shared_ptr<Reseller> findReseller() override;
    void getResellers(const CoreModelsCompletion<zephcore::ZephReseller>&) override {}
};

} // namespace zephbpc
