/*
 * Declares the group repository, which implements GroupRepositoryProtocol with the helpers of
 * BaseRepository. It holds no data members of its own, so each call depends on its arguments and
 * on what the base provides.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/GroupRepositoryProtocol.h"

namespace zephbpc {

class GroupRepository : public BaseRepository, public GroupRepositoryProtocol {
public:
    // The two get methods return nothing; their core models and any error reach the caller through
    // the completion.
    void getGroups(const CoreModelsCompletion<zephcore::ZephGroups>& completion) override;
    void getGroup(const std::string& groupId,
                  const CoreModelCompletion<zephcore::ZephGroups>& completion) override;

    std::shared_ptr<Groups> findGroup(const std::string& groupId) override;
    // Each FindGroupWith variant narrows findGroup by one linked entity, so it never matches a
    // group that findGroup's predicate would reject.
    std::shared_ptr<Groups> findGroupWithCountry(const std::string& groupId,
                                                 const std::string& country) override;
    std::shared_ptr<Groups> findGroupWithCity(const std::string& groupId,
                                              std::int64_t cityId) override;
    std::shared_ptr<Groups> findGroupWithChannel(const std::string& groupId,
                                                 std::int64_t channelId) override;
    std::shared_ptr<Groups> findGroupWithPurpose(const std::string& groupId,
                                                 std::int64_t purposeId) override;
    std::shared_ptr<Groups> findGroupWithProtocol(const std::string& groupId,
                                                  const std::string& protocol) override;
    std::shared_ptr<Groups> findGroupWithPackage(const std::string& groupId,
                                                 const std::string& packageId) override;
    bool deleteGroup(const Groups& record) override;
};

} // namespace zephbpc
