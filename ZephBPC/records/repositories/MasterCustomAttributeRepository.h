/*
 * Declares the repository of master custom attributes, implementing its interface through
 * BaseRepository. Lookup and delete answer directly, whereas the insert reports through its
 * completion, so callers must not expect a return value from it.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/MasterCustomAttributeRepositoryProtocol.h"

namespace zephbpc {

class MasterCustomAttributeRepository : public BaseRepository,
                                        public MasterCustomAttributeRepositoryProtocol {
public:
    std::shared_ptr<MasterCustomAttributes>
    findMasterCustomAttribute(const std::optional<std::string>& id) override;
    void insertMasterCustomAttribute(const std::shared_ptr<MasterCustomAttributes>& record,
                                     const DatabaseCompletion& completion) override;
    bool deleteMasterCustomAttribute(const MasterCustomAttributes& record) override;
};

} // namespace zephbpc
