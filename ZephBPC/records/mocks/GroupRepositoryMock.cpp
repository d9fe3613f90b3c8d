/*
 * Finds groups in the mock inventory by id, optionally on condition that the group also lists a
 * given country, city, channel, purpose, protocol or package. Each lookup hands its extra
 * condition as a predicate to firstGroup, which tests it together with the group id, so a record
 * comes back only when both hold for the same group. Country codes and protocol names pass through
 * upper() before the comparison; ids are compared as given.
 */
#include "ZephBPC/records/mocks/GroupRepositoryMock.h"

#include "ZephBPC/records/models/Groups.h"

namespace zephbpc {

namespace zc = zephcore;

// The id is tested first, so alsoHolds runs only for groups whose id matched. Each caller's lambda
// has its own type and so gets its own instantiation of this template.
template <class P>
std::shared_ptr<Groups> GroupRepositoryMock::firstGroup(const std::string& groupId, P alsoHolds) {
    return firstRecord<Groups>(kept(mockData()->groups, [&](const zc::ZephGroups& group) {
        return group.groupId == groupId && alsoHolds(group);
    }));
}

void GroupRepositoryMock::getGroups(const CoreModelsCompletion<zc::ZephGroups>& completion) {
    completion(active(mockData()->groups), nullptr);
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroup(const std::string& groupId) {
    // An extra condition that is always true reduces the shared search to the id test.
    return firstGroup(groupId, [](const zc::ZephGroups&) { return true; });
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroupWithCountry(const std::string& groupId,
                                                                  const std::string& country) {
    // Computed once, before the search. The lambda captures it by reference, which works because
    // the search finishes before this method returns.
    const std::optional<std::string> slug = upper(country);
    return firstGroup(groupId, [&](const zc::ZephGroups& g) {
        return holds(g.countries, &zc::ZephCountry::country, slug);
    });
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroupWithCity(const std::string& groupId,
                                                               std::int64_t cityId) {
    return firstGroup(groupId, [&](const zc::ZephGroups& g) {
        return holds(g.cities, &zc::ZephCity::cityId, cityId);
    });
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroupWithChannel(const std::string& groupId,
                                                                  std::int64_t channelId) {
    return firstGroup(groupId, [&](const zc::ZephGroups& g) {
        return holds(g.channels, &zc::ZephChannel::channelId, channelId);
    });
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroupWithPurpose(const std::string& groupId,
                                                                  std::int64_t purposeId) {
    return firstGroup(groupId, [&](const zc::ZephGroups& g) {
        return holds(g.purposes, &zc::ZephPurposes::purposeId, purposeId);
    });
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroupWithProtocol(const std::string& groupId,
                                                                   const std::string& protocol) {
    // With "udp" the search is for "UDP", so a group that lists the protocol in lower case is not
    // found.
    const std::optional<std::string> name = upper(protocol);
    return firstGroup(groupId, [&](const zc::ZephGroups& g) {
        return holds(g.protocols, &zc::ZephProtocol::protocol, name);
    });
}

std::shared_ptr<Groups> GroupRepositoryMock::findGroupWithPackage(const std::string& groupId,
                                                                  const std::string& packageId) {
    // The package id is not passed through upper(), so here letter case matters on both sides.
    return firstGroup(groupId, [&](const zc::ZephGroups& g) {
        return holds(g.packages, &zc::ZephPackages::packageId, packageId);
    });
}

} // namespace zephbpc
