/*
 * Binds the purpose interface to BaseRepository, so code that knows just the interface reaches the
 * shared query and write helpers.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/PurposeRepositoryProtocol.h"

namespace zephbpc {

class PurposeRepository : public BaseRepository, public PurposeRepositoryProtocol {
public:
    std::shared_ptr<Purposes> findPurpose(std::int64_t purposeId) override;
    std::shared_ptr<Purposes> findPurposeWithCountry(std::int64_t purposeId,
                                                     const std::string& country) override;
    void insertPurposes(const std::vector<std::shared_ptr<Purposes>>& records,
                        const DatabaseCompletion& completion) override;
    // Needs a record, not an id: look it up first and check for null before dereferencing.
    bool deletePurpose(const Purposes& record) override;
};

} // namespace zephbpc
