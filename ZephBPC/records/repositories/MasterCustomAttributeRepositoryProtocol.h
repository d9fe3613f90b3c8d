#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct MasterCustomAttributes;

class MasterCustomAttributeRepositoryProtocol {
public:
    virtual ~MasterCustomAttributeRepositoryProtocol() = default;
    // The first attribute with that identifier (no identifier: the empty one).
    virtual std::shared_ptr<MasterCustomAttributes>
    findMasterCustomAttribute(const std::optional<std::string>& id) = 0;
    virtual void insertMasterCustomAttribute(const std::shared_ptr<MasterCustomAttributes>& record,
                                             const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteMasterCustomAttribute(const MasterCustomAttributes& record) = 0;
};

} // namespace zephbpc
