/*
 * Declares a purpose repository whose lookups read the mock inventory and whose writes leave it
 * unchanged.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/PurposeRepositoryProtocol.h"

namespace zephbpc {

// Answers the purpose lookups from the mock inventory.
class PurposeRepositoryMock : public RepositoryMock, public PurposeRepositoryProtocol {
public:
    std::shared_ptr<Purposes> findPurpose(std::int64_t purposeId) override;
    // Null when the purpose exists but does not list the country.
    std::shared_ptr<Purposes> findPurposeWithCountry(std::int64_t purposeId,
                                                     const std::string& country) override;
    void insertPurposes(const std::vector<std::shared_ptr<Purposes>>&,
                        const DatabaseCompletion&) override {}
    // Returns true although the purpose stays in the inventory and can still be found.
    bool deletePurpose(const Purposes&) override { return true; }
};

} // namespace zephbpc
