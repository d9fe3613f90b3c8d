#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct Purposes;

class PurposeRepositoryProtocol {
public:
    virtual ~PurposeRepositoryProtocol() = default;
    virtual std::shared_ptr<Purposes> findPurpose(std::int64_t purposeId) = 0;
    // The purpose when it lists that country (slug compared ignoring letter case (Unicode)).
    virtual std::shared_ptr<Purposes> findPurposeWithCountry(std::int64_t purposeId,
                                                             const std::string& country) = 0;
    virtual void insertPurposes(const std::vector<std::shared_ptr<Purposes>>& records,
                                const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deletePurpose(const Purposes& record) = 0;
};

} // namespace zephbpc
