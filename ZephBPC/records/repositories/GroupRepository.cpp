/*
 * Answers questions about stored groups by building a predicate and passing it to a BaseRepository
 * helper. The get methods deliver ZephGroups core models through a completion, while the find
 * methods return the stored Groups record itself. Every find method starts from the same
 * identifier predicate, and the variants add one condition on a linked list.
 */
#include "ZephBPC/records/repositories/GroupRepository.h"

#include "ZephBPC/records/models/Groups.h"

#include "frameworks/ZephCore/ZephGroups.h"

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephGroups;

namespace {

// Shared by getGroup and the find methods, so they agree on what identifies a group. The
// comparison is ==, unlike the case-insensitive one used for country and protocol names.
os::Predicate byGroupId(const std::string& groupId) {
    return os::key("groupId") == groupId;
}

} // namespace

void GroupRepository::getGroups(const CoreModelsCompletion<ZephGroups>& completion) {
    fetchCoreModels<Groups, ZephGroups>({}, true, completion);
}

void GroupRepository::getGroup(const std::string& groupId,
                               const CoreModelCompletion<ZephGroups>& completion) {
    fetchFirst<Groups, ZephGroups>(byGroupId(groupId), completion);
}

std::shared_ptr<Groups> GroupRepository::findGroup(const std::string& groupId) {
    return findFirst<Groups>(byGroupId(groupId));
}

std::shared_ptr<Groups> GroupRepository::findGroupWithCountry(const std::string& groupId,
                                                              const std::string& country) {
    // Both conditions must hold for one group: with group "g1" and country "us", g1 matches if a
    // linked country is stored as "US".
    return findFirst<Groups>(byGroupId(groupId) &&
                             os::anyOf("countries.country").equalsIgnoringCase(country));
}

std::shared_ptr<Groups> GroupRepository::findGroupWithCity(const std::string& groupId,
                                                           std::int64_t cityId) {
    // One matching entry is enough: a group with cities 3 and 7 matches cityId 7, one with 3 and 9
    // does not.
    return findFirst<Groups>(byGroupId(groupId) && os::anyOf("cities.cityId") == cityId);
}

std::shared_ptr<Groups> GroupRepository::findGroupWithChannel(const std::string& groupId,
                                                              std::int64_t channelId) {
    return findFirst<Groups>(byGroupId(groupId) && os::anyOf("channels.channelId") == channelId);
}

std::shared_ptr<Groups> GroupRepository::findGroupWithPurpose(const std::string& groupId,
                                                              std::int64_t purposeId) {
    return findFirst<Groups>(byGroupId(groupId) && os::anyOf("purposes.purposeId") == purposeId);
}

std::shared_ptr<Groups> GroupRepository::findGroupWithProtocol(const std::string& groupId,
                                                               const std::string& protocol) {
    return findFirst<Groups>(byGroupId(groupId) &&
                             os::anyOf("protocols.protocol").equalsIgnoringCase(protocol));
}

std::shared_ptr<Groups> GroupRepository::findGroupWithPackage(const std::string& groupId,
                                                              const std::string& packageId) {
    return findFirst<Groups>(byGroupId(groupId) && os::anyOf("packages.packageId") == packageId);
}

bool GroupRepository::deleteGroup(const Groups& record) {
    // Passing the update kind is what ties this delete to the inventory updates; std::nullopt here
    // would name none.
    return deleteRecord(record, InventoryUpdateTypes::ZephGroups);
}

} // namespace zephbpc
