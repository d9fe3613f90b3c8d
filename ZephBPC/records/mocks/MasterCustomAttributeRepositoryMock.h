/*
 * Stands in for the master-attribute repository with one working lookup, whose id may be left
 * unset; the insert drops its arguments, completion included.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/MasterCustomAttributeRepositoryProtocol.h"

namespace zephbpc {

// Answers the master-attribute lookup from the mock inventory.
class MasterCustomAttributeRepositoryMock : public RepositoryMock,
                                            public MasterCustomAttributeRepositoryProtocol {
public:
    std::shared_ptr<MasterCustomAttributes>
    findMasterCustomAttribute(const std::optional<std::string>& id) override;
    void insertMasterCustomAttribute(const std::shared_ptr<MasterCustomAttributes>&,
                                     const DatabaseCompletion&) override {}
    // Answers true without searching, so the result says nothing about whether the attribute
    // existed.
    bool deleteMasterCustomAttribute(const MasterCustomAttributes&) override { return true; }
};

} // namespace zephbpc
